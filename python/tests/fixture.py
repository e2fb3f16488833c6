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
