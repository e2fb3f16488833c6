"""The two-text fixture of the host tests: a.txt "The cat saw the CAT."
(UTF-8) and b.txt "the dog" (UTF-16 LE with a byte-order mark)."""

import os

ROWS = [("THE", 3, 2), ("CAT", 2, 1), ("SAW", 1, 1), ("DOG", 1, 1)]


def write_fixture(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "a.txt"), "wb") as f:
        f.write("The cat saw the CAT.".encode("utf-8"))
    with open(os.path.join(folder, "b.txt"), "wb") as f:
        f.write(b"\xff\xfe" + "the dog".encode("utf-16-le"))
    return folder


def head(path, n):
    with open(path, "rb") as f:
        return f.read(n)


# The key-words fixture: study.txt (30 running words: "the" 10 times, "cat"
# 8 times, 12 words once) and reference.txt (300: "the" 100, "cat" once,
# "dog" 199). Only CAT is key: G2 32.28 (p 1.3e-8, BIC 26.48, log ratio 6.32);
# THE is as frequent in both.
KEY_WORDS = [("CAT", 8, 1, 32.28)]


def write_key_words_fixture(folder):
    os.makedirs(folder, exist_ok=True)
    once = "one two three four five six seven eight nine ten eleven twelve".split()
    study = ["the"] * 10 + ["cat"] * 8 + once
    reference = ["the"] * 100 + ["cat"] + ["dog"] * 199
    names = []
    for name, words in (("study.txt", study), ("reference.txt", reference)):
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(" ".join(words) + ".\n")
        names.append(path)
    return names
