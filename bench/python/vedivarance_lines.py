"""Computing a vedivarance of THE against reading its lines back through the
Python module, on real text (the machine's gzipped changelogs, unpacked into
a temporary folder until the corpus holds --mb megabytes).

    PYTHONPATH=build/python python3 bench/python/vedivarance_lines.py [--mb 100] [--word the]

Prints the corpus size, the lines, the seconds to compute them, the seconds
to iterate vedivarance_lines() and, of those, the seconds the library's
VedivaranceLine calls take alone, and the reading's share of the computing
(at most a half is the aim). Not run by the tests.
"""

import argparse
import ctypes
import glob
import gzip
import os
import sys
import tempfile
import time

import corpusapi
from corpusapi import Corpus


def write_corpus(folder, megabytes):
    """Unpacks changelogs into folder until they hold `megabytes`; returns
    the bytes written."""
    total, limit = 0, megabytes * 1000 * 1000
    for n, name in enumerate(sorted(glob.glob("/usr/share/doc/*/changelog*.gz"))):
        if total >= limit:
            break
        try:
            with gzip.open(name, "rb") as f:
                data = f.read()
        except OSError:
            continue
        with open(os.path.join(folder, "%05d.txt" % n), "wb") as out:
            out.write(data)
        total += len(data)
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=int, default=100)
    parser.add_argument("--word", default="the")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        size = write_corpus(folder, args.mb)
        if size == 0:
            sys.exit("no changelogs under /usr/share/doc")
        c = Corpus()
        c.set_tool(1)
        c.add_folder(folder)
        start = time.perf_counter()
        lines = c.compute_vedivarance(args.word)
        computed = time.perf_counter() - start
        start = time.perf_counter()
        read = sum(1 for _ in c.vedivarance_lines())
        iterated = time.perf_counter() - start
        api, rec = c._api, corpusapi.HitlinerEntry()
        start = time.perf_counter()
        for i in range(lines):
            api.VedivaranceLine(ctypes.byref(rec), i)
        calls = time.perf_counter() - start
        print("%.1f MB, %d lines of %s (%d read): compute %.2f s, vedivarance_lines() %.2f s "
              "(the library's VedivaranceLine calls alone %.2f s); reading / computing %.2f"
              % (size / 1e6, lines, args.word.upper(), read, computed, iterated, calls,
                 iterated / computed if computed > 0 else 0.0))


if __name__ == "__main__":
    main()
