"""Every command that README.md shows runs and prints what the README shows
under it, so its figures cannot drift from the build: the lines of its
indented blocks that start with "$ " (compared with the lines under them),
"build/bin/corpus" or "PYTHONPATH=" (they must succeed), and the Python
example. They run in README order in one folder that holds samples/,
python/ and a build/ made of this build's bin/, lib/ and python/, with no
settings file and no CORPUSAPI_LIBDIR."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.environ.get("QS_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CORPUS = os.environ.get("CORPUS_BIN", "")
MODULE_DIR = os.environ.get("CORPUSAPI_MODULE_DIR", "")
LIB_DIR = os.environ.get("QS_LIB_DIR", "")
GPL = "/usr/share/common-licenses/GPL-3"
# The README shows the settings file of root.
SHOWN_HOME = "/root"


def readme():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return f.read()


def code_blocks(text):
    """The indented blocks of a Markdown text, each a list of lines without
    the indent (no trailing blank lines)."""
    blocks, block = [], None
    for line in text.splitlines():
        if line.startswith("    "):
            if block is None:
                block = []
                blocks.append(block)
            block.append(line[4:])
        elif not line.strip() and block is not None:
            block.append("")
        else:
            block = None
    for b in blocks:
        while b and not b[-1]:
            b.pop()
    return blocks


def commands(text):
    """(command, the shown output lines, or None when none is shown) in
    order; the Python example as ("python3", its code)."""
    out = []
    for block in code_blocks(text):
        if block[0].startswith("from corpusapi"):
            out.append(("python3", "\n".join(block)))
            continue
        for i, line in enumerate(block):
            if line.startswith("$ "):
                shown = []
                for following in block[i + 1:]:
                    if following.startswith("$ "):
                        break
                    shown.append(following)
                out.append((line[2:], shown))
            elif line.startswith(("build/bin/corpus", "PYTHONPATH=")):
                out.append((line, None))
    return out


class ReadmeTest(unittest.TestCase):
    def setUp(self):
        if not (CORPUS and MODULE_DIR and LIB_DIR):
            self.skipTest("CORPUS_BIN, CORPUSAPI_MODULE_DIR and QS_LIB_DIR name no build")
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        build = os.path.join(self.dir, "build")
        os.makedirs(build)
        for name, target in (("bin", os.path.dirname(os.path.abspath(CORPUS))), ("lib", LIB_DIR),
                             ("python", MODULE_DIR)):
            os.symlink(os.path.abspath(target), os.path.join(build, name))
        for name in ("samples", "python"):
            os.symlink(os.path.abspath(os.path.join(SOURCE, name)), os.path.join(self.dir, name))
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.env = dict(os.environ)
        for name in ("CORPUSAPI_LIBDIR", "PYTHONPATH", "SETSTORE_SHM_SUFFIX", "XDG_DOCUMENTS_DIR",
                     "XDG_CONFIG_HOME", "CORPUS_THREADS"):
            self.env.pop(name, None)
        self.env["HOME"] = self.home
        self.env["TMPDIR"] = self.dir
        self.env["PATH"] = os.path.join(build, "bin") + os.pathsep + self.env.get("PATH", "")

    def run_command(self, command, code=None):
        """Runs a shell command, or with `code` the Python example as the
        README says (PYTHONPATH=build/python)."""
        if code is not None:
            return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=self.dir,
                                  env=dict(self.env, PYTHONPATH="build/python"))
        return subprocess.run(["bash", "-o", "pipefail", "-c", command], capture_output=True, text=True,
                              cwd=self.dir, env=self.env)

    def test_every_command_prints_what_is_shown(self):
        shown_commands = commands(readme())
        self.assertTrue(shown_commands)
        for command, shown in shown_commands:
            with self.subTest(command=command[:70]):
                if GPL in command and not os.path.exists(GPL):
                    self.skipTest(GPL + " is not on this machine")
                if command == "python3":
                    r, shown = self.run_command(command, code=shown), None
                else:
                    r = self.run_command(command)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                if shown is not None:
                    printed = r.stdout.replace(self.home, SHOWN_HOME).rstrip("\n")
                    self.assertEqual(printed, "\n".join(shown))

    def test_the_workbook_holds_what_is_said(self):
        said = " ".join(readme().split())
        for words in ("a title in row 1, the column headings in row 5 and the rows from row 6 on",
                      "no row of column totals"):
            self.assertTrue(words in said, "README.md does not say: " + words)
        r = subprocess.run([CORPUS, "wordlist", "-q", "--export", "xlsx", "-o", "out/sample", "samples/corpus"],
                           capture_output=True, text=True, cwd=self.dir, env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        with zipfile.ZipFile(os.path.join(self.dir, "out", "sample.xlsx")) as z:
            sheet = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
        rows = {}
        for number, cells in re.findall(r'<row r="(\d+)"[^>]*>(.*?)</row>', sheet):
            rows[int(number)] = re.findall(r"<t[^>]*>([^<]*)</t>|<v>([^<]*)</v>", cells)
        texts = {n: ["".join(c) for c in cells] for n, cells in rows.items()}
        self.assertEqual(min(texts), 1)
        self.assertEqual([n for n in texts if n < 6], [1, 5])
        self.assertEqual(texts[5][:3], ["N", "Word", "Freq."])
        self.assertEqual(texts[6][:2], ["1", "A"])
        self.assertNotIn("Total", " ".join(" ".join(t) for t in texts.values()))


if __name__ == "__main__":
    unittest.main()
