"""The corpus command end to end (run by subprocess on the fixture)."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

from fixture import KEY_WORDS, ROWS, head, write_fixture, write_key_words_fixture

CORPUS = os.environ.get("CORPUS_BIN", "corpus")


def wait_until_sigint_is_caught(pid, seconds=30.0):
    """Waits until the process has its Ctrl-C handler, however slow its start."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("SigCgt:") and int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)):
                        return
        except OSError:
            return
        time.sleep(0.01)


def run(*args, **kw):
    env = dict(os.environ)
    env["SETSTORE_SHM_SUFFIX"] = "clitest.%d.%d" % (os.getpid(), time.monotonic_ns())
    return subprocess.run([CORPUS] + list(args), capture_output=True, text=True, env=env, **kw)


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

    def test_vedivarance(self):
        summary = os.path.join(self.out, "hits.txt")
        r = run("vedivarance", "-w", "cat", "-o", summary, self.texts)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], summary)
        self.assertEqual(sorted(lines[1:]), ["The\tcat\tsaw the CAT.", "The cat saw the\tCAT\t."])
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
        lines = r.stdout.splitlines()
        self.assertEqual(lines[:5], [v + ext for ext in (".cnc", ".txt", ".xml", ".xlsx", ".rtf")])
        self.assertEqual(len(lines), 7)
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
        self.assertEqual(r.stdout.strip(), i)
        self.assertTrue(os.path.isfile(i + ".tokens"))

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
        self.assertEqual(r.returncode, 1)
        self.assertIn("no texts", r.stderr)
        blocker = os.path.join(self.dir, "blocker")
        open(blocker, "w").close()
        r = run("wordlist", "-o", os.path.join(blocker, "x"), self.texts)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("corpus: save: "), r.stderr)
        self.assertGreater(len(r.stderr.strip()), len("corpus: save:"))
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("corpus wordlist", r.stdout)

    def test_interrupt_saves_nothing(self):
        big = os.path.join(self.dir, "big")
        os.makedirs(big)
        words = " ".join("w%sx" % chr(97 + i % 26) * (1 + i % 5) for i in range(2000)) + "\n"
        for n in range(10):
            with open(os.path.join(big, "t%d.txt" % n), "w") as f:
                f.write(words * (5 * 1024 * 1024 // len(words)))
        x = os.path.join(self.out, "x")
        env = dict(os.environ, SETSTORE_SHM_SUFFIX="cliint%d" % os.getpid())
        p = subprocess.Popen([CORPUS, "wordlist", "-q", "-o", x, big], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
        wait_until_sigint_is_caught(p.pid)
        time.sleep(0.3)
        if p.poll() is not None:
            self.skipTest("the run ended before the interrupt")
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=60)
        if p.returncode == 0:
            self.skipTest("the run ended before the interrupt")
        self.assertEqual(p.returncode, 130, err)
        self.assertIn("interrupted", err)
        self.assertFalse(os.path.exists(x + ".lst"))


if __name__ == "__main__":
    unittest.main()
