"""The Python module over the fixture (CORPUSAPI_LIBDIR names the libraries)."""

import ctypes
import os
import signal
import sys
import tempfile
import time
import unittest

# The folder of corpusapi.py (also for a script run in a Python of its own).
MODULE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, MODULE_DIR)

import corpusapi  # noqa: E402
from corpusapi import Corpus, CorpusError  # noqa: E402
from fixture import KEY_WORDS, ROWS, head, write_fixture, write_key_words_fixture  # noqa: E402


def run_script(code, timeout, env=None, **kwargs):
    """Runs `code` in a Python of its own, with a settings block of its own;
    returns (the lines it printed, what it wrote to stderr)."""
    import subprocess
    env = dict(os.environ if env is None else env)
    env.pop("SETSTORE_SHM_SUFFIX", None)
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=timeout,
                       **kwargs)
    return p.stdout.splitlines(), p.stderr


def as_nobody(call):
    """Runs call() with the effective user "nobody" when this process is
    root (whom no permission keeps from reading), then returns to root."""
    if os.geteuid() != 0:
        return call()
    os.seteuid(65534)
    try:
        return call()
    finally:
        os.seteuid(0)


class ModuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.corpus = Corpus()
        api = cls.corpus._api
        # The state right after the load, before any test changes it.
        cls.initial = (cls.corpus.word_list_count(), cls.corpus.texts(),
                       [corpusapi._from_units(getattr(api, name)()) for name in (
                           "GetSavedWordlistFilename", "GetSavedWordlistIndexFilename",
                           "GetSavedWordlistIndexMovingWindowFilename")])

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        # No test sees what another left: texts of both tools, search words.
        for kind in Corpus._SEARCH_WORD_KINDS:
            self.corpus.clear_search_words(kind)
        self.corpus.set_tool(1)
        self.corpus.free_texts()
        self.corpus.set_tool(0)
        self.corpus.free_texts()
        self.corpus.free_word_list()

    def tearDown(self):
        self.tmp.cleanup()

    def test_records_and_the_state_after_load(self):
        self.assertEqual([ctypes.sizeof(r) for r in (corpusapi.WordlistEntry, corpusapi.KeyWordEntry,
                                                     corpusapi.CollocateEntry, corpusapi.HitlinerEntry)],
                         [412, 424, 460, 20248])
        self.assertEqual(self.initial, (0, [], ["", "", ""]))

    def test_texts(self):
        name = os.path.join(self.dir, "café.txt")
        with open(name, "w", encoding="utf-8") as f:
            f.write("x")
        self.assertTrue(self.corpus.add_file(name))
        self.assertFalse(self.corpus.add_file(os.fsencode(name)))
        self.assertEqual(self.corpus.texts(), [name])
        with self.assertRaises(ValueError):
            self.corpus.add_file(name + "\0.txt")

    def test_fixture_rows_and_saving(self):
        self.corpus.add_folder(write_fixture(os.path.join(self.dir, "t")))
        self.assertEqual(self.corpus.compute_word_list(), 4)
        self.assertEqual(list(self.corpus.word_list_rows()), ROWS)
        self.assertEqual(self.corpus.word_list_row(4), ("", 0, 0))
        txt = self.corpus.save_word_list(os.path.join(self.dir, "out", "x.lst"), "txt")
        self.assertEqual(txt, os.path.join(self.dir, "out", "x.txt"))
        self.assertEqual(head(txt, 2), b"\xff\xfe")
        blocker = os.path.join(self.dir, "blocker")
        open(blocker, "w").close()
        with self.assertRaises(CorpusError) as e:
            self.corpus.save_word_list(os.path.join(blocker, "x"))
        self.assertTrue(str(e.exception))

    def test_rows_are_those_held_whatever_the_counts_say(self):
        # A count keeps its value until its computation runs again; the rows
        # are the ones the library holds.
        c = self.corpus
        c.add_folder(write_fixture(os.path.join(self.dir, "t")))
        self.assertEqual(c.compute_word_list(), 4)
        self.assertTrue(c.free_word_list())
        self.assertEqual((c.word_list_count(), list(c.word_list_rows())), (4, []))
        self.addCleanup(c.set_tool, 0)
        c.set_tool(1)
        c.add_folder(os.path.join(self.dir, "t"))
        self.addCleanup(c.free_texts)
        self.assertEqual(c.compute_vedivarance("cat"), 2)
        self.assertEqual(c.vedivarance_hits(os.path.join(self.dir, "hits.txt")), 2)
        self.assertEqual((c.vedivarance_count(), list(c.vedivarance_lines())), (2, []))
        self.assertEqual(c.compute_vedivarance("cat"), 2)
        self.assertEqual(len(list(c.vedivarance_lines())), 2)
        self.assertTrue(c.free_vedivarance())
        self.assertEqual((c.vedivarance_count(), list(c.vedivarance_lines())), (2, []))
        c.free_texts()
        c.set_tool(0)
        lists = []
        for text in write_key_words_fixture(os.path.join(self.dir, "k")):
            c.free_texts()
            c.add_file(text)
            c.compute_word_list()
            lists.append(c.save_word_list(text[:-4]))
        self.assertEqual(c.compute_key_words(*lists), 1)
        self.assertTrue(c.free_key_words())
        self.assertEqual((c.key_word_count(), list(c.key_word_rows())), (1, []))

    def test_collocates_for_a_word_list(self):
        self.corpus.add_folder(write_fixture(os.path.join(self.dir, "t")))
        self.corpus.compute_word_list()
        lst = self.corpus.save_word_list(os.path.join(self.dir, "w.lst"))
        out = os.path.join(self.dir, "colls")
        # The factory settings want words of frequency 10 or more: none here.
        self.assertEqual(self.corpus.collocates_for_word_list(out, lst), (0, 4))
        # A list that cannot be read is an error with the library's reason.
        fifo = os.path.join(self.dir, "fifo.lst")
        os.mkfifo(fifo)
        for name, reason in ((os.path.join(self.dir, "none.lst"), "none.lst"), (fifo, "not a regular file")):
            with self.assertRaises(CorpusError) as e:
                self.corpus.collocates_for_word_list(out, name)
            self.assertIn(reason, str(e.exception))

    def test_a_stopped_run_of_many_files_leaves_their_folder_as_it_was(self):
        # Lists per text and collocate files: stopped once some are written,
        # the folder holds its old files, unchanged, and nothing else.
        import random
        rng = random.Random(1)
        words = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima".split()
        t = os.path.join(self.dir, "t")
        os.makedirs(t)
        for n in range(6):
            with open(os.path.join(t, "t%d.txt" % n), "w") as f:
                f.write(" ".join(rng.choice(words) for _ in range(3000)) + ".\n")
        c = self.corpus
        c.add_folder(t)
        c.compute_word_list()
        lst = c.save_word_list(os.path.join(self.dir, "w"))
        c.set_tool(1)
        self.addCleanup(c.set_tool, 0)
        c.add_folder(t)
        self.addCleanup(c.free_texts)
        cases = (("lists", lambda out: (c.set_tool(0), c.compute_word_list(per_text_folder=out))),
                 ("collocates", lambda out: c.collocates_for_word_list(out, lst)))
        for what, call in cases:
            with self.subTest(what=what):
                out = os.path.join(self.dir, what)
                os.makedirs(out)
                for name in ("t0.lst", "t5.lst", "ALPHA.txt", "LIMA.txt"):
                    with open(os.path.join(out, name), "w") as f:
                        f.write("old")
                old = {name: head(os.path.join(out, name), 100) for name in os.listdir(out)}

                def on_progress(*args):
                    # Once a file is written (a new name anywhere below out).
                    names = {os.path.relpath(os.path.join(top, n), out)
                             for top, dirs, files in os.walk(out) for n in dirs + files}
                    if names - set(old):
                        c.stop()

                c.on_progress = on_progress
                try:
                    with self.assertRaisesRegex(CorpusError, "stopped"):
                        call(out)
                finally:
                    del c.on_progress
                    c.set_tool(1)
                self.assertEqual({name: head(os.path.join(out, name), 100) for name in os.listdir(out)}, old)
        # Whole runs put every file in place.
        c.set_tool(0)
        self.assertEqual(c.compute_word_list(per_text_folder=os.path.join(self.dir, "lists")), 6)
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "lists"))),
                         ["ALPHA.txt", "LIMA.txt"] + ["t%d.lst" % n for n in range(6)])
        c.set_tool(1)
        self.assertEqual(c.collocates_for_word_list(os.path.join(self.dir, "collocates"), lst), (12, 12))
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "collocates"))),
                         sorted(["t0.lst", "t5.lst"] + [w.upper() + ".txt" for w in words]))

    def test_a_ctrl_c_once_a_save_is_in_place_says_it_was_saved(self):
        # The library calls back after the file is in place: a Ctrl-C then
        # raises KeyboardInterrupt naming the file saved.
        self.compute_many_types()
        out = os.path.join(self.dir, "saved")
        sent = []

        def interrupt(*args):
            if not sent and os.path.exists(out + ".lst"):
                sent.append(args)
                os.kill(os.getpid(), signal.SIGINT)

        self.corpus.on_progress = interrupt
        try:
            with self.assertRaisesRegex(KeyboardInterrupt, "interrupted after saving " + out + ".lst"):
                self.corpus.save_word_list(out)
        finally:
            del self.corpus.on_progress
        self.assertTrue(sent)

    def test_an_excluded_folder_is_a_name_or_a_path_from_the_current_folder(self):
        t = os.path.join(self.dir, "ex")
        for sub in ("a/skip", "b/skip", "a/keep"):
            os.makedirs(os.path.join(t, sub))
            with open(os.path.join(t, sub, "x.txt"), "w") as f:
                f.write(sub)
        cwd = os.getcwd()
        os.chdir(self.dir)
        self.addCleanup(os.chdir, cwd)
        for exclude, left in (("ex/a/skip", ["a/keep", "b/skip"]), (os.path.join(t, "a/skip"), ["a/keep", "b/skip"]),
                              ("skip", ["a/keep"]), ("ex/a/skip;ex/b/skip", ["a/keep"])):
            with self.subTest(exclude=exclude):
                self.corpus.free_texts()
                self.corpus.add_folder("ex", exclude=exclude, recursive=True)
                self.assertEqual(sorted(os.path.relpath(os.path.dirname(n), t) for n in self.corpus.texts()), left)

    def test_a_hit_whose_words_stand_apart_is_cut_as_the_line_shows_it(self):
        for name, text in (("a.txt", "We read the   License today.\n"), ("b.txt", "then a big\n   dog ran off\n")):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        c = self.corpus
        c.set_tool(1)
        self.addCleanup(c.set_tool, 0)
        self.addCleanup(c.free_texts)
        c.add_folder(self.dir)
        self.assertEqual(c.compute_vedivarance("the license/big dog"), 2)
        self.assertEqual(sorted(line[:3] for line in c.vedivarance_lines()),
                         [("We read", "the License", "today."), ("then a", "big dog", "ran off")])

    def test_a_text_at_a_long_path_is_never_saved_over(self):
        deep = self.dir
        for letter in "abcd":
            deep = os.path.join(deep, letter * 60)
        os.makedirs(deep)
        text = os.path.join(deep, "deep.txt")
        with open(text, "w") as f:
            f.write("the text of a user")
        self.assertGreater(len(text), 264)
        c = self.corpus
        c.add_file(text)
        c.compute_word_list()
        for call in (lambda: c.save_word_list(os.path.join(deep, "deep"), fmt="txt"), lambda: c.save_word_list(text)):
            with self.assertRaisesRegex(CorpusError, "chosen text"):
                call()
        self.assertEqual(head(text, 100), b"the text of a user")

    def test_key_words_of_a_word_list_against_a_reference(self):
        lists = []
        for text in write_key_words_fixture(os.path.join(self.dir, "k")):
            self.corpus.free_texts()
            self.corpus.add_file(text)
            self.corpus.compute_word_list()
            lists.append(self.corpus.save_word_list(text[:-4]))
        study, reference = lists
        self.assertEqual(self.corpus.compute_key_words(study, reference), 1)
        rows = list(self.corpus.key_word_rows())
        self.assertEqual([r[:3] for r in rows], [k[:3] for k in KEY_WORDS])
        self.assertAlmostEqual(rows[0][3], KEY_WORDS[0][3], places=2)
        self.assertEqual(self.corpus.key_word_row(1), ("", 0, 0, 0.0))
        self.assertEqual(self.corpus.reference_corpus(), reference)
        kws = self.corpus.save_key_words(os.path.join(self.dir, "out", "k"))
        self.assertEqual(kws, os.path.join(self.dir, "out", "k.kws"))
        self.assertEqual(head(kws, 57)[56], 9)
        txt = self.corpus.save_key_words(kws, "txt")
        self.assertEqual(head(txt, 2), b"\xff\xfe")
        with self.assertRaises(CorpusError):
            self.corpus.compute_key_words(study, study.upper())
        self.assertEqual(self.corpus.key_word_count(), 1)  # kept
        self.assertTrue(self.corpus.free_key_words())
        with self.assertRaises(CorpusError):
            self.corpus.compute_key_words(os.path.join(self.dir, "none.lst"), reference)

    def test_key_words_of_lists_made_with_different_word_settings_warn(self):
        study, reference = write_key_words_fixture(os.path.join(self.dir, "k"))
        self.corpus.add_file(study)
        self.corpus.compute_word_list()
        study_lst = self.corpus.save_word_list(study[:-4])
        cased = os.path.join(self.dir, "cased.ini")
        with open(cased, "w") as f:
            f.write("[WORD LISTS]\ncase sensitive wordlisting=1\n")
        code = ("import sys\nsys.path.insert(0, %r)\nfrom corpusapi import Corpus\nc = Corpus(settings=%r)\nc.add_file(%r)\nc.compute_word_list()\n"
                "print(c.save_word_list(%r))\n" % (MODULE_DIR, cased, reference, reference[:-4] + "-cased"))
        lines, err = run_script(code, 60)
        self.assertEqual(len(lines), 1, err)
        with self.assertWarnsRegex(RuntimeWarning, r"made with different word settings \(case sensitive 0 and 1[;)]"):
            self.corpus.compute_key_words(study_lst, lines[0])
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            import shutil
            same = shutil.copy(study_lst, os.path.join(self.dir, "same.lst"))
            self.assertEqual(self.corpus.compute_key_words(study_lst, same), 0)

    def test_vedivarance_lines_and_hits_summary(self):
        c = self.corpus
        self.addCleanup(c.set_tool, 0)
        c.set_tool(1)
        self.addCleanup(c.free_texts)
        c.add_folder(write_fixture(os.path.join(self.dir, "t")))
        self.assertEqual(c.compute_vedivarance("cat"), 2)
        lines = sorted(c.vedivarance_lines())
        self.assertEqual(lines, [("The", "cat", "saw the CAT.", 1), ("The cat saw the", "CAT", ".", 1)])
        self.assertEqual(c.vedivarance_line(2), ("", "", "", 0))
        summary = os.path.join(self.dir, "hits.txt")
        self.assertEqual(c.vedivarance_hits(summary), 2)
        self.assertEqual(head(summary, 2), b"\xff\xfe")
        with open(summary, encoding="utf-16") as f:
            self.assertIn("(1) cat\t2\t(1) ", f.read())
        c.clear_search_words()
        with self.assertRaises(CorpusError):
            c.add_search_words(" / ")
        with self.assertRaises(ValueError):
            c.add_search_words("x", "nonsense")
        self.assertEqual(c.compute_vedivarance("fox"), 0)
        self.assertEqual(c.vedivarance_hits(os.path.join(self.dir, "none.txt")), 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "none.txt")))
        self.assertTrue(c.free_vedivarance())
        self.assertEqual(c.vedivarance_line(0), ("", "", "", 0))

    def test_stop_from_on_progress_raises_and_keeps_nothing(self):
        for i, w in enumerate(("alpha", "bravo", "charlie", "delta", "echo")):
            with open(os.path.join(self.dir, "%d.txt" % i), "w") as f:
                f.write(w)
            self.corpus.add_file(os.path.join(self.dir, "%d.txt" % i))
        self.assertEqual(self.corpus.compute_word_list(), 5)
        calls = []

        def on_progress(done, total, percent, message):
            calls.append(done)
            if done >= 1:
                self.corpus.stop()

        self.corpus.on_progress = on_progress
        try:
            with self.assertRaisesRegex(CorpusError, "stopped"):
                self.corpus.compute_word_list()
        finally:
            del self.corpus.on_progress
        self.assertTrue(calls)
        self.assertEqual(self.corpus.word_list_row(0), ("", 0, 0))  # no partial list, nor the old one
        self.assertEqual(self.corpus.compute_word_list(), 5)  # the next run is whole

    def test_keyboard_interrupt_in_a_callback_stops_and_is_raised_after(self):
        self.corpus.add_folder(write_fixture(os.path.join(self.dir, "t")))

        def on_progress(done, total, percent, message):
            raise KeyboardInterrupt

        self.corpus.on_progress = on_progress
        try:
            with self.assertRaises(KeyboardInterrupt):
                self.corpus.compute_word_list()
        finally:
            del self.corpus.on_progress
        self.assertEqual(self.corpus.word_list_row(0), ("", 0, 0))
        self.assertEqual(self.corpus.compute_word_list(), 4)  # the next run is whole

    def test_ctrl_c_stops_a_computation_and_keeps_nothing(self):
        # A corpus that takes some seconds to count, in a process of its own.
        folder = os.path.join(self.dir, "big")
        os.makedirs(folder)
        line = " ".join("w%d" % i for i in range(2000)) + ".\n"
        for i in range(40):
            with open(os.path.join(folder, "%d.txt" % i), "w") as f:
                f.write(line * 150)
        # The child interrupts itself at its first progress report, so that the
        # signal lands inside the computation however fast this machine counts.
        code = """if 1:
            import os, signal, sys, time
            sys.path.insert(0, %r)
            from corpusapi import Corpus
            c = Corpus()
            c.add_folder(%r)
            sent = []
            def interrupt(*args):
                if not sent:
                    sent.append(args)
                    os.kill(os.getpid(), signal.SIGINT)
            c.on_progress = interrupt
            try:
                c.compute_word_list()
                print("finished")
            except KeyboardInterrupt:
                print("interrupted", c.word_list_row(0))
        """ % (MODULE_DIR, folder)
        lines, err = run_script(code, 60)
        self.assertEqual(lines, ["interrupted ('', 0, 0)"], err)
        self.assertNotIn("Exception ignored", err)

    def compute_many_types(self):
        # 200,000 types: the workbook's rows take long enough to call back.
        folder = os.path.join(self.dir, "types")
        os.makedirs(folder)
        with open(os.path.join(folder, "t.txt"), "w") as f:
            f.write(" ".join("w" + "".join(chr(97 + (i // 26 ** k) % 26) for k in range(4)) for i in range(200000)))
        self.corpus.add_folder(folder)
        self.assertEqual(self.corpus.compute_word_list(), 200000)

    def test_ctrl_c_during_a_save_stops_it_and_keeps_no_file(self):
        self.compute_many_types()
        out = os.path.join(self.dir, "types_list")
        sent = []

        def interrupt(*args):
            if not sent:
                sent.append(args)
                os.kill(os.getpid(), signal.SIGINT)

        self.corpus.on_progress = interrupt
        try:
            with self.assertRaises(KeyboardInterrupt):
                self.corpus.save_word_list(out, "xlsx")
        finally:
            del self.corpus.on_progress
        self.assertTrue(sent)
        self.assertFalse(os.path.exists(out + ".xlsx"))
        self.assertEqual(self.corpus.save_word_list(out, "txt"), out + ".txt")  # the next save is made

    def test_a_stopped_save_ends_that_save_only(self):
        # A stop during a save (here from on_progress) ends that save; its
        # name's lock goes with it, and later saves of any name are made.
        self.compute_many_types()
        for save, fmt in ((self.corpus.save_word_list, "xlsx"), (self.corpus.save_word_list, "lst")):
            with self.subTest(fmt=fmt):
                out = os.path.join(self.dir, "stopped_" + fmt)
                self.corpus.on_progress = lambda *args: self.corpus.stop()
                try:
                    with self.assertRaisesRegex(CorpusError, "stopped"):
                        save(out, fmt)
                finally:
                    del self.corpus.on_progress
                self.assertFalse(os.path.exists(os.path.join(self.dir, ".stopped_%s.lock" % fmt)))
                other = os.path.join(self.dir, "other_" + fmt)
                self.assertEqual(save(other, "txt"), other + ".txt")
                self.assertEqual(save(out, fmt), out + "." + fmt)
                self.corpus.free_word_list()
                self.assertEqual(self.corpus.compute_word_list(), 200000)

    def test_ctrl_c_during_a_hits_summary_keeps_the_old_summary(self):
        folder = os.path.join(self.dir, "many")
        os.makedirs(folder)
        for i in range(30):
            with open(os.path.join(folder, "%d.txt" % i), "w") as f:
                f.write("the cat sat on the mat. " * 4000)
        c = self.corpus
        self.addCleanup(c.set_tool, 0)
        c.set_tool(1)
        self.addCleanup(c.free_texts)
        c.add_folder(folder)
        c.add_search_words("the")
        summary = os.path.join(self.dir, "hits.txt")
        with open(summary, "wb") as f:
            f.write(b"old")
        calls, sent = [], []

        # Interrupted half way, when some texts have been counted.
        def interrupt(*args):
            calls.append(args)
            if len(calls) >= 15 and not sent:
                sent.append(args)
                os.kill(os.getpid(), signal.SIGINT)

        c.on_progress = interrupt
        try:
            with self.assertRaises(KeyboardInterrupt):
                c.vedivarance_hits(summary)
        finally:
            del c.on_progress
        self.assertTrue(sent)
        with open(summary, "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(c.vedivarance_hits(summary), 30 * 4000 * 2)  # a whole run replaces it
        self.assertEqual(head(summary, 2), b"\xff\xfe")

    def test_ctrl_c_while_lines_are_read_is_raised(self):
        # Enough lines of THE that most are kept short and read back from
        # the text, in windows, as they are asked for.
        text = os.path.join(self.dir, "many.txt")
        with open(text, "w") as f:
            f.write("It was the best of times, it was the worst of times; the end.\n" * 90000)
        # Ctrl-C half way through reading every line (sent at a row the
        # script knows) is raised there, and the lines read after it are whole.
        code = """if 1:
            import os, signal, sys
            sys.path.insert(0, %r)
            from corpusapi import Corpus
            c = Corpus()
            c.set_tool(1)
            c.add_file(%r)
            n = c.compute_vedivarance("the")
            first = [c.vedivarance_line(i) for i in range(0, n, 997)]
            c.on_progress = lambda *a: None
            read = 0
            try:
                for i in range(0, n, 7):
                    if i >= n // 2 and not read:
                        read = i
                        os.kill(os.getpid(), signal.SIGINT)
                    c.vedivarance_line(i)
                print("finished")
            except KeyboardInterrupt:
                print("interrupted")
            print([c.vedivarance_line(i) for i in range(0, n, 997)] == first)
        """ % (MODULE_DIR, text)
        lines, err = run_script(code, 90)
        self.assertEqual(lines, ["interrupted", "True"], err)
        self.assertNotIn("Exception ignored", err)

    def test_a_new_corpus_starts_clean(self):
        self.corpus.add_folder(write_fixture(os.path.join(self.dir, "t")))
        self.assertEqual(self.corpus.compute_word_list(), 4)
        self.corpus.set_tool(1)
        self.corpus.add_folder(os.path.join(self.dir, "t"))
        self.corpus.compute_vedivarance("cat")
        fresh = Corpus()
        type(self).corpus = fresh  # the tests after this one use it
        self.assertEqual((fresh.word_list_row(0), fresh.texts(), fresh.vedivarance_line(0)),
                         (("", 0, 0), [], ("", "", "", 0)))
        fresh.set_tool(1)
        self.assertEqual(fresh.texts(), [])
        fresh.set_tool(0)

    def test_choosing_no_texts_raises_the_library_reason(self):
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        for call, arg, reason in ((self.corpus.add_folder, os.path.join(self.dir, "missing"), "no such folder"),
                                  (self.corpus.add_folder, empty, ""),
                                  (self.corpus.add_file, os.path.join(self.dir, "missing.txt"), "missing.txt")):
            with self.assertRaises(CorpusError) as e:
                call(arg)
            self.assertIn(reason, str(e.exception))
            self.assertNotIn("no texts chosen", str(e.exception))

    def test_example_runs_on_the_samples(self):
        samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "corpus")
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "wordlist.py")
        import subprocess
        r = subprocess.run([sys.executable, example, samples, os.path.join(self.dir, "w")],
                           capture_output=True, text=True)
        rows = [l for l in r.stdout.splitlines() if l.count("\t") == 2]
        self.assertGreaterEqual(len(rows), 20, r.stdout + r.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "w.lst")))

    def test_a_replaced_corpus_raises_why(self):
        old = self.corpus
        old.add_folder(write_fixture(os.path.join(self.dir, "t")))
        old.compute_word_list()
        rows = old.word_list_rows()
        new = Corpus()
        type(self).corpus = new  # the tests after this one use it
        for call in (old.texts, old.word_list_count, old.settings_file, lambda: next(rows),
                     lambda: old.add_folder(self.dir), lambda: old.set_tool(0), old.stop):
            with self.assertRaisesRegex(CorpusError, "replaced by a newer one"):
                call()
        self.assertEqual(new.texts(), [])

    def test_names_without_a_file_and_other_tools_are_refused_at_once(self):
        c = self.corpus
        c.add_folder(write_fixture(os.path.join(self.dir, "t")))
        c.compute_word_list()
        out = os.path.join(self.dir, "out")
        os.makedirs(out)
        cwd = os.getcwd()
        os.chdir(out)
        self.addCleanup(os.chdir, cwd)
        os.makedirs(os.path.join(out, "sub"))
        for call in (lambda: c.save_word_list(""), lambda: c.save_word_list("sub/"), lambda: c.save_word_list("."),
                     lambda: c.save_word_list("sub/..", "txt"), lambda: c.vedivarance_hits(""),
                     lambda: c.save_word_list("sub"), lambda: c.compute_index(out),
                     lambda: c.save_word_list("/dev/stdout"), lambda: c.compute_index("/dev/stdout"),
                     lambda: c.write_settings(""), lambda: c.set_tool(7), lambda: c.set_tool(18),
                     lambda: c.set_tool(-1), lambda: c.set_tool(True)):
            with self.assertRaises(CorpusError):
                call()
        self.assertEqual(sorted(os.listdir(self.dir)), ["out", "t"])  # no "out.lst" beside out/
        self.assertEqual(os.listdir(out), ["sub"])
        self.assertFalse(os.path.lexists("/dev/stdout.lst"))
        self.assertEqual(len(c.texts()), 2)  # still the word lists' texts

    def test_a_chosen_text_is_never_written_nor_a_written_file_taken(self):
        c = self.corpus
        t = write_fixture(os.path.join(self.dir, "t"))
        a = os.path.join(t, "a.txt")
        os.symlink(a, os.path.join(self.dir, "link.lst"))
        os.link(a, os.path.join(self.dir, "hard.txt"))
        c.add_folder(t)
        c.compute_word_list()
        for call in (lambda: c.save_word_list(a), lambda: c.save_word_list(os.path.join(t, "a"), "txt"),
                     lambda: c.save_word_list(os.path.join(t, "a.lst"), "txt"),
                     lambda: c.save_word_list(os.path.join(self.dir, "link")),
                     lambda: c.save_word_list(os.path.join(self.dir, "hard.xml"), "txt"),
                     lambda: c.write_settings(a), lambda: c.vedivarance_hits(os.path.join(self.dir, "hard.txt"))):
            with self.assertRaisesRegex(CorpusError, "chosen text .*a.txt"):
                call()
        self.assertEqual(head(a, 100), b"The cat saw the CAT.")
        # A list saved among the texts is not taken as a text.
        written = c.save_word_list(os.path.join(t, "list"), "txt")
        c.free_texts()
        c.add_folder(t)
        self.assertEqual(c.texts(), [a, os.path.join(t, "b.txt")])
        with self.assertRaisesRegex(CorpusError, "written by this process"):
            c.add_file(written)
        c.compute_word_list(per_text_folder=t)  # a.lst and b.lst beside the texts
        c.free_texts()
        c.add_folder(t, masks="*.txt;*.lst")
        self.assertEqual(c.texts(), [a, os.path.join(t, "b.txt")])
        # Nor by the lists made per text, nor by an index.
        notes = os.path.join(t, "notes.lst")
        with open(notes, "w") as f:
            f.write("a text of the user's")
        os.symlink(a, os.path.join(t, "ix.tokens"))
        for text, call in ((notes, lambda: c.compute_word_list(per_text_folder=t)),
                           (a, lambda: c.compute_index(os.path.join(t, "ix")))):
            c.free_texts()
            c.add_file(text)
            with self.assertRaisesRegex(CorpusError, os.path.basename(text)):
                call()
        self.assertEqual(head(notes, 100), b"a text of the user's")
        self.assertTrue(os.path.islink(os.path.join(t, "ix.tokens")))
        # The vedivarances' texts count too.
        c.free_texts()
        c.set_tool(1)
        self.addCleanup(c.set_tool, 0)
        self.addCleanup(c.free_texts)
        c.add_file(a)
        with self.assertRaisesRegex(CorpusError, "chosen text"):
            c.vedivarance_hits(a)

    def test_names_in_a_folder_that_are_no_texts_are_warned_of(self):
        t = write_fixture(os.path.join(self.dir, "t"))
        os.mkfifo(os.path.join(t, "fifo.txt"))
        os.symlink(os.path.join(self.dir, "gone.txt"), os.path.join(t, "gone.txt"))
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            self.corpus.add_folder(t)
        self.assertEqual(sorted(str(w.message) for w in caught),
                         [os.path.join(t, "fifo.txt") + ": not a regular file; left out",
                          os.path.join(t, "gone.txt") + ": a symbolic link that leads nowhere; left out"])
        self.assertEqual(self.corpus.texts(), [os.path.join(t, "a.txt"), os.path.join(t, "b.txt")])

    def test_a_list_that_is_no_regular_file_is_refused_before_it_is_read(self):
        # A FIFO once blocked the module for good; run in a process of its own.
        fifo = os.path.join(self.dir, "fifo.lst")
        os.mkfifo(fifo)
        code = """if 1:
            import sys
            sys.path.insert(0, %r)
            from corpusapi import Corpus, CorpusError
            c = Corpus()
            for study, reference in ((%r, %r), (%r, %r), (%r, %r)):
                try:
                    c.compute_key_words(study, reference)
                except CorpusError as e:
                    print(e)
        """ % (MODULE_DIR, fifo, fifo, self.dir + "/none.lst", fifo, self.dir, fifo)
        lines, err = run_script(code, 30)
        self.assertEqual(lines, [fifo + ": not a regular file", self.dir + "/none.lst: no such file or directory",
                                 self.dir + ": a folder, not a word list"], err)

    def test_collocate_rows_name_their_search_word(self):
        c = self.corpus
        self.addCleanup(c.set_tool, 0)
        c.set_tool(1)
        self.addCleanup(c.free_texts)
        self.addCleanup(c.clear_search_words)
        name = os.path.join(self.dir, "c.txt")
        with open(name, "w") as f:
            f.write("the black cat sat on the old mat with the cat. " * 20)
        c.add_file(name)
        self.assertEqual(c.compute_vedivarance("cat/mat"), 60)
        rows = [c.collocate_row(r) for r in range(c.collocate_count())]
        the = sorted((sw, total) for sw, word, total, *_ in rows if word == "THE")
        self.assertEqual([sw for sw, _ in the], ["cat", "mat"])
        self.assertEqual(c.collocate_row(len(rows)), ("", "", 0, 0, 0, []))
        # Several calls add to the numbering; a new list starts it again.
        c.clear_search_words()
        c.add_search_words("old")
        c.add_search_words(' "on the"/cat ')
        self.assertEqual(c.compute_vedivarance(), 80)
        self.assertEqual({row[0] for row in (c.collocate_row(r) for r in range(c.collocate_count()))},
                         {"old", '"on the"', "cat"})

    def test_a_finished_job_ends_its_progress_at_the_total(self):
        for i, w in enumerate(("alpha", "bravo", "charlie", "delta", "echo")):
            with open(os.path.join(self.dir, "%d.txt" % i), "w") as f:
                f.write(w)
        self.corpus.add_folder(self.dir)
        calls = []
        self.corpus.on_progress = lambda *args: calls.append(args)
        try:
            for job in (self.corpus.compute_word_list, lambda: self.corpus.save_word_list(self.dir + "/w", "xlsx"),
                        lambda: self.corpus.compute_index(self.dir + "/ix")):
                calls.clear()
                job()
                done, total, percent, _ = calls[-1]
                self.assertEqual((done, percent), (total, 100), calls[-3:])
        finally:
            del self.corpus.on_progress

    def test_a_text_that_cannot_be_read(self):
        t = write_fixture(os.path.join(self.dir, "t"))
        locked = os.path.join(t, "c.txt")
        with open(locked, "w") as f:
            f.write("locked away")
        os.chmod(locked, 0)
        os.chmod(self.dir, 0o755)
        with self.assertWarnsRegex(RuntimeWarning, "c.txt: permission denied; left out"):
            as_nobody(lambda: self.corpus.add_folder(t))
        self.assertEqual(self.corpus.texts(), [os.path.join(t, "a.txt"), os.path.join(t, "b.txt")])
        with self.assertRaisesRegex(CorpusError, "c.txt: permission denied"):
            as_nobody(lambda: self.corpus.add_file(locked))
        self.assertEqual(self.corpus.compute_word_list(), 4)

    def test_a_long_settings_value_is_read_in_little_memory(self):
        # A refused value of 15 MB once took 520 MB in the module (copied a
        # unit at a time); the command needs 160 MB.
        ini = os.path.join(self.dir, "big.ini")
        with open(ini, "w") as f:
            f.write("[TAGS]\ntag search span=" + "x" * 15000000 + "\n")
        code = """if 1:
            import resource, sys, time, warnings
            sys.path.insert(0, %r)
            from corpusapi import Corpus
            start = time.monotonic()
            with warnings.catch_warnings(record=True) as w:
                warnings.simplefilter("always")
                c = Corpus(settings=%r)
            print(time.monotonic() - start, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024)
            print([len(str(x.message)) for x in w])
            print(c.settings_warnings()[0][len(%r):])
        """ % (MODULE_DIR, ini, ini)
        lines, err = run_script(code, 120)
        _, megabytes = lines[0].split()
        self.assertLess(int(megabytes), 300)
        # The warning quotes the start of the value and says how long it is.
        lengths = eval(lines[1])
        self.assertEqual(len(lengths), 1)
        self.assertLess(lengths[0], len(ini) + 300)
        self.assertEqual(lines[2], ": [TAGS] tag search span=" + "x" * 60 +
                         "... (15000000 characters): not a whole number; the default 200 is used")

    def test_lines_are_read_whole(self):
        # Lines whose text holds units with a zero byte (U+0100, U+4E00) and
        # a surrogate pair, around the hit.
        c = self.corpus
        self.addCleanup(c.set_tool, 0)
        c.set_tool(1)
        self.addCleanup(c.free_texts)
        name = os.path.join(self.dir, "wide.txt")
        with open(name, "w", encoding="utf-8") as f:
            f.write("A\u0100 \u4e00 cat \U0001d11e\u0100 end")
        c.add_file(name)
        self.assertEqual(c.compute_vedivarance("cat"), 1)
        self.assertEqual(list(c.vedivarance_lines()), [("A\u0100 \u4e00", "cat", "\U0001d11e\u0100 end", 1)])
        self.assertEqual(c.texts(), [name])
        self.assertEqual(corpusapi._from_units(corpusapi._utf16("x\u0100\U0001d11e" * 3000)),
                         "x\u0100\U0001d11e" * 3000)


    def test_lines_of_every_length_read_as_the_whole_record_holds_them(self):
        # Lines long and short in one pass (the reader copies about as much
        # as the last lines took), wide units, a surrogate pair left of the
        # hit: each line is what the whole record holds.
        c = self.corpus
        self.addCleanup(c.set_tool, 0)
        c.set_tool(1)
        self.addCleanup(c.free_texts)
        filler = " ".join("w%d" % i for i in range(400))
        texts = {"long.txt": "cat " + filler + " cat " + filler + " \u00e9t\u00e9 cat",
                 "wide.txt": "\U0001d11e\u0100 cat \u4e00 end",
                 "tiny.txt": "a cat"}
        for name, text in texts.items():
            with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                f.write(text)
        c.add_folder(self.dir)
        n = c.compute_vedivarance("cat")
        self.assertEqual(n, 5)
        api, rec = c._api, corpusapi.HitlinerEntry()
        expected, lengths = [], []
        for row in range(n):
            api.VedivaranceLine(ctypes.byref(rec), row)
            units = corpusapi._terminated(bytes(rec.conc_line))
            lengths.append(len(units) // 2)
            mid = rec.midpoint * 2
            end = mid + rec.hit_characters * 2
            expected.append((units[:mid].decode("utf-16-le").strip(), units[mid:end].decode("utf-16-le"),
                             units[end:].decode("utf-16-le").strip(), rec.filename_num_original))
        self.assertLess(min(lengths), 20)
        self.assertGreater(max(lengths), 1000)
        lines = list(c.vedivarance_lines())
        self.assertEqual(lines, expected)
        self.assertEqual([c.vedivarance_line(row) for row in range(n)], expected)
        self.assertIn(("\U0001d11e\u0100", "cat", "\u4e00 end", 3), lines)  # texts in name order
        self.assertEqual({line[1] for line in lines}, {"cat"})
        # Read again backwards: a short line after the long ones.
        read = corpusapi._LineReader(api).line
        self.assertEqual([read(row) for row in reversed(range(n))], expected[::-1])

class ProcessTest(unittest.TestCase):
    """The module as a process meets it: finding and loading the libraries,
    signals, what a run leaves behind."""

    LIBDIR = os.environ.get("CORPUSAPI_LIBDIR", "")

    def setUp(self):
        if not self.LIBDIR:
            self.skipTest("CORPUSAPI_LIBDIR names no build's libraries")
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.addCleanup(self.tmp.cleanup)
        self.env = dict(os.environ)
        for name in ("CORPUSAPI_LIBDIR", "PYTHONPATH", "SETSTORE_SHM_SUFFIX"):
            self.env.pop(name, None)

    def module_copy(self, folder):
        import shutil
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(MODULE_DIR, "corpusapi.py"), folder)
        return folder

    def test_the_libraries_are_found_or_the_reason_is_given(self):
        import shutil
        lib = os.path.abspath(self.LIBDIR)
        # A build tree (build/python beside build/lib), the source folder
        # python/ beside build/, an installation (<prefix>/lib/python3/dist-packages).
        layouts = []
        for module, libs in (("b/python", "b/lib"), ("src/python", "src/build/lib"),
                             ("p/lib/python3/dist-packages", None)):
            folder = self.module_copy(os.path.join(self.dir, module))
            if libs:
                os.makedirs(os.path.dirname(os.path.join(self.dir, libs)), exist_ok=True)
                os.symlink(lib, os.path.join(self.dir, libs))
            else:
                for name in os.listdir(lib):
                    os.symlink(os.path.join(lib, name), os.path.join(self.dir, "p/lib", name))
            layouts.append((folder, None, "loaded"))
        # Libraries that are there but cannot be loaded, and a wrong folder.
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        open(os.path.join(empty, "libCorpusapi.so"), "w").close()
        lonely = os.path.join(self.dir, "lonely")
        os.makedirs(lonely)
        shutil.copy(os.path.join(lib, "libCorpusapi.so"), lonely)
        layouts += [(MODULE_DIR, empty, empty + "/libCorpusapi.so: .*file too short"),
                    (MODULE_DIR, lonely, lonely + "/libCorpusapi.so: .*libSetstore7.so: cannot open shared object"),
                    (MODULE_DIR, os.path.join(self.dir, "none"),
                     "no such file in " + os.path.join(self.dir, "none"))]
        for folder, libdir, expected in layouts:
            env = dict(self.env)
            if libdir:
                env["CORPUSAPI_LIBDIR"] = libdir
            code = """if 1:
                import sys
                sys.path.insert(0, %r)
                from corpusapi import Corpus, CorpusError
                try:
                    Corpus()
                    print("loaded")
                except CorpusError as e:
                    print(e)
            """ % folder
            lines, err = run_script(code, 60, env=env)
            self.assertRegex("\n".join(lines), "^cannot load .*" + expected if libdir else "^loaded$", err)

    def test_a_killed_run_leaves_nothing_for_long(self):
        import glob
        # Each process keeps its chosen texts in the temporary folder under
        # TMPDIR; a killed one leaves its settings block in /dev/shm. The
        # libraries are this build's, wherever its folder is.
        self.env["TMPDIR"] = self.dir
        self.env["CORPUSAPI_LIBDIR"] = self.LIBDIR
        texts = write_fixture(os.path.join(self.dir, "t"))
        code = """if 1:
            import os, signal, sys
            sys.path.insert(0, %r)
            from corpusapi import Corpus
            c = Corpus()
            c.add_folder(%r)
            c.compute_word_list()
            c.set_tool(1)
            c.add_folder(%r)
            c.compute_vedivarance("cat")
            print(os.getpid(), flush=True)
            if sys.argv[1:] == ["kill"]:
                os.kill(os.getpid(), signal.SIGKILL)
        """ % (MODULE_DIR, texts, texts)
        import subprocess
        # Killed and not yet reaped: the next process, started at once,
        # removes what it left.
        killed = subprocess.Popen([sys.executable, "-c", code, "kill"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, env=self.env)
        self.addCleanup(killed.wait)
        self.addCleanup(killed.stdout.close)
        pid = killed.stdout.readline().strip()
        block = glob.glob("/dev/shm/*.%dpy.%s" % (os.getuid(), pid))
        self.assertTrue(block)
        self.assertTrue(glob.glob(os.path.join(self.dir, "*", "*.chosen_texts")))
        lines, err = run_script(code, 60, env=self.env)
        self.assertTrue(lines, err)
        self.assertEqual([name for name in block if os.path.exists(name)], [])
        self.assertEqual(glob.glob(os.path.join(self.dir, "*", "*.chosen_texts")), [])

    def test_an_ignored_sigint_stays_ignored(self):
        # A background job of a shell starts with SIGINT ignored.
        texts = write_fixture(os.path.join(self.dir, "t"))
        code = """if 1:
            import os, signal, sys
            sys.path.insert(0, %r)
            from corpusapi import Corpus
            c = Corpus()
            c.add_folder(%r)
            c.on_progress = lambda *a: os.kill(os.getpid(), signal.SIGINT)
            print(c.compute_word_list(), c.save_word_list(%r, "txt"))
        """ % (MODULE_DIR, texts, os.path.join(self.dir, "w"))
        lines, err = run_script(code, 60, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        self.assertEqual(lines, ["4 " + os.path.join(self.dir, "w.txt")], err)


if __name__ == "__main__":
    unittest.main()
