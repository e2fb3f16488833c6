"""The settings file through both hosts: `corpus settings`, `--settings FILE`,
`Corpus(settings=...)`, the README's table of settings and samples/settings.ini
against the library's key table, and the README's Python example."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from fixture import ROWS, write_fixture, write_key_words_fixture

CORPUS = os.environ.get("CORPUS_BIN", "corpus")
SOURCE = os.environ.get("QS_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MODULE_DIR = os.environ.get("CORPUSAPI_MODULE_DIR", "")

# The fixture's words kept in their case (the default upper-cases them).
CASED_ROWS = [("the", 2, 2), ("CAT", 1, 1), ("The", 1, 1), ("cat", 1, 1), ("dog", 1, 1), ("saw", 1, 1)]
CASE_SENSITIVE = "[WORD LISTS]\ncase sensitive wordlisting=1\n"


def user_env(home):
    """An environment whose user settings file is home/quillo7/quillo7.ini."""
    env = dict(os.environ)
    for name in ("XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"):
        env.pop(name, None)
    env["HOME"] = home
    env["SETSTORE_SHM_SUFFIX"] = "clisettings.%d.%d" % (os.getpid(), time.monotonic_ns())
    return env


# What a user's file may be instead of a settings file, and what is said of it.
NO_SETTINGS_FILES = (("fifo", "not a regular file: "), ("zero", "not a regular file: "),
                     ("folder", "not a regular file: "), ("huge", " is larger than 16 MiB"))


def make_no_settings_file(path, kind):
    """A FIFO, a link to /dev/zero, a folder or a sparse file of 3 GB at path."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "folder":
        os.makedirs(path)
    else:
        with open(path, "wb") as f:
            f.truncate(3 << 30)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        os.rmdir(path)
    elif os.path.lexists(path):
        os.unlink(path)


def sanitized(program):
    """Whether program is built with AddressSanitizer, which reserves far more
    address space than any limit on it allows."""
    try:
        with open(shutil.which(program) or program, "rb") as f:
            return b"__asan_init" in f.read()
    except OSError:
        return False


SANITIZED = sanitized(CORPUS)


def limited_memory():
    """A child that reads an endless file fails at 4 GB rather than filling the
    machine (not under AddressSanitizer: the plain build's run keeps that)."""
    import resource
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


def rows_of(stdout):
    out = []
    for line in stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[1].isdigit():
            out.append((parts[0], int(parts[1]), int(parts[2])))
    return out


def ini_values(path):
    """{(SECTION, key): value} of an initialisation file (first value counts)."""
    values, section = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in ";#":
                continue
            if line.startswith("["):
                section = line[1:-1]
            elif "=" in line:
                key, value = line.split("=", 1)
                values.setdefault((section, key.strip()), value.strip())
    return values


