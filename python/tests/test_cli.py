"""The corpus command end to end (run by subprocess on the fixture)."""

import fcntl
import glob
import os
import pty
import shutil
import re
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from fixture import KEY_WORDS, ROWS, head, write_fixture, write_key_words_fixture

CORPUS = os.environ.get("CORPUS_BIN", "corpus")
SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "corpus")


def run(*args, **kw):
    env = dict(os.environ)
    env["SETSTORE_SHM_SUFFIX"] = "clitest.%d.%d" % (os.getpid(), time.monotonic_ns())
    return subprocess.run([CORPUS] + list(args), capture_output=True, text=True, env=env, **kw)


def own_block_env():
    """The environment of a run that makes its own settings block (named after its process)."""
    env = dict(os.environ)
    env.pop("SETSTORE_SHM_SUFFIX", None)
    return env


def blocks_of(pid):
    return glob.glob("/dev/shm/*.%dcli.%d" % (os.getuid(), pid))


def write_big(folder, files=10, mb=5):
    """Texts that take a while to read: `files` texts of `mb` MB."""
    os.makedirs(folder, exist_ok=True)
    words = " ".join("w%sx" % chr(97 + i % 26) * (1 + i % 5) for i in range(2000)) + " the\n"
    for n in range(files):
        with open(os.path.join(folder, "t%d.txt" % n), "w") as f:
            f.write(words * (mb * 1024 * 1024 // len(words)))
    return folder


def write_many_types(folder):
    """Texts with many word types (32,000): their workbooks take a while."""
    os.makedirs(folder, exist_ok=True)
    for n in range(8):
        with open(os.path.join(folder, "t%d.txt" % n), "w") as f:
            f.write(" ".join(chr(97 + n) + "".join(chr(97 + (i // 26 ** k) % 26) for k in range(4))
                             for i in range(4000)) + " the end.\n" * 3)
    return folder


def all_names(folder):
    """Every name under a folder, relative to it, hidden ones too."""
    out = set()
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(top, name), folder))
    return out


def held_by(path, pid):
    """True when process `pid` holds an flock on the file `path` (read from
    /proc/locks, so that looking takes no lock of its own)."""
    try:
        inode = os.stat(path).st_ino
        with open("/proc/locks") as f:
            locks = f.read().splitlines()
    except OSError:
        return False
    for line in locks:
        fields = line.split()
        if len(fields) > 5 and fields[1] == "FLOCK" and fields[4] == str(pid) and \
                fields[5].rsplit(":", 1)[-1] == str(inode):
            return True
    return False


def wait_for(condition, p):
    """Waits until condition() holds or the process p has ended; returns
    whether it holds."""
    while not condition():
        if p.poll() is not None:
            return condition()
        time.sleep(0.001)
    return True


def contents(folder):
    """{name: bytes} of the files of a folder (links followed)."""
    out = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


def stop_once_writing(args, folder, sig, cwd):
    """Runs corpus and sends it `sig` as soon as it has begun to write an
    output aside (a name with the mark ".corpus-new-" appears in `folder`) or
    has replaced one of the files there; returns the finished process and
    what it wrote to stderr."""
    def state():
        out = {}
        for name in os.listdir(folder):
            try:
                st = os.lstat(os.path.join(folder, name))
            except FileNotFoundError:
                continue
            out[name] = (st.st_ino, st.st_size, st.st_mtime_ns)
        return out

    def begun():
        now = state()
        return any(".corpus-new-" in name for name in now) or \
            any(name in now and now[name] != was for name, was in before.items())

    before = state()
    p = subprocess.Popen([CORPUS] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         env=own_block_env(), cwd=cwd)
    while p.poll() is None and not begun():
        time.sleep(0.001)
    p.send_signal(sig)
    err = p.communicate(timeout=300)[1]
    return p, err


def read_terminal(master, until=None):
    """What the pseudo-terminal `master` shows until its other side is closed
    (or, with `until`, until those bytes have been shown)."""
    got = b""
    while until is None or until not in got:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got


def run_on_terminal(args, columns=80, stdout_on_terminal=True, env_extra=None):
    """Runs corpus with stderr (and stdout, when asked) on a pseudo-terminal
    of `columns` columns; returns (code, what the terminal got, stdout)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    env = dict(os.environ, TERM="xterm", **(env_extra or {}))
    env["SETSTORE_SHM_SUFFIX"] = "clitty.%d.%d" % (os.getpid(), time.monotonic_ns())
    p = subprocess.Popen([CORPUS] + list(args), stdin=subprocess.DEVNULL,
                         stdout=slave if stdout_on_terminal else subprocess.PIPE, stderr=slave, env=env)
    os.close(slave)
    got = read_terminal(master)
    out = b""
    if p.stdout:
        out = p.stdout.read()
        p.stdout.close()
    p.wait(timeout=120)
    os.close(master)
    return p.returncode, got.decode("utf-8"), out.decode("utf-8")


def shown_lines(terminal_bytes):
    """What stays on the screen: each line as the part after its last carriage return."""
    lines = terminal_bytes.replace("\r\n", "\n").split("\n")
    return [line.split("\r")[-1].replace("\x1b[K", "") for line in lines if line.split("\r")[-1].replace("\x1b[K", "")]


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.texts = write_fixture(os.path.join(self.dir, "texts"))
        self.out = os.path.join(self.dir, "out")

    def tearDown(self):
        self.tmp.cleanup()

    def test_word_list_saved_exported_and_printed(self):
        x = os.path.join(self.out, "x")
        r = run("wordlist", "-o", x, "--export", "txt,xml,xlsx", "--top", "4", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[:4], [x + ext for ext in (".lst", ".txt", ".xml", ".xlsx")])
        self.assertEqual(lines[4:], ["%s\t%d\t%d" % row for row in ROWS])
        self.assertEqual(head(x + ".lst", 57)[56], 9)
        self.assertEqual(head(x + ".txt", 2), b"\xff\xfe")
        self.assertEqual(head(x + ".xml", 4), b"\xef\xbb\xbf<")
        self.assertEqual(head(x + ".xlsx", 4), b"PK\x03\x04")

    def test_key_words(self):
        lists = []
        for text in write_key_words_fixture(os.path.join(self.dir, "k")):
            r = run("wordlist", "-q", "-o", text[:-4], text)
            self.assertEqual(r.returncode, 0, r.stderr)
            lists.append(text[:-4] + ".lst")
        kw = os.path.join(self.out, "kw")
        r = run("keywords", "-o", kw, "--export", "txt", "--top", "5", *lists)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(),
                         [kw + ".kws", kw + ".txt"] + ["%s\t%d\t%d\t%.2f" % row for row in KEY_WORDS])
        self.assertEqual(head(kw + ".kws", 4), b"QSK7")  # the keywords tool's file
        r = run("keywords", "-o", kw, lists[0], lists[0].upper())
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("corpus: "), r.stderr)
        r = run("keywords", "-o", kw, lists[0])
        self.assertEqual(r.returncode, 2)
        r = run("keywords", lists[0], lists[1])
        self.assertEqual(r.returncode, 2)

    def test_key_words_of_lists_with_different_word_settings_warn(self):
        study, reference = write_key_words_fixture(os.path.join(self.dir, "k"))
        cased = os.path.join(self.dir, "cased.ini")
        with open(cased, "w") as f:
            f.write("[WORD LISTS]\ncase sensitive wordlisting=1\nnumbers included in word lists=0\n")
        lists = {}
        for name, text, settings in (("s", study, []), ("r", reference, []), ("rc", reference, ["--settings", cased])):
            r = run("wordlist", "-q", "-o", os.path.join(self.dir, name), *settings, text)
            self.assertEqual(r.returncode, 0, r.stderr)
            lists[name] = os.path.join(self.dir, name + ".lst")
        kw = os.path.join(self.out, "kw")
        r = run("keywords", "-q", "-o", kw, lists["s"], lists["r"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("warning", r.stderr)
        r = run("keywords", "-q", "-o", kw, lists["s"], lists["rc"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("keywords: warning: %s and %s were made with different word settings (case sensitive 0 and 1;"
                      % (lists["s"], lists["rc"]), r.stderr)

    def test_vedivarance(self):
        summary = os.path.join(self.out, "hits.txt")
        r = run("vedivarance", "-w", "cat", "-o", summary, self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        # The name of the file written goes to stderr: stdout holds the lines alone.
        self.assertEqual(r.stderr.splitlines()[0], summary)
        self.assertEqual(sorted(r.stdout.splitlines()), ["The\tcat\tsaw the CAT.", "The cat saw the\tCAT\t."])
        self.assertEqual(head(summary, 2), b"\xff\xfe")
        r = run("vedivarance", "-q", "-w", "cat", "--top", "1", self.texts)
        self.assertEqual((r.returncode, len(r.stdout.splitlines())), (0, 1), r.stderr)
        none = os.path.join(self.out, "none.txt")
        r = run("vedivarance", "-w", "fox", "-o", none, self.texts)
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertFalse(os.path.exists(none))
        for args in (["vedivarance", self.texts], ["vedivarance", "-w", "cat"],
                     ["vedivarance", "-w", "cat", "--export", "txt", self.texts]):
            r = run(*args)
            self.assertEqual(r.returncode, 2, args)

    def test_vedivarance_saved_and_exported(self):
        v = os.path.join(self.out, "v")
        r = run("vedivarance", "-q", "-w", "cat", "--save", v, "--export", "txt,xml,xlsx,rtf", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines()[:5], [v + ext for ext in (".cnc", ".txt", ".xml", ".xlsx", ".rtf")])
        self.assertEqual(len(r.stdout.splitlines()), 2)
        self.assertEqual(head(v + ".cnc", 4), b"QSV7")
        self.assertEqual(head(v + ".cnc", 57)[56], 9)
        self.assertEqual(head(v + ".txt", 2), b"\xff\xfe")
        self.assertEqual(head(v + ".xml", 4), b"\xef\xbb\xbf<")
        self.assertEqual(head(v + ".xlsx", 4), b"PK\x03\x04")
        self.assertEqual(head(v + ".rtf", 5), b"{\\rtf")
        # Every export holds the lines: the hit's right context is in each.
        with open(v + ".txt", "rb") as f:
            self.assertIn("saw the".encode("utf-16-le"), f.read())
        for ext in (".xml", ".rtf"):
            with open(v + ext, "rb") as f:
                self.assertIn(b"saw", f.read(), ext)
        # No lines: nothing saved, as with the summary.
        none = os.path.join(self.out, "none")
        r = run("vedivarance", "-q", "-w", "fox", "--save", none, self.texts)
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertIn("not written", r.stderr)
        self.assertFalse(os.path.exists(none + ".cnc"))

    def test_per_text_and_index(self):
        pt = os.path.join(self.out, "pt")
        r = run("wordlist", "--per-text", pt, "-q", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), "2 word lists in " + pt)
        self.assertEqual(sorted(os.listdir(pt)), ["a.lst", "b.lst"])
        i = os.path.join(self.out, "i")
        r = run("index", "-o", i, self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [i + ext for ext in (".tokens", ".types", ".stats", ".markup")])
        self.assertTrue(os.path.isfile(i + ".tokens"))

    def test_index_names(self):
        # "\\" is a unit of a name: the extension follows the last dot of the
        # last "/" part, for the files, their lock and the names printed.
        os.makedirs(self.out)
        for name, base in (("p.r\\q", "p"), ("p.r\\q.x", "p.r\\q")):
            with self.subTest(name=name):
                r = run("index", "-o", os.path.join(self.out, name), self.texts)
                self.assertEqual(r.returncode, 0, r.stderr)
                written = [os.path.join(self.out, base + ext) for ext in (".tokens", ".types", ".stats", ".markup")]
                self.assertEqual(r.stdout.splitlines(), written)
                self.assertTrue(all(os.path.isfile(f) for f in written))
        # A name with no base, or whose files' names would be too long, is a
        # usage error before anything is read; 248 bytes are built.
        for name in (".hidden", "d/.other", "x" * 249):
            with self.subTest(name=name):
                r = run("index", "-o", os.path.join(self.out, name), self.texts)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(name, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, ".tokens")))
        r = run("index", "-o", os.path.join(self.out, "y" * 248), self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.out, "y" * 248 + ".markup")))
        self.assertEqual([f for f in os.listdir(self.out) if "~" in f or f.endswith(".lock")], [])

    def test_usage_errors_write_nothing(self):
        x = os.path.join(self.out, "x")
        for args in (["wordlist", "--bogus", "-o", x, self.texts],
                     ["wordlist", "-o", x, "--per-text", self.out, self.texts],
                     ["wordlist", "-o", x],
                     ["wordlist", "-o", x, "--top", "x", self.texts],
                     ["wordlist", "--per-text", self.out, "--top", "3", self.texts],
                     ["wordlist", "-o", x, "--export", "pdf", self.texts],
                     ["frobnicate"]):
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("Try 'corpus --help'.", r.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_invalid_utf8_argument_is_refused(self):
        r = subprocess.run([CORPUS.encode(), b"wordlist", b"-o", b"x\xff", self.texts.encode()],
                           capture_output=True, env=dict(os.environ, SETSTORE_SHM_SUFFIX="clibad%d" % os.getpid()))
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"UTF-8", r.stderr)

    def test_failures_of_the_job(self):
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        r = run("wordlist", "-o", os.path.join(self.out, "x"), empty)
        self.assertEqual((r.returncode, r.stderr), (1, 'corpus: %s: no file matches the masks "*.txt" (--mask)\n' % empty))
        blocker = os.path.join(self.dir, "blocker")
        open(blocker, "w").close()
        r = run("wordlist", "-o", os.path.join(blocker, "x"), self.texts)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("corpus: save: "), r.stderr)
        self.assertGreater(len(r.stderr.strip()), len("corpus: save:"))
        # A stdout that cannot take the output (a full disk) is a failure.
        with open("/dev/full", "w") as full:
            r = subprocess.run([CORPUS, "vedivarance", "-q", "-w", "cat", self.texts], stdout=full,
                               stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, SETSTORE_SHM_SUFFIX="clifull%d" % os.getpid()))
        self.assertEqual(r.returncode, 1)
        self.assertIn("output: no space left on device", r.stderr)
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("corpus wordlist", r.stdout)

    def test_failed_writes_name_the_file_named(self):
        # Missing folders are made for every file written; a failed write
        # names the file the user named.
        r = run("settings", "--write", "new/sub/s.ini", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (0, "new/sub/s.ini\n"), r.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "new", "sub", "s.ini")))
        open(os.path.join(self.dir, "blocker"), "w").close()
        for args, named in ((["settings", "--write", "blocker/s.ini"], "settings: blocker/s.ini: could not make the folder blocker: not a directory"),
                            (["index", "-q", "-o", "blocker/i", "texts"], "index: blocker/i: "),
                            (["vedivarance", "-q", "-w", "cat", "--save", "blocker/v", "texts"], "blocker/v.cnc"),
                            (["wordlist", "-q", "-o", "blocker/x", "texts"], "blocker/x.lst")):
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (1, ""), r.stderr)
                self.assertIn(named, r.stderr)

    def test_stop_signals_save_nothing_and_remove_the_settings_block(self):
        # The signal comes while the run holds the name of its output, from
        # before it reads until its file is in place.
        big = write_big(os.path.join(self.dir, "big"), files=10, mb=10)
        x = os.path.join(self.out, "x")
        os.makedirs(self.out)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig):
                p = subprocess.Popen([CORPUS, "wordlist", "-q", "-o", x, big], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     env=dict(own_block_env(), CORPUS_THREADS="1"))
                held = wait_for(lambda: held_by(os.path.join(self.out, ".x.lock"), p.pid), p)
                p.send_signal(sig)
                out, err = p.communicate(timeout=60)
                self.assertTrue(held, err)
                self.assertEqual(p.returncode, 128 + sig, err)
                self.assertEqual(out, "")
                self.assertIn("interrupted" if sig == signal.SIGINT else "stopped by", err)
                self.assertEqual(os.listdir(self.out), [])
                self.assertEqual(blocks_of(p.pid), [])

    def test_a_stop_in_a_large_vedivarance_ends_the_run_without_lines(self):
        # 800,000 lines, stopped at the first progress line the terminal
        # shows: no line is printed, and the run's settings block goes.
        folder = os.path.join(self.dir, "many")
        os.makedirs(folder)
        words = " ".join("w%sx the" % (chr(97 + i % 26) * (1 + i % 7)) for i in range(5000)) + "\n"
        for n in range(4):
            with open(os.path.join(folder, "t%d.txt" % n), "w") as f:
                f.write(words * 40)
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        p = subprocess.Popen([CORPUS, "vedivarance", "-w", "the", folder], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=slave, env=dict(own_block_env(), CORPUS_THREADS="2"))
        os.close(slave)
        shown = read_terminal(master, until=b"%")
        p.send_signal(signal.SIGINT)
        out = p.stdout.read()
        p.stdout.close()
        shown += read_terminal(master)
        os.close(master)
        p.wait(timeout=600)
        self.assertIn(b"%", shown)
        self.assertEqual((p.returncode, out), (128 + signal.SIGINT, b""), shown)
        self.assertIn(b"interrupted", shown)
        self.assertEqual(blocks_of(p.pid), [])

    def test_the_heap_tunable_is_added_to_what_the_caller_set(self):
        # The host starts again once with the C library's heap on huge
        # pages; other tunables stay, and a heap setting of the caller's
        # wins. (The C library may cut the variable's text apart where it
        # reads it, so the process's environment is searched as bytes.)
        big = write_big(os.path.join(self.dir, "big"), files=4)
        for given, present, absent in (("glibc.malloc.arena_max=4", [b"arena_max=4", b"hugetlb=1"], []),
                                       ("glibc.malloc.hugetlb=0", [b"hugetlb=0"], [b"hugetlb=1"]),
                                       (None, [b"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"], [])):
            with self.subTest(given=given):
                env = own_block_env()
                env.pop("GLIBC_TUNABLES", None)
                if given is not None:
                    env["GLIBC_TUNABLES"] = given
                p = subprocess.Popen([CORPUS, "wordlist", "-q", "-o", os.path.join(self.out, "h"), big],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
                # Held still once its block is made (after the start again).
                self.assertTrue(wait_for(lambda: bool(blocks_of(p.pid)), p), "the run ended before its block was seen")
                p.send_signal(signal.SIGSTOP)
                try:
                    with open("/proc/%d/environ" % p.pid, "rb") as f:
                        seen = f.read()
                finally:
                    p.send_signal(signal.SIGCONT)
                self.assertEqual(p.wait(timeout=60), 0)
                for text in present:
                    self.assertIn(text, seen)
                for text in absent:
                    self.assertNotIn(text, seen)

    def test_closed_stdout_ends_the_run_quietly(self):
        many = os.path.join(self.dir, "many.txt")
        with open(many, "w") as f:
            f.write("the cat sat on the mat. " * 50000)  # 100,000 lines, far more than a pipe holds
        p = subprocess.Popen([CORPUS, "vedivarance", "-q", "-w", "the", many], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=own_block_env())
        first = p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read()
        p.stderr.close()
        p.wait(timeout=60)
        self.assertIn(b"THE", first.upper())
        self.assertEqual((p.returncode, err), (128 + signal.SIGPIPE, b""))
        self.assertEqual(blocks_of(p.pid), [])

    def test_block_of_a_killed_run_is_removed_by_the_next_run(self):
        big = write_big(os.path.join(self.dir, "big"), files=4)
        p = subprocess.Popen([CORPUS, "wordlist", "-q", "-o", os.path.join(self.out, "x"), big],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=own_block_env())
        self.assertTrue(wait_for(lambda: bool(blocks_of(p.pid)), p))
        # Killed and not yet reaped (as a shell leaves it for a moment): the
        # next run, started at once, removes its block.
        p.kill()
        self.addCleanup(p.wait)
        self.assertEqual(len(blocks_of(p.pid)), 1)
        # A block named after a process that still runs (this one) stays.
        alive = "/dev/shm/setstore_clitest.%dcli.%d" % (os.getuid(), os.getpid())
        os.close(os.open(alive, os.O_CREAT | os.O_WRONLY, 0o600))
        try:
            r = subprocess.run([CORPUS, "wordlist", "-q", "-o", os.path.join(self.out, "y"), self.texts],
                               capture_output=True, text=True, env=own_block_env())
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(blocks_of(p.pid), [])
            self.assertTrue(os.path.exists(alive))
        finally:
            os.unlink(alive)

    def test_outputs_with_one_name_are_a_usage_error(self):
        os.makedirs(self.out)
        cases = (
            (["vedivarance", "-w", "cat", "--export", "txt,xml", "-o", "out/coll.xml", "--save", "out/coll", "texts"],
             "out/coll.xml (-o)", "out/coll.xml (--export xml)"),
            (["vedivarance", "-w", "cat", "-o", "v.txt", "--save", "v", "--export", "txt", "texts"],
             "v.txt (-o)", "v.txt (--export txt)"),
            (["vedivarance", "-w", "cat", "-o", "out/h.txt", "--save", "./out/../out/h", "--export", "xml,txt",
              "texts"], "out/h.txt (-o)", "./out/../out/h.txt (--export txt)"),
        )
        for args, first, second in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(first, r.stderr)
                self.assertIn(second, r.stderr)
                self.assertEqual(os.listdir(self.out), [])
                self.assertFalse(os.path.exists(os.path.join(self.dir, "v.txt")))

    def test_paths_and_the_reasons_they_are_refused(self):
        # A relative folder to leave out is taken from the current folder.
        sub = os.path.join(self.texts, "changelogs")
        os.makedirs(sub)
        with open(os.path.join(sub, "c.txt"), "w") as f:
            f.write("zebra zebra")
        r = run("wordlist", "-o", "out/kept", "--top", "9", "-r", "--exclude", "texts/changelogs", "texts",
                cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("ZEBRA", r.stdout)
        fifo = os.path.join(self.dir, "fifo.txt")
        os.mkfifo(fifo)
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        with open(os.path.join(empty, "a.html"), "w") as f:
            f.write("words")
        cases = [([fifo], fifo + ": not a regular file"),
                 (["--mask", "*.txt;*.text", empty], '%s: no file matches the masks "*.txt;*.text" (--mask)' % empty),
                 ([os.path.join(self.dir, "missing")], "missing: no such file or directory")]
        if os.geteuid() != 0:  # root reads everything
            closed = os.path.join(self.dir, "closed")
            os.makedirs(closed)
            os.chmod(closed, 0)
            cases.append(([closed], closed + ": permission denied"))
        for args, reason in cases:
            with self.subTest(args=args):
                r = run("wordlist", "-o", os.path.join(self.out, "x"), *args, timeout=30)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(reason, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "x.lst")))

    def test_vedivarance_lines_for_a_reader(self):
        with open(os.path.join(self.texts, "c.txt"), "w") as f:
            f.write("abcdefghij " * 8 + "cat " + "klmnopqrst " * 8 + ("zz cat " * 1100))
        # Not on a terminal: TAB separated, 40 characters a side, or --width.
        r = run("vedivarance", "-q", "-w", "cat", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines()[-1], "1,103 lines")
        lines = [line.split("\t") for line in r.stdout.splitlines()]
        self.assertEqual(len(lines), 1103)
        self.assertTrue(all(len(left) <= 40 and len(right) <= 40 for left, _, right in lines))
        self.assertIn([("abcdefghij " * 8).strip()[-40:], "cat", ("klmnopqrst " * 8)[:40]], lines)
        r = run("vedivarance", "-q", "-w", "cat", "--width", "7", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("defghij\tcat\tklmnopq", r.stdout.splitlines())
        self.assertEqual(r.stderr.splitlines()[-1], "1,103 lines")
        # On a terminal: as wide as the terminal (or --width), the hit marked.
        for args, columns in (([], 60), (["--width", "30"], 80)):
            code, shown, _ = run_on_terminal(["vedivarance", "-q", "-w", "cat", "--top", "20"] + args
                                             + [self.texts], columns=columns)
            self.assertEqual(code, 0, shown)
            screen = shown_lines(shown)
            self.assertEqual(screen[-1], "1,103 lines, 20 shown")
            plain = [re.sub("\x1b\\[[0-9;]*m", "", line) for line in screen[:-1]]
            self.assertEqual(len(plain), 20)
            self.assertTrue(all(len(line) < columns for line in plain), plain)
            self.assertIn("\x1b[1mcat\x1b[0m", shown)
            starts = {line.index("\x1b[1m") for line in screen[:-1]}
            self.assertEqual(len(starts), 1, screen)  # lined up on the search word
        # The collocate rows: search word, word, total, left, right, counts by position.
        r = run("vedivarance", "-q", "-w", "cat", "--collocates", "2", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = [line.split("\t") for line in r.stdout.splitlines()]
        self.assertEqual(len(rows), 2)
        for row in rows:
            self.assertEqual(row[0], "cat")
            total, left, right = map(int, row[2:5])
            counts = list(map(int, row[5:]))
            self.assertEqual(total, left + right + counts[len(counts) // 2], row)
            self.assertEqual(sum(counts), total, row)
        self.assertRegex(r.stderr.splitlines()[-1], r"^1,103 lines, [0-9,]+ collocates, 2 shown$")
        # Several search words: each row names its own; a terminal gets a heading.
        r = run("vedivarance", "-q", "-w", "cat/zz", "--collocates", "100", self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({line.split("\t")[0] for line in r.stdout.splitlines()}, {"cat", "zz"})
        code, shown, _ = run_on_terminal(["vedivarance", "-q", "-w", "cat/zz", "--collocates", "3", self.texts])
        self.assertEqual(code, 0, shown)
        self.assertTrue(shown_lines(shown)[0].startswith("search word\tword\ttotal\tleft\tright\tL5\t"), shown)
        self.assertEqual(len(shown_lines(shown)), 5, shown)
        # The allowed range of a number.
        r = run("vedivarance", "-w", "cat", "--width", "100000", self.texts)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--width needs a number from 0 to 10000, not '100000'", r.stderr)
        # On a terminal the hit keeps the text's spacing: "the CAT.", not "the CAT .".
        code, shown, _ = run_on_terminal(["vedivarance", "-q", "-w", "cat", os.path.join(self.texts, "a.txt")])
        self.assertEqual(code, 0, shown)
        self.assertIn("saw the \x1b[1mCAT\x1b[0m.", shown)
        self.assertIn("The \x1b[1mcat\x1b[0m saw the CAT.", shown)

    def test_progress_line_is_cleared_before_output(self):
        # One thread over 160 MB: the text is read for long enough (about
        # 0.7 s) that frames are drawn while it is read, every 100 ms.
        big = write_big(os.path.join(self.dir, "big"), files=1, mb=160)
        x = os.path.join(self.out, "x")
        code, shown, out = run_on_terminal(["wordlist", "-o", x, "--export", "txt", big],
                                           stdout_on_terminal=False, env_extra={"CORPUS_THREADS": "1"})
        self.assertEqual(code, 0, shown)
        self.assertEqual(out.splitlines(), [x + ".lst", x + ".txt"])
        self.assertNotIn("of 0", shown)
        self.assertEqual(shown_lines(shown), [])
        # Progress within the one text: the share of it read.
        frames = re.findall(r"text 1 of 1, (\d+)%", shown)
        self.assertTrue(any(0 < int(p) < 100 for p in frames), frames)
        # On one terminal with stdout: each name on a line of its own.
        code, shown, _ = run_on_terminal(["wordlist", "-o", x, "--export", "txt", big])
        self.assertEqual(shown_lines(shown), [x + ".lst", x + ".txt"])


    def test_an_output_that_is_a_named_text_is_a_usage_error(self):
        # The same file by its name, a symbolic link or a hard link; nothing
        # is read or written.
        os.makedirs(self.out)
        bsd = os.path.join(self.dir, "bsd.txt")
        with open(bsd, "w") as f:
            f.write("the licence text")
        os.symlink(bsd, os.path.join(self.dir, "soft.txt"))
        os.link(bsd, os.path.join(self.dir, "hard.txt"))
        cases = (
            (["wordlist", "-o", "bsd", "--export", "txt", "bsd.txt"], "bsd.txt (--export txt)"),
            (["vedivarance", "-w", "the", "--save", "bsd", "--export", "txt", "bsd.txt"], "bsd.txt (--export txt)"),
            (["vedivarance", "-w", "the", "-o", "bsd.txt", "bsd.txt"], "bsd.txt (-o)"),
            (["vedivarance", "-w", "the", "-o", "soft.txt", "bsd.txt"], "soft.txt (-o)"),
            (["vedivarance", "-w", "the", "-o", "hard.txt", "texts", "bsd.txt"], "hard.txt (-o)"),
            (["wordlist", "-o", "soft", "--export", "txt", "texts", "hard.txt"], "soft.txt (--export txt)"),
        )
        for args, output in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("the output %s is the text" % output, r.stderr)
                self.assertEqual(r.stdout, "")
                with open(bsd) as f:
                    self.assertEqual(f.read(), "the licence text")
        self.assertEqual(sorted(os.listdir(self.dir)), ["bsd.txt", "hard.txt", "out", "soft.txt", "texts"])

    def test_an_output_that_is_a_text_found_in_a_folder_is_a_usage_error(self):
        # The sample texts copied into a folder that is read: no output may
        # replace one of them, by any name; nothing is read or written.
        m = os.path.join(self.dir, "m")
        shutil.copytree(SAMPLES, m)
        with open(os.path.join(m, "notes.lst"), "w") as f:
            f.write("a text of the user's that ends in .lst")
        one = os.path.join(self.dir, "one")
        os.makedirs(one)
        shutil.copy(os.path.join(SAMPLES, "river.txt"), one)
        os.symlink(os.path.join(m, "cafe.txt"), os.path.join(self.dir, "link.txt"))
        before = (contents(m), contents(one))
        cases = ((["wordlist", "-o", "m/river", "--export", "txt", "m"], "m/river.txt (--export txt)", "m/river.txt"),
                 (["vedivarance", "-w", "the", "-o", "m/cafe.txt", "m"], "m/cafe.txt (-o)", "m/cafe.txt"),
                 (["vedivarance", "-w", "the", "-o", "link.txt", "m"], "link.txt (-o)", "m/cafe.txt"),
                 (["vedivarance", "-w", "the", "--save", "m/river", "--export", "xml,txt", "m"],
                  "m/river.txt (--export txt)", "m/river.txt"),
                 (["wordlist", "-o", "one/river", "--export", "txt", "one"], "one/river.txt (--export txt)",
                  "one/river.txt"),
                 (["wordlist", "--per-text", "m", "--mask", "*.txt;*.lst", "m"], "(--per-text)", "m/notes.lst"))
        for args, output, text in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)
                self.assertIn("the output ", r.stderr)
                self.assertIn("%s is the text %s: it would be overwritten; give another output name, or leave the "
                              "text out (--mask, --exclude)" % (output, os.path.join(self.dir, text)), r.stderr)
                self.assertEqual((contents(m), contents(one)), before)
        self.assertEqual(sorted(os.listdir(self.dir)), ["link.txt", "m", "one", "texts"])
        # Under another name the run goes on.
        r = run("wordlist", "-q", "-o", "out/river", "--export", "txt", "m", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (0, "out/river.lst\nout/river.txt\n"), r.stderr)

    def test_result_names_with_another_files_extension_are_refused(self):
        cases = ((["wordlist", "-o", "named.txt"], '-o named.txt: a word list is saved as a ".lst" file'),
                 (["wordlist", "-o", "named.KWS"], '-o named.KWS: a word list is saved as a ".lst" file'),
                 (["vedivarance", "-w", "cat", "--save", "v.xlsx"], '--save v.xlsx: a vedivarance is saved as a ".cnc"'),
                 (["keywords", "-o", "k.lst", "a.lst"], '-o k.lst: the key-word list is saved as a ".kws"'))
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*(args + ["texts"]), cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["texts"])
        # The result's own extension, or one that is no file the suite writes, stays.
        for name in ("own.lst", "v1.2"):
            r = run("wordlist", "-q", "-o", name, "texts", cwd=self.dir)
            self.assertEqual((r.returncode, r.stdout), (0, name + "\n"), r.stderr)
        self.assertIn('such as ".txt", is refused', " ".join(run("--help").stdout.split()))

    def test_names_that_cannot_take_a_result_are_refused_before_the_run(self):
        # A name that is empty or a folder, a result in /dev, a socket: usage
        # errors, and nothing is written anywhere.
        os.makedirs(os.path.join(self.dir, "o"))
        made_in_dev = ["/dev/stdout" + ext for ext in (".lst", ".tokens", ".types", ".stats", ".markup")] + [
            "/dev/null.cnc"]
        cases = ((["wordlist", "-o", "o/", "texts"], "-o o/: a folder, not a file name (give one such as o/NAME)"),
                 (["wordlist", "-o", "o", "texts"], "-o o: a folder, not a file name (give one such as o/NAME)"),
                 (["wordlist", "-o", "o/.", "texts"], "-o o/.: a folder"),
                 (["keywords", "-o", "o/", "s.lst", "r.lst"], "-o o/: a folder"),
                 (["vedivarance", "-w", "cat", "--save", "o/", "texts"], "--save o/: a folder"),
                 (["index", "-o", "o/", "texts"], "-o o/: a folder"),
                 (["settings", "--write", "o/"], "--write o/: a folder"),
                 (["wordlist", "-o", "", "texts"], '-o needs a file name, not ""'),
                 (["wordlist", "--per-text", "", "texts"], '--per-text needs a folder, not ""'),
                 (["wordlist", "-o", "/dev/stdout", "texts"], "the output /dev/stdout.lst (-o) would be made in /dev"),
                 (["index", "-o", "/dev/stdout", "texts"], "the output /dev/stdout.tokens (-o) would be made in /dev"),
                 (["vedivarance", "-w", "cat", "--save", "/dev/null", "texts"], "/dev/null.cnc (--save) would be made"),
                 (["vedivarance", "-w", "cat", "-o", "/dev/null", "texts"],
                  "the output /dev/null (-o) is a character device, not a regular file: it is not replaced"),
                 (["wordlist", "-o", "sock", "texts"],
                  "the output sock.lst (-o) is a socket, not a regular file: it is not replaced"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(os.path.join(self.dir, "sock.lst"))
        try:
            for args, message in cases:
                with self.subTest(args=args):
                    r = run(*args, cwd=self.dir)
                    self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)
                    self.assertIn(message, r.stderr)
            self.assertEqual(os.listdir(os.path.join(self.dir, "o")), [])
            self.assertEqual([name for name in made_in_dev if os.path.lexists(name)], [])
        finally:
            for name in made_in_dev:
                if os.path.isfile(name) and not os.path.islink(name):
                    os.unlink(name)
        # A terminal or a pipe is written through; the names printed are
        # those written (an index's extension gives way to its files').
        r = subprocess.run([CORPUS, "vedivarance", "-q", "-w", "cat", "-o", "/dev/stdout", "texts"],
                           capture_output=True, cwd=self.dir, env=own_block_env())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("(1) cat".encode("utf-16-le"), r.stdout)
        r = run("index", "-q", "-o", "o/ix.v3", "texts", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["o/ix" + ext for ext in (".tokens", ".types", ".stats", ".markup")])
        r = run("wordlist", "-q", "-o", "o/x.", "--export", "txt", "texts", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["o/x..lst", "o/x.txt"])
        shown = set(line[2:] for line in r.stdout.splitlines()) | {"ix" + ext for ext in
                                                                   (".tokens", ".types", ".stats", ".markup")}
        self.assertEqual(set(os.listdir(os.path.join(self.dir, "o"))), shown)

    def test_names_in_a_folder_that_are_no_texts_are_warned_of_and_counted(self):
        os.mkfifo(os.path.join(self.texts, "fifo.txt"))
        os.symlink(os.path.join(self.dir, "gone.txt"), os.path.join(self.texts, "gone.txt"))
        os.symlink("loop.txt", os.path.join(self.texts, "loop.txt"))
        for args in (["wordlist", "-q", "--top", "9", "-o", os.path.join(self.out, "x")],
                     ["vedivarance", "-q", "-w", "the"]):
            with self.subTest(args=args):
                r = run(*(args + [self.texts]), timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("warning: %s: not a regular file; left out" % os.path.join(self.texts, "fifo.txt"),
                              r.stderr)
                for name in ("gone.txt", "loop.txt"):
                    self.assertIn("warning: %s: a symbolic link that leads nowhere; left out"
                                  % os.path.join(self.texts, name), r.stderr)
                self.assertIn("3 of 5 texts could not be read and were left out", r.stderr)
        # A folder of such names alone: warned of, then no texts.
        only = os.path.join(self.dir, "only")
        os.makedirs(only)
        os.mkfifo(os.path.join(only, "p.txt"))
        r = run("wordlist", "-q", "-o", os.path.join(self.out, "y"), only, timeout=60)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("1 of 1 text could not be read and was left out", r.stderr)
        self.assertNotIn("no file matches", r.stderr)

    def test_a_stop_during_the_saves_leaves_every_old_output(self):
        # A list and four exports, or a vedivarance's summary, file and
        # exports, or the lists per text: either all are new or all are old.
        many = os.path.join(self.dir, "many")
        os.makedirs(many)
        for n in range(8):
            with open(os.path.join(many, "t%d.txt" % n), "w") as f:
                f.write(" ".join(chr(97 + n) + "".join(chr(97 + (i // 26 ** k) % 26) for k in range(4))
                                 for i in range(4000)) + " the end.\n" * 3)
        cases = (["wordlist", "-q", "-o", "out/x", "--export", "txt,xml,xlsx,rtf", "many"],
                 ["vedivarance", "-q", "-w", "the", "-o", "out/hits.txt", "--save", "out/v", "--export",
                  "txt,xml,xlsx,rtf", "many"],
                 ["wordlist", "-q", "--per-text", "out", "many"])
        stopped_in_time = 0
        for args in cases:
            os.makedirs(self.out)
            r = subprocess.run([CORPUS] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                               cwd=self.dir, env=own_block_env(), timeout=300)
            self.assertEqual(r.returncode, 0, r.stderr)
            for sig in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(args=args[:3], signal=sig):
                    for name in os.listdir(self.out):
                        with open(os.path.join(self.out, name), "wb") as f:
                            f.write(b"old " + name.encode())
                    old = contents(self.out)
                    p, err = stop_once_writing(args, self.out, sig, self.dir)
                    now = contents(self.out)
                    self.assertEqual(sorted(os.listdir(self.out)), sorted(old), err)  # nothing left aside
                    kept = sorted(name for name in old if now[name] == old[name])
                    self.assertIn(len(kept), (0, len(old)), "a mixed set: only %s kept" % kept)
                    if p.returncode != 0:
                        self.assertEqual(p.returncode, 128 + sig, err)
                        stopped_in_time += len(kept) > 0
            shutil.rmtree(self.out)
        if stopped_in_time == 0:
            self.skipTest("every run ended before its signal")

    def test_a_stop_during_a_workbook_save_ends_the_run_before_the_workbook_is_written(self):
        # The signal comes as the workbook's file is begun: the run ends as
        # stopped, every old file is kept byte for byte, and nothing new or
        # aside is left.
        many = os.path.join(self.dir, "many")
        os.makedirs(many)
        for n in range(4):
            with open(os.path.join(many, "t%d.txt" % n), "w") as f:
                f.write("".join("The %s of the %s went by the road %d.\n" % (chr(97 + i % 26) * 3, chr(98 + i % 23) * 4, i)
                                for i in range(6000)))
        args = ["vedivarance", "-q", "--top", "0", "-w", "the", "--save", "out/v", "--export", "xlsx", "many"]
        os.makedirs(self.out)
        r = subprocess.run([CORPUS] + args, capture_output=True, text=True, cwd=self.dir, env=own_block_env())
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in os.listdir(self.out):
            with open(os.path.join(self.out, name), "wb") as f:
                f.write(b"old " + name.encode())
        old = contents(self.out)
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                p = subprocess.Popen([CORPUS] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                     cwd=self.dir, env=own_block_env())
                begun = wait_for(lambda: any(".xlsx" in n and n.endswith(".tmp") for n in all_names(self.out)), p)
                p.send_signal(sig)
                err = p.communicate(timeout=300)[1]
                self.assertTrue(begun, "the workbook's file was not seen: " + err)
                self.assertEqual(p.returncode, 128 + sig, err)
                self.assertEqual(all_names(self.out), set(old))
                self.assertEqual(contents(self.out), old)

    def test_what_a_killed_run_left_aside_goes_and_nothing_else(self):
        # A folder aside (".corpus-new-" and a process id) that no run holds
        # goes with all it holds, at the next run writing into its folder;
        # one a run holds stays, and so does every other name.
        gone = subprocess.Popen(["true"])
        gone.wait()
        os.makedirs(os.path.join(self.out, "pt"))
        left = {".corpus-new-%d" % gone.pid: True, "pt/.corpus-new-%d" % gone.pid: True,
                ".corpus-new-%d" % os.getpid(): False, ".corpus-new-notes": False,
                "x.corpus-new-%d" % gone.pid: False, ".x.corpus-new-%d.txt" % gone.pid: False}
        for name, goes in left.items():
            if goes or name == ".corpus-new-%d" % os.getpid():
                os.makedirs(os.path.join(self.out, name))
                for inside in ("x.lst", ".x.lst.1.2.3.tmp", ".x.lock"):
                    with open(os.path.join(self.out, name, inside), "w") as f:
                        f.write("left")
            else:
                with open(os.path.join(self.out, name), "w") as f:
                    f.write("left")
        held = os.open(os.path.join(self.out, ".corpus-new-%d" % os.getpid()), os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        for args in (["wordlist", "-q", "-o", os.path.join(self.out, "x"), "--export", "txt"],
                     ["wordlist", "-q", "--per-text", os.path.join(self.out, "pt")]):
            r = run(*(args + [self.texts]))
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({name: not os.path.exists(os.path.join(self.out, name)) for name in left}, left)
        self.assertEqual(sorted(os.listdir(os.path.join(self.out, ".corpus-new-%d" % os.getpid()))),
                         [".x.lock", ".x.lst.1.2.3.tmp", "x.lst"])

    def test_what_a_killed_run_left_goes_at_the_next_run_of_that_output(self):
        # Killed as it begins to write, and while it writes a workbook: the
        # next run of the same command leaves its outputs and nothing else.
        write_many_types(os.path.join(self.dir, "many"))
        cases = ((["wordlist", "-q", "-o", "out/w", "--export", "xlsx,txt", "many"], {"w.lst", "w.xlsx", "w.txt"}),
                 (["vedivarance", "-q", "--top", "0", "-w", "a*/b*", "--save", "out/v", "--export", "xlsx", "many"],
                  {"v.cnc", "v.xlsx"}),
                 (["wordlist", "-q", "--per-text", "out", "many"], {"t%d.lst" % n for n in range(8)}))
        for args, outputs in cases:
            for point in ("begun",) if "--per-text" in args else ("begun", "workbook"):
                with self.subTest(args=args[:2], point=point):
                    os.makedirs(self.out)
                    self.addCleanup(shutil.rmtree, self.out, True)
                    p = subprocess.Popen([CORPUS] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         cwd=self.dir, env=own_block_env())
                    if point == "begun":
                        reached = wait_for(lambda: bool(all_names(self.out)), p)
                    else:
                        reached = wait_for(lambda: any(".xlsx" in n and n.endswith(".tmp")
                                                       for n in all_names(self.out)), p)
                    p.kill()
                    p.wait()
                    self.assertTrue(reached, "the run ended before it was killed")
                    r = subprocess.run([CORPUS] + args, capture_output=True, text=True, cwd=self.dir,
                                       env=own_block_env(), timeout=300)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(all_names(self.out), outputs)
                    shutil.rmtree(self.out)

    def test_the_lock_of_a_result_is_its_name_held_until_every_output_is_in_place(self):
        os.makedirs(self.out)
        lock = os.path.join(self.out, ".L.lock")
        # Another run holds the name (either host takes it so): refused, and
        # nothing is written.
        fd = os.open(lock, os.O_RDONLY | os.O_CREAT, 0o644)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            for args in (["wordlist", "-q", "-o", "out/L", "--export", "txt", "texts"],
                         ["vedivarance", "-q", "-w", "cat", "--save", "out/L", "--export", "txt", "texts"],
                         ["vedivarance", "-q", "-w", "cat", "-o", "out/L.sum", "texts"]):
                with self.subTest(args=args):
                    r = run(*args, cwd=self.dir)
                    self.assertEqual((r.returncode, r.stdout), (1, ""), r.stderr)
                    self.assertIn("out/L: being written by another run", r.stderr)
                    self.assertEqual(os.listdir(self.out), [".L.lock"])
        finally:
            os.close(fd)
        # A run holds it from before it reads until its files are in place:
        # stopped while it reads, another run of that name is refused.
        write_big(os.path.join(self.dir, "big"), files=4)
        p = subprocess.Popen([CORPUS, "wordlist", "-q", "-o", "out/L", "--export", "txt", "big"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=self.dir, env=own_block_env())
        self.assertTrue(wait_for(lambda: held_by(lock, p.pid), p), "the run did not hold out/.L.lock")
        p.send_signal(signal.SIGSTOP)
        try:
            r = run("wordlist", "-q", "-o", "out/L", "texts", cwd=self.dir)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("being written by another run", r.stderr)
        finally:
            p.send_signal(signal.SIGCONT)
        self.assertEqual(p.wait(timeout=300), 0, p.stderr.read())
        p.stderr.close()
        self.assertEqual(sorted(os.listdir(self.out)), ["L.lst", "L.txt"])  # the lock went with the run
        # A user's file of that name that is not empty is no lock of this
        # system: refused, named and kept.
        with open(lock, "w") as f:
            f.write("mine")
        r = run("wordlist", "-q", "-o", "out/L", "texts", cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("out/.L.lock", r.stderr)
        self.assertIn("not empty", r.stderr)
        with open(lock) as f:
            self.assertEqual(f.read(), "mine")

    def test_long_names_fit_and_too_long_ones_are_refused_before_reading(self):
        os.makedirs(self.out)
        name = "n" * 240
        r = run("wordlist", "-q", "-o", "out/" + name, "--export", "txt", "texts", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["out/%s.lst" % name, "out/%s.txt" % name])
        self.assertEqual(sorted(os.listdir(self.out)), [name + ".lst", name + ".txt"])
        # A name of 250 bytes: its lock keeps the first 200 and a hash of the
        # whole name, as the libraries name it.
        lock = os.path.join(self.out, "." + "n" * 200 + "~0cc2566b9cafe80d.lock")
        fd = os.open(lock, os.O_RDONLY | os.O_CREAT, 0o644)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            r = run("wordlist", "-q", "-o", "out/" + "n" * 250, "texts", cwd=self.dir)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("being written by another run", r.stderr)
        finally:
            os.close(fd)
            os.unlink(lock)
        # Its own file's name would be 256 bytes: refused before any text is
        # read (the text named does not exist).
        r = run("wordlist", "-q", "-o", "out/" + "n" * 252, "missing.txt", cwd=self.dir)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("the name is too long", r.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), [name + ".lst", name + ".txt"])

    def test_a_stop_once_the_outputs_are_in_place_says_what_was_saved(self):
        many = os.path.join(self.dir, "many.txt")
        with open(many, "w") as f:
            f.write("the cat sat on the mat. " * 50000)  # 100,000 lines, far more than a pipe holds
        p = subprocess.Popen([CORPUS, "vedivarance", "-q", "-w", "the", "--save", "out/v", "many.txt"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir, env=own_block_env())
        p.stdout.readline()  # the lines come once the files are in place
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, 128 + signal.SIGINT, err)
        self.assertEqual(err.decode().splitlines()[-1], "corpus: interrupted after saving out/v.cnc")
        self.assertEqual(head(os.path.join(self.out, "v.cnc"), 4), b"QSV7")

    def test_a_hit_whose_words_stand_apart_is_cut_as_the_line_shows_it(self):
        # The line's spaces are collapsed: the hit is cut at its end there,
        # not after its length in the text.
        with open(os.path.join(self.dir, "a.txt"), "w") as f:
            f.write("We read the   License today.\n")
        with open(os.path.join(self.dir, "b.txt"), "w") as f:
            f.write("then a big\n   dog ran off\n")
        args = ["vedivarance", "-q", "-w", "the license/big dog"] + [os.path.join(self.dir, n) for n in ("a.txt", "b.txt")]
        r = run(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(r.stdout.splitlines()), ["We read\tthe License\ttoday.", "then a\tbig dog\tran off"])
        # On a terminal the hit is marked, and the marks hold the hit alone.
        code, terminal, _ = run_on_terminal(args + ["--width", "10"])
        self.assertEqual(code, 0, terminal)
        self.assertEqual(sorted(re.findall("\x1b\\[1m(.*?)\x1b\\[0m", terminal)), ["big dog", "the License"])

    def test_a_mask_that_matches_nothing_is_said_once(self):
        for masks, said in (("*.none", 'no file matches the masks "*.none" (--mask)'),
                            ("*.md,*.txt", 'no file matches the masks "*.md,*.txt" (--mask; masks are separated by ";")')):
            r = run("wordlist", "-q", "-o", "out/x", "--mask", masks, "texts", cwd=self.dir)
            self.assertEqual((r.returncode, r.stderr), (1, "corpus: texts: %s\n" % said))

    def test_a_run_leaves_no_chosen_texts_in_the_temporary_folder(self):
        env = dict(own_block_env(), TMPDIR=self.dir)
        for args in (["wordlist", "-o", os.path.join(self.out, "x")], ["vedivarance", "-w", "cat"],
                     ["index", "-o", os.path.join(self.out, "i")], ["wordlist", "--per-text", self.out]):
            with self.subTest(args=args):
                r = subprocess.run([CORPUS, "-q"] + args + [self.texts], capture_output=True, text=True, env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(glob.glob(os.path.join(self.dir, "*", "*.chosen_texts")), [])

    def test_unreadable_texts(self):
        # A text found in a folder that cannot be read is named, left out and
        # counted by every command; one named on the command line is an error.
        # Root reads everything: the runs are made as "nobody" then.
        as_other = []
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("root, and no setpriv to run as another user")
            as_other = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            os.chmod(self.dir, 0o777)
            os.chmod(self.texts, 0o755)
            for name in os.listdir(self.texts):
                os.chmod(os.path.join(self.texts, name), 0o644)
        closed = os.path.join(self.texts, "c.txt")
        with open(closed, "w") as f:
            f.write("zebra")
        os.chmod(closed, 0)
        env = dict(os.environ, HOME=self.dir, XDG_CONFIG_HOME=self.dir, XDG_DOCUMENTS_DIR=self.dir)

        def run_as(*args):
            env["SETSTORE_SHM_SUFFIX"] = "clitest.%d.%d" % (os.getpid(), time.monotonic_ns())
            return subprocess.run(as_other + [CORPUS] + list(args), capture_output=True, text=True, env=env,
                                  cwd=self.dir, timeout=60)

        for args in (["wordlist", "--top", "9", "-o", "o/x"], ["wordlist", "--per-text", "o/pt"],
                     ["index", "-o", "o/i"], ["vedivarance", "-w", "the"]):
            with self.subTest(args=args):
                r = run_as(*(args + ["texts"]))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("warning: %s: permission denied; left out" % closed, r.stderr)
                self.assertIn("1 of 3 texts could not be read and was left out", r.stderr)
                self.assertNotIn("ZEBRA", r.stdout.upper())
        r = run_as("wordlist", "-o", "o/y", closed)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(closed + ": permission denied", r.stderr)

    def test_common_options_before_the_command(self):
        empty = os.path.join(self.dir, "empty.ini")
        open(empty, "w").close()
        written = os.path.join(self.dir, "written.ini")
        r = run("--settings", empty, "settings", "--write", written)
        self.assertEqual((r.returncode, r.stdout), (0, written + "\n"), r.stderr)
        self.assertTrue(os.path.getsize(written) > 0)
        r = run("-q", "--settings", empty, "wordlist", "--top", "1", "-o", os.path.join(self.out, "x"), self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[1], "THE\t3\t2")
        for args, message in ((["--bogus", "wordlist"], "unknown option '--bogus' before the command"),
                              (["-q"], "no command"), (["--settings"], "needs a settings file")):
            r = run(*args)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn(message, r.stderr)

    def test_help_on_a_full_disk_fails(self):
        with open("/dev/full", "w") as full:
            for args in (["--help"], ["wordlist", "--help"]):
                r = subprocess.run([CORPUS] + args, stdout=full, stderr=subprocess.PIPE, text=True)
                self.assertEqual(r.returncode, 1, args)
                self.assertIn("no space left on device", r.stderr)

if __name__ == "__main__":
    unittest.main()
