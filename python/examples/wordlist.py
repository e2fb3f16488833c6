"""A folder's word list: the 20 most frequent words, saved as ".lst" and ".xlsx".

    python3 wordlist.py FOLDER [OUT]
"""

import os
import sys

# The module of PYTHONPATH comes first (PYTHONPATH=build/python: the build's
# copy); the source module beside this folder is the fallback.
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from corpusapi import Corpus, CorpusError  # noqa: E402


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    out = argv[2] if len(argv) > 2 else os.path.join(os.getcwd(), "wordlist")
    corpus = Corpus()
    try:
        corpus.add_folder(folder)
        corpus.compute_word_list()
        for word, freq, texts in list(corpus.word_list_rows())[:20]:
            print("%s\t%d\t%d" % (word, freq, texts))
        print(corpus.save_word_list(out))
        print(corpus.save_word_list(out, "xlsx"))
    except CorpusError as e:
        print("wordlist: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
