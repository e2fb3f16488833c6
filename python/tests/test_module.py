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


def run_script(code, timeout):
    """Runs `code` in a Python of its own, with a settings block of its own;
    returns (the lines it printed, what it wrote to stderr)."""
    import subprocess
    env = dict(os.environ)
    env.pop("SETSTORE_SHM_SUFFIX", None)
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=timeout)
    return p.stdout.splitlines(), p.stderr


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

    def test_ctrl_c_stops_a_computation_within_a_second(self):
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
                    sent.append(time.monotonic())
                    os.kill(os.getpid(), signal.SIGINT)
            c.on_progress = interrupt
            try:
                c.compute_word_list()
                print("finished")
            except KeyboardInterrupt:
                print("interrupted", c.word_list_row(0))
            print(time.monotonic() - sent[0] if sent else -1)
        """ % (MODULE_DIR, folder)
        lines, err = run_script(code, 60)
        self.assertEqual(lines[:1], ["interrupted ('', 0, 0)"], err)
        self.assertNotIn("Exception ignored", err)
        self.assertLess(float(lines[1]), 1.0)

    def test_ctrl_c_during_a_save_stops_it_and_keeps_no_file(self):
        # 200,000 types: the workbook's rows take long enough to call back.
        folder = os.path.join(self.dir, "types")
        os.makedirs(folder)
        with open(os.path.join(folder, "t.txt"), "w") as f:
            f.write(" ".join("w" + "".join(chr(97 + (i // 26 ** k) % 26) for k in range(4)) for i in range(200000)))
        self.corpus.add_folder(folder)
        self.assertEqual(self.corpus.compute_word_list(), 200000)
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

    def test_ctrl_c_while_lines_are_read_is_raised(self):
        # Enough lines of THE that most are kept short and read back from
        # the text, in windows, as they are asked for.
        text = os.path.join(self.dir, "many.txt")
        with open(text, "w") as f:
            f.write("It was the best of times, it was the worst of times; the end.\n" * 90000)
        # A host that draws its progress (the time is spent in its callback,
        # where a Ctrl-C was once lost), then Ctrl-C while it reads lines.
        code = """if 1:
            import os, signal, sys, threading, time
            sys.path.insert(0, %r)
            from corpusapi import Corpus
            c = Corpus()
            c.set_tool(1)
            c.add_file(%r)
            n = c.compute_vedivarance("the")
            first = [c.vedivarance_line(i) for i in range(0, n, 997)]
            c.on_progress = lambda *a: time.sleep(0.005)
            threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
            start = time.monotonic()
            try:
                while time.monotonic() - start < 20:
                    for i in range(0, n, 7):
                        c.vedivarance_line(i)
                print("finished")
            except KeyboardInterrupt:
                print("interrupted")
            print(time.monotonic() - start)
            print([c.vedivarance_line(i) for i in range(0, n, 997)] == first)
        """ % (MODULE_DIR, text)
        lines, err = run_script(code, 90)
        self.assertEqual(lines[:1], ["interrupted"], err)
        self.assertNotIn("Exception ignored", err)
        self.assertLess(float(lines[1]), 10.0)  # at once, not after the 20 s of reading
        self.assertEqual(lines[2], "True")  # the lines read after it are whole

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


if __name__ == "__main__":
    unittest.main()