def readme_table():
    """The rows (section, key, default, value with no file) of the README's
    table of settings."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    part = text[text.index("\n## Settings"):]
    part = part[:part.index("\n## ", 1)]
    rows = []
    for line in part.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 5 and cells[0].startswith("`["):
            values = ["" if c == "(empty)" else c.strip("`") for c in cells[2:4]]
            rows.append((cells[0].strip("`[]"), cells[1].strip("`"), values[0], values[1]))
    return rows


class SettingsCliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.env = user_env(self.home)
        self.texts = write_fixture(os.path.join(self.dir, "texts"))

    def tearDown(self):
        self.tmp.cleanup()

    def corpus(self, *args):
        return subprocess.run([CORPUS] + list(args), capture_output=True, text=True, env=self.env)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def word_list(self, *settings):
        r = self.corpus("wordlist", "--top", "9", "-q", "-o", os.path.join(self.dir, "out", "w"),
                        *settings, self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        return rows_of(r.stdout)

    def test_the_user_file_and_a_named_file_change_the_result(self):
        user_file = os.path.join(self.home, "quillo7", "quillo7.ini")
        r = self.corpus("settings")
        self.assertEqual((r.returncode, r.stdout.split("\t")[0]), (0, user_file))
        self.assertIn("does not exist", r.stdout)
        self.assertEqual(self.word_list(), ROWS)
        named = self.write("named.ini", CASE_SENSITIVE)
        self.assertEqual(sorted(self.word_list("--settings", named)), sorted(CASED_ROWS))
        r = self.corpus("settings", "--settings", named)
        self.assertEqual(r.stdout, named + "\texists\n")
        # Every run reads the user's file; a named file is read instead of it.
        self.write(user_file, CASE_SENSITIVE)
        self.assertIn("\texists", self.corpus("settings").stdout)
        self.assertEqual(sorted(self.word_list()), sorted(CASED_ROWS))
        self.assertEqual(self.word_list("--settings", self.write("empty.ini", "")), ROWS)
        # A line of the user's file that is no setting is named, and skipped.
        self.write(user_file, CASE_SENSITIVE + "case sensitive wordlisting 0\n")
        r = self.corpus("settings")
        self.assertIn("warning: %s line 3: not" % user_file, r.stderr)
        self.assertEqual(sorted(self.word_list()), sorted(CASED_ROWS))

    def test_user_files_that_are_no_settings_files_are_warned_of_and_skipped(self):
        # user-dirs.dirs, read to find the documents folder, and the user's
        # own settings file: never read unless a regular file within the
        # limit (a FIFO once blocked every run, /dev/zero filled the memory).
        targets = (os.path.join(self.home, ".config", "user-dirs.dirs"),
                   os.path.join(self.home, "quillo7", "quillo7.ini"))
        for target in targets:
            for kind, reason in NO_SETTINGS_FILES:
                with self.subTest(file=os.path.basename(target), kind=kind):
                    make_no_settings_file(target, kind)
                    try:
                        for args in (("settings",), ("wordlist", "--top", "9", "-q", "-o",
                                                     os.path.join(self.dir, "out", "w"), self.texts)):
                            r = subprocess.run([CORPUS] + list(args), capture_output=True, text=True,
                                               env=self.env, timeout=60, preexec_fn=limited_memory)
                            self.assertEqual(r.returncode, 0, r.stderr)
                            said = [line for line in r.stderr.splitlines() if "warning" in line]
                            self.assertEqual(len(said), 1, r.stderr)
                            self.assertIn("corpus: settings: warning: ", said[0])
                            self.assertIn(target, said[0])
                            self.assertTrue(said[0].endswith("; it is not read"), said[0])
                            self.assertIn(reason, said[0])
                            if args[0] == "wordlist":
                                self.assertEqual(rows_of(r.stdout), ROWS)
                    finally:
                        remove(target)

    def test_a_file_that_is_missing_or_no_settings_file_is_an_error(self):
        missing = os.path.join(self.dir, "missing.ini")
        bad = self.write("bad.ini", "[WORD LISTS]\ncase sensitive wordlisting=1\nthis is prose\n")
        early = self.write("early.ini", "case sensitive wordlisting=1\n")
        folder = os.path.join(self.dir, "texts")
        for name, reason in ((missing, "no such settings file"), (bad, "line 3"), (early, "line 1"),
                             (folder, "")):
            for args in (("wordlist", "-q", "-o", os.path.join(self.dir, "w"), self.texts), ("settings",)):
                r = self.corpus(*args, "--settings", name)
                self.assertEqual(r.returncode, 1, (name, r.stdout, r.stderr))
                self.assertIn(name, r.stderr)
                self.assertIn(reason, r.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "w.lst")))

    def test_refused_values_are_named_in_warnings(self):
        ini = self.write("warn.ini", "[TAGS]\ntag search span=9\n[WORD LISTS]\nmin. word length=two\n"
                                     "case sensitive wordlisting=yes\n[VEDIVARANCES]\ncharacters to save=100\n"
                                     "vedivarance sort=R1,Nowhere\ncollocate horizons=5\n")
        r = self.corpus("wordlist", "--top", "9", "-q", "-o", os.path.join(self.dir, "w"), "--settings", ini,
                        self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(rows_of(r.stdout), ROWS)  # "yes" is not 1: the default stands
        warnings = [l for l in r.stderr.splitlines() if "warning" in l]
        for key, value, what in (("tag search span", "9", "less than 10"),
                                 ("min. word length", "two", "not a whole number"),
                                 ("case sensitive wordlisting", "yes", "not 0 or 1"),
                                 ("characters to save", "100", "500 is used"),
                                 ("vedivarance sort", "R1,Nowhere", '"Nowhere" is not a sort name'),
                                 ("collocate horizons", "5", "not two numbers")):
            self.assertTrue(any(ini in l and "%s=%s" % (key, value) in l and what in l for l in warnings),
                            (key, r.stderr))
        self.assertEqual(len(warnings), 6, r.stderr)

    def test_a_written_file_reads_back_as_the_settings_it_was_written_from(self):
        written = os.path.join(self.dir, "written.ini")
        r = self.corpus("settings", "--write", written)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, written + "\n", ""))
        values = ini_values(written)
        self.assertEqual(values[("WORD LISTS", "case sensitive wordlisting")], "0")

        def results(*settings):
            out = os.path.join(self.dir, "out")
            w = self.corpus("wordlist", "--top", "99", "-q", "-o", os.path.join(out, "w"), *settings, self.texts)
            v = self.corpus("vedivarance", "-w", "the/cat", "-q", *settings, self.texts)
            k = self.corpus("settings", *settings)
            # The vedivarance ends with its count of lines on stderr.
            self.assertEqual((w.returncode, v.returncode, w.stderr), (0, 0, ""))
            return w.stdout, v.stdout, v.stderr, k.stderr

        self.assertEqual(results("--settings", written), results())
        # Written again from what it reads, the file keeps its values (but for
        # the date and path keys whose empty factory value reads as their
        # default), and from then on stays the same.
        again = os.path.join(self.dir, "again.ini")
        third = os.path.join(self.dir, "third.ini")
        self.assertEqual(self.corpus("settings", "--settings", written, "--write", again).returncode, 0)
        self.assertEqual(self.corpus("settings", "--settings", again, "--write", third).returncode, 0)
        undated = lambda path: {k: v for k, v in ini_values(path).items() if k[1] != "defaults saved"}
        self.assertEqual(undated(third), undated(again))
        changed = {k for k in set(undated(written)) | set(undated(again))
                   if undated(written).get(k) != undated(again).get(k)}
        self.assertLessEqual(changed, {("MEDIA FILES", "media folder"), ("INDEXING", "index filename"),
                                       ("ADVANCED", "proxy port")})
        # The write mode keeps the old file.
        self.assertEqual(self.corpus("settings", "--write", again).returncode, 0)
        self.assertTrue(os.path.isfile(again + ".bak"))
        r = self.corpus("settings", "--write", os.path.join(self.dir, "texts", "a.txt", "x.ini"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("x.ini", r.stderr)

    def test_a_run_with_no_home_folder_uses_the_factory_defaults(self):
        self.env.pop("HOME")
        r = self.corpus("settings")
        self.assertEqual((r.returncode, r.stdout),
                         (0, "(no settings file: no documents folder; the factory defaults are used)\n"))
        for args in (("wordlist", "--top", "9", "-q", "-o", os.path.join(self.dir, "w")),
                     ("index", "-o", os.path.join(self.dir, "ix")),
                     ("vedivarance", "-w", "the", "-o", os.path.join(self.dir, "hits"))):
            r = self.corpus(*args, self.texts)
            self.assertEqual(r.returncode, 0, (args, r.stderr))
        self.assertEqual(self.word_list(), ROWS)

    def test_reading_a_settings_file_makes_no_folder(self):
        away = os.path.join(self.dir, "away")
        ini = self.write("cfg/plain.ini", "[NETWORK]\nnetwork-read/write folder=%s/net\n[FOLDERS]\ntexts=%s/t\n"
                                          "[MEDIA FILES]\nmedia folder=%s/m\n" % (away, away, away))
        before = sorted(os.listdir(self.dir))
        r = self.corpus("settings", "--settings", ini)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        self.assertEqual(os.listdir(os.path.join(self.dir, "cfg")), ["plain.ini"])
        r = self.corpus("wordlist", "-q", "-o", os.path.join(self.dir, "out", "w"), "--settings", ini, self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(os.path.join(self.dir, "cfg")), ["plain.ini"])
        self.assertFalse(os.path.exists(away))

    def test_the_vedivarance_and_keywords_lists_apply_and_a_missing_one_fails(self):
        stop = self.write("stop.txt", "the\ncat\n")
        missing = os.path.join(self.dir, "missing.txt")

        def settings(section, name, extra=""):
            return self.write("lists.ini", "[%s]\nstop list file=%s\n%s" % (section, name, extra))

        # The vedivarance: no stop word among the collocates, and with the
        # switch on, no line of a stop word.
        collocates = "min. collocate frequency=1\nmin. collocate length=1\n"
        r = self.corpus("vedivarance", "-q", "-w", "saw", "--collocates", "9", "--settings",
                        settings("VEDIVARANCES", stop, collocates), self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(line.split("\t")[1] for line in r.stdout.splitlines()), ["SAW"])
        r = self.corpus("vedivarance", "-q", "-w", "the/saw", "--settings",
                        settings("VEDIVARANCES", stop, "hitliner stop list file affects search-words too=1\n"),
                        self.texts)
        self.assertEqual((r.returncode, [l.split("\t")[1] for l in r.stdout.splitlines()]), (0, ["saw"]), r.stderr)
        # The key words: CAT is the only key word, and a stop word.
        lists = []
        for text in write_key_words_fixture(os.path.join(self.dir, "k")):
            self.assertEqual(self.corpus("wordlist", "-q", "-o", text[:-4], text).returncode, 0)
            lists.append(text[:-4] + ".lst")
        kw = os.path.join(self.dir, "out", "kw")
        r = self.corpus("keywords", "-q", "--top", "5", "-o", kw, "--settings",
                        settings("KEYWORDS", "", "max. p value=0.1\n"), *lists)
        self.assertEqual((r.returncode, [l.split("\t")[0] for l in r.stdout.splitlines()[1:]]), (0, ["CAT"]))
        r = self.corpus("keywords", "-q", "--top", "5", "-o", kw, "--settings",
                        settings("KEYWORDS", stop, "max. p value=0.1\n"), *lists)
        self.assertEqual((r.returncode, r.stdout.splitlines()[1:]), (0, []), r.stderr)
        # A list that cannot be read fails the run and names the file.
        for section, args in (("VEDIVARANCES", ("vedivarance", "-q", "-w", "cat", self.texts)),
                              ("KEYWORDS", ("keywords", "-q", "-o", kw) + tuple(lists))):
            r = self.corpus("--settings", settings(section, missing), *args)
            self.assertEqual(r.returncode, 1, (section, r.stdout))
            self.assertIn("stop list %s could not be read" % missing, r.stderr)

    def test_the_report_of_the_texts_makes_its_folder_or_is_a_warning(self):
        report = "[ADVANCED]\nsave text file data after vedivarancing=1\n"
        folder = os.path.join(self.dir, "Vedivarances")
        r = self.corpus("vedivarance", "-q", "-w", "cat", "--settings", self.write("r.ini", report), self.texts)
        self.assertEqual((r.returncode, r.stderr), (0, "2 lines\n"))
        self.assertEqual([n.endswith("_FileInfo.txt") for n in os.listdir(folder)], [True])
        # A folder that cannot be made (a link to nowhere stands at its name).
        link = os.path.join(self.dir, "reports")
        os.symlink(os.path.join(self.dir, "nowhere"), link)
        r = self.corpus("vedivarance", "-q", "-w", "cat", "--settings",
                        self.write("r.ini", report + "[FOLDERS]\nVedivarances=%s\n" % link), self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        # The library's warning, as it gives it, on a line of its own.
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 2, r.stderr)
        self.assertTrue(lines[0].startswith("corpus: ComputeVedivarance: warning: the report of the texts %s/" % link),
                        r.stderr)
        self.assertIn("could not make its folder: ", lines[0])
        self.assertEqual(lines[1], "2 lines")

    def test_readme_table_and_sample_file_match_the_key_table(self):
        # An empty file stores every key's default; written back, they are
        # the key table's defaults as the file spells them.
        empty = self.write("empty.ini", "")
        keys = os.path.join(self.dir, "keys.ini")
        self.assertEqual(self.corpus("settings", "--settings", empty, "--write", keys).returncode, 0)
        written = ini_values(keys)
        factory = os.path.join(self.dir, "factory.ini")
        self.assertEqual(self.corpus("settings", "--write", factory).returncode, 0)
        with_no_file = ini_values(factory)
        table = readme_table()
        self.assertGreaterEqual(len(table), 20)
        for section, key, default, no_file in table:
            self.assertIn((section, key), written, "README: [%s] %s is not a key" % (section, key))
            self.assertEqual(default, written[(section, key)], "README: default of [%s] %s" % (section, key))
            self.assertEqual(no_file, with_no_file[(section, key)], "README: [%s] %s with no file" % (section, key))
        sample = ini_values(os.path.join(SOURCE, "samples", "settings.ini"))
        self.assertEqual(sorted(sample), sorted((s, k) for s, k, _, _ in table))
        for (section, key), value in sample.items():
            self.assertEqual(value, written[(section, key)], "samples/settings.ini: [%s] %s" % (section, key))
        # The sample file is a settings file the hosts take without a warning.
        r = self.corpus("settings", "--settings", os.path.join(SOURCE, "samples", "settings.ini"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))


@unittest.skipUnless(MODULE_DIR, "the Python module is not tested in this build")
class SettingsModuleTest(unittest.TestCase):
    """The Python host in a process of its own, from the build tree."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.env = user_env(self.home)
        self.env.pop("SETSTORE_SHM_SUFFIX")
        self.env.pop("CORPUSAPI_LIBDIR", None)
        self.env["PYTHONPATH"] = MODULE_DIR

    def tearDown(self):
        self.tmp.cleanup()

    def python(self, code, cwd=None):
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=self.env,
                              cwd=cwd or self.dir)

    def test_settings_through_the_module(self):
        texts = write_fixture(os.path.join(self.dir, "texts"))
        cased = os.path.join(self.dir, "cased.ini")
        with open(cased, "w") as f:
            f.write(CASE_SENSITIVE + "[TAGS]\ntag search span=x\n")
        code = """if 1:
            import warnings, corpusapi
            from corpusapi import Corpus, CorpusError
            def rows(c):
                c.add_folder(%(texts)r)
                c.compute_word_list()
                return sorted(c.word_list_rows())
            print(corpusapi.__file__)
            c = Corpus()
            print(c.settings_file())
            print(rows(c))
            with warnings.catch_warnings(record=True) as w:
                warnings.simplefilter("always")
                c = Corpus(settings=%(cased)r)
            print([str(x.message) for x in w])
            print(rows(c))
            c.write_settings("written.ini")
            print(rows(Corpus()))
            print(rows(Corpus(settings="written.ini")))
            for bad in ("missing.ini", %(texts)r):
                try:
                    Corpus(settings=bad)
                except CorpusError as e:
                    print("error", e)
        """ % {"texts": texts, "cased": cased}
        r = self.python(code)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], os.path.join(MODULE_DIR, "corpusapi.py"))
        self.assertEqual(lines[1], os.path.join(self.home, "quillo7", "quillo7.ini"))
        self.assertEqual(lines[2], str(sorted(ROWS)))
        self.assertIn("[TAGS] tag search span=x: not a whole number", lines[3])
        self.assertEqual(lines[4], str(sorted(CASED_ROWS)))
        self.assertEqual(lines[5], str(sorted(ROWS)))  # a new Corpus reads the user's (absent) file again
        self.assertEqual(lines[6], str(sorted(CASED_ROWS)))
        self.assertIn(os.path.join(self.dir, "missing.ini") + ": no such settings file", lines[7])
        self.assertTrue(lines[8].startswith("error " + texts), lines[8])

    def test_user_files_that_are_no_settings_files_never_block(self):
        for target in (os.path.join(self.home, ".config", "user-dirs.dirs"),
                       os.path.join(self.home, "quillo7", "quillo7.ini")):
            with self.subTest(file=os.path.basename(target)):
                make_no_settings_file(target, "fifo")
                code = """if 1:
                    import warnings
                    from corpusapi import Corpus
                    with warnings.catch_warnings(record=True) as w:
                        warnings.simplefilter("always")
                        Corpus()
                    print([str(x.message) for x in w])
                """
                try:
                    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=self.env,
                                       cwd=self.dir, timeout=60)
                finally:
                    remove(target)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.strip(), str(["settings: not a regular file: %s; it is not read" % target]))

    def test_a_run_with_no_home_folder_uses_the_factory_defaults(self):
        self.env.pop("HOME")
        texts = write_fixture(os.path.join(self.dir, "texts"))
        code = """if 1:
            from corpusapi import Corpus
            c = Corpus()
            c.add_folder(%r)
            c.compute_word_list()
            print(sorted(c.word_list_rows()))
        """ % texts
        r = self.python(code)
        self.assertEqual((r.returncode, r.stdout.strip()), (0, str(sorted(ROWS))), r.stderr)

    def test_the_vedivarance_and_keywords_lists_apply_and_a_missing_one_fails(self):
        texts = write_fixture(os.path.join(self.dir, "texts"))
        study, reference = write_key_words_fixture(os.path.join(self.dir, "k"))
        stop = os.path.join(self.dir, "stop.txt")
        with open(stop, "w") as f:
            f.write("the\ncat\n")
        missing = os.path.join(self.dir, "missing.txt")
        code = """if 1:
            from corpusapi import Corpus, CorpusError
            def settings(stop_list):
                with open("lists.ini", "w") as f:
                    f.write("[VEDIVARANCES]\\nstop list file=%%s\\nmin. collocate frequency=1\\n"
                            "min. collocate length=1\\nhitliner stop list file affects search-words too=1\\n"
                            "[KEYWORDS]\\nstop list file=%%s\\nmax. p value=0.1\\n" %% (stop_list, stop_list))
                return Corpus(settings="lists.ini")
            c = settings(%(stop)r)
            lists = []
            for text in (%(study)r, %(reference)r):
                c.free_texts()
                c.add_file(text)
                c.compute_word_list()
                lists.append(c.save_word_list(text[:-4]))
            c.set_tool(1)
            c.add_folder(%(texts)r)
            print(c.compute_vedivarance("saw"), sorted(c.collocate_row(i)[1] for i in range(c.collocate_count())))
            print(c.compute_vedivarance("the/saw"))
            print(c.compute_key_words(*lists))
            c = settings(%(missing)r)
            c.set_tool(1)
            c.add_folder(%(texts)r)
            for run in (lambda: c.compute_vedivarance("saw"), lambda: c.compute_key_words(*lists)):
                try:
                    run()
                except CorpusError as e:
                    print("error", e)
        """ % {"texts": texts, "study": study, "reference": reference, "stop": stop, "missing": missing}
        r = self.python(code)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[:3], ["1 ['SAW']", "1", "0"], r.stdout)
        self.assertEqual(len(lines), 5, r.stdout)
        for line in lines[3:]:
            self.assertIn("stop list %s could not be read" % missing, line)

    def test_the_report_of_the_texts_makes_its_folder_or_is_a_warning(self):
        texts = write_fixture(os.path.join(self.dir, "texts"))
        link = os.path.join(self.dir, "reports")
        os.symlink(os.path.join(self.dir, "nowhere"), link)
        code = """if 1:
            import os, warnings
            from corpusapi import Corpus
            report = "[ADVANCED]\\nsave text file data after vedivarancing=1\\n"
            for name, folders in (("made.ini", ""), ("link.ini", "[FOLDERS]\\nVedivarances=%(link)s\\n")):
                with open(name, "w") as f:
                    f.write(report + folders)
                c = Corpus(settings=name)
                c.set_tool(1)
                c.add_folder(%(texts)r)
                with warnings.catch_warnings(record=True) as w:
                    warnings.simplefilter("always")
                    print(c.compute_vedivarance("cat"), [str(x.message) for x in w])
            print(os.listdir("Vedivarances"))
        """ % {"texts": texts, "link": link}
        r = self.python(code)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "2 []")
        self.assertIn("ComputeVedivarance: warning: the report of the texts %s/" % link, lines[1])
        self.assertTrue(lines[1].startswith("2 "), lines[1])
        self.assertRegex(lines[2], r"^\['[^']*_FileInfo\.txt'\]$")

    def test_readme_python_example(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            text = f.read()
        part = text[text.index("\n## The Python module"):]
        block = re.search(r"\n(    from corpusapi .*\n(?:    .*\n|\n)*)", part).group(1)
        code = "\n".join(line[4:] for line in block.splitlines())
        os.symlink(os.path.join(SOURCE, "samples"), os.path.join(self.dir, "samples"))
        r = self.python(code)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # Each step printed something: rows, lines and collocates.
        for expected in ("THE\t", "\tharbour\t", " key words\n", "collocates ", " hits\n"):
            self.assertIn(expected, r.stdout)
        for name in ("sample.lst", "sample.tokens", "hits.txt", "keys.kws"):
            self.assertTrue(os.path.isfile(os.path.join(self.dir, "out", name)), name)


if __name__ == "__main__":
    unittest.main()
