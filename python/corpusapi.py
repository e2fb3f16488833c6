"""The corpus libraries from Python (ctypes, standard library only).

    from corpusapi import Corpus
    c = Corpus()                            # or Corpus(settings="my.ini")
    c.add_folder("samples/corpus")
    c.compute_word_list()
    for word, freq, texts in c.word_list_rows():
        ...
    c.save_word_list("out/sample")          # -> ".../out/sample.lst"

The libraries keep one state per process, so one Corpus is in use at a time:
a new Corpus() frees what an earlier one left (texts, search words, results)
and reads the settings afresh; a call on an earlier Corpus object then raises
CorpusError. Each process gets its own settings block (SETSTORE_SHM_SUFFIX is
set to "py.<pid>" unless already set) before the libraries load; the blocks
that killed processes of the module left are removed then.

libCorpusapi.so and libSetstore7.so are taken from $CORPUSAPI_LIBDIR alone
when it is set; else from the lib/ folder beside the module's folder (a build
tree: the build copies this module into build/python/, beside build/lib/),
from build/lib/ beside the module's folder (the source module python/), from the
lib/ folder above an installed module (<prefix>/lib/python3/dist-packages),
else from the system's loader. A library found that cannot be loaded raises
CorpusError with its name and the loader's reason.

Strings cross as UTF-16LE; a failure value raises CorpusError with the
library's message. A computation stopped with stop() raises CorpusError
("stopped"), and Ctrl-C during one stops it and raises KeyboardInterrupt;
either way no partial result is kept.
"""

import atexit
import codecs
import ctypes
import fcntl
import functools
import os
import re
import signal
import stat
import struct
import threading
import warnings

__all__ = ["Corpus", "CorpusError"]


def _word_settings(path):
    """The word settings a saved word list (.lst) was made with: case,
    numbers, min. and max. word length, tags to ignore and language, read
    from its header; None when the file is not such a list."""
    b = _read_regular_file(path, 1 << 16)
    if b is None:
        return None

    def int32(at):
        if at + 4 > len(b):
            raise ValueError
        return int.from_bytes(b[at:at + 4], "little", signed=True)

    try:
        if len(b) < 57 or b[56] != 9:
            return None
        at = 521
        if int32(57) > 17:
            n = int32(at)
            if not 0 <= n <= 32768:
                return None
            at += 4 + 2 * n
        else:
            at += 20
        record = at
        at += 24
        notes = int32(at)
        if not 0 <= notes <= 4096:
            return None
        at += 4
        for _ in range(notes):
            n = int32(at)
            if not 0 <= n <= 32768:
                return None
            at += 4 + 2 * n
    except ValueError:
        return None
    text = at
    if text + 3028 > len(b):
        return None
    return [("case sensitive", b[record + 20] != 0), ("numbers included", b[text + 1047] != 0),
            ("min. word length", b[record + 22]), ("max. word length", b[record + 23]),
            ("tags to ignore", b[text + 1048:text + 1072]), ("language", b[text:text + 1040])]


def _different_word_settings(study, reference):
    """What differs between the word settings of two saved word lists, as
    the command says it ("case sensitive 1 and 0; language"), or ''."""
    a, b = _word_settings(study), _word_settings(reference)
    if a is None or b is None:
        return ""
    differ = []
    for (what, x), (_, y) in zip(a, b):
        if x == y:
            continue
        if isinstance(x, bytes):
            differ.append(what)
        else:
            differ.append("%s %d and %d" % (what, int(x), int(y)))
    return "; ".join(differ)


def _read_regular_file(path, most):
    """The first `most` bytes of a regular file; None for anything else (a
    FIFO, a device, a folder: opened without blocking, never read) or a file
    that cannot be read."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except (OSError, ValueError):
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        chunks, left = [], most
        while left > 0:
            chunk = os.read(fd, left)
            if not chunk:
                break
            chunks.append(chunk)
            left -= len(chunk)
        return b"".join(chunks)
    except OSError:
        return None
    finally:
        os.close(fd)


def _not_a_list(path):
    """Why a word-list file cannot be read ("" when it can): what opening it
    says, or that it is not a regular file (a FIFO is never read)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        return (e.strerror or str(e)).lower()
    try:
        mode = os.fstat(fd).st_mode
    finally:
        os.close(fd)
    if stat.S_ISDIR(mode):
        return "a folder, not a word list"
    return "" if stat.S_ISREG(mode) else "not a regular file"


def _split_search_words(words):
    """The search words of `words` as the library numbers them: items
    separated by "/" outside quotes, "{...}" and a tag "<...>", blanks and
    controls trimmed, empty items dropped."""
    out, start, i = [], 0, 0

    def cut(end):
        item = words[start:end].strip("".join(chr(c) for c in range(33)))
        if item:
            out.append(item)

    while i < len(words):
        c = words[i]
        if c in "\"{":
            close = words.find('"' if c == '"' else "}", i + 1)
            i = len(words) if close == -1 else close + 1
        elif c == "<":
            close = words.find(">", i + 1)  # a bracket counts only when closed
            i = i + 1 if close == -1 else close + 1
        elif c == "/":
            cut(i)
            i += 1
            start = i
        else:
            i += 1
    cut(len(words))
    return out


def _search_words_of_file(name, n):
    """The search words the library takes from a file's lines (at most n;
    n <= 0: all): UTF-16 with its byte-order mark, else UTF-8 (its signature
    skipped), else the 8-bit code page."""
    data = _read_regular_file(name, 64 << 20) or b""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        text = data[2:].decode("utf-16-le" if data[:2] == b"\xff\xfe" else "utf-16-be", "replace")
    else:
        try:
            text = data.decode("utf-8-sig")
        except UnicodeDecodeError:
            text = data.decode("cp1252", "replace")
    words = []
    for line in re.split("[\r\n]", text):
        words += _split_search_words(line)
        if 0 < n <= len(words):
            return words[:n]
    return words


def _why_not_a_text(name):
    """Why a name found in a folder is no text: it is no regular file, or a
    link that leads nowhere."""
    try:
        os.stat(name)
        return "not a regular file"
    except OSError as e:
        if os.path.islink(name) and not os.path.exists(name):
            return "a symbolic link that leads nowhere"
        return (e.strerror or str(e)).lower()


def _excluded_folders(exclude):
    """The folders to leave out as the library takes them: a name alone
    (without "/") wherever it is; a path, a relative one taken from the
    current folder, that folder only. Items are separated by ";" (or ",")."""
    items = []
    for item in re.split("[;,]", exclude):
        if "/" in item:
            item = os.path.abspath(item)
        if item:
            items.append(item)
    return ";".join(items)


def _in_devices(name):
    """True when a file of that (absolute) name would be made in /dev."""
    def under(p):
        return p == "/dev" or p.startswith("/dev/")
    return under(name) or under(os.path.realpath(os.path.dirname(name)))


def _warnings_of(message):
    """The lines of a failure message that are warnings ("...: warning: ...")."""
    return [line for line in message.split("\n") if ": warning: " in line]


class CorpusError(Exception):
    """A library function reported failure; the text is its failure message."""


# ---- records (sizes checked at import) ----

class WordlistEntry(ctypes.Structure):
    _fields_ = [("number_of_texts", ctypes.c_int32), ("frequency", ctypes.c_int32),
                ("word", ctypes.c_uint16 * 202)]


class KeyWordEntry(ctypes.Structure):
    _fields_ = [("frequency", ctypes.c_int32), ("reference_frequency", ctypes.c_int32),
                ("keyness", ctypes.c_double), ("word", ctypes.c_uint16 * 204)]


class CollocateEntry(ctypes.Structure):
    _fields_ = [("association_values", ctypes.c_float * 7), ("most_frequent", ctypes.c_int32),
                ("total", ctypes.c_int32), ("total_left", ctypes.c_int32), ("total_right", ctypes.c_int32),
                ("freqs_used", ctypes.c_int32), ("freqs", ctypes.c_int32 * 51), ("w", ctypes.c_uint16 * 101),
                ("sw_number", ctypes.c_int32)]


class SortInfo(ctypes.Structure):
    _fields_ = [("start_position", ctypes.c_int32), ("length", ctypes.c_int32), ("barrier", ctypes.c_int32)]


class SearchStats(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int32 * 5), ("position", ctypes.c_int32 * 5), ("out_of", ctypes.c_int32 * 5)]


class HitlinerEntry(ctypes.Structure):
    _fields_ = [("hit_characters", ctypes.c_int32), ("byte_position", ctypes.c_int32),
                ("word_num", ctypes.c_int32), ("midpoint", ctypes.c_int32), ("left_tag_distance", ctypes.c_int32),
                ("filename_num_original", ctypes.c_int32), ("sw_number", ctypes.c_int32),
                ("tag_context_sortpos", ctypes.c_int32), ("percent_of_file", ctypes.c_int32),
                ("has_percent", ctypes.c_int16), ("sort_positions", SortInfo * 12), ("extras", SearchStats),
                ("conc_line", ctypes.c_uint16 * 10001)]


for _rec, _size in ((WordlistEntry, 412), (KeyWordEntry, 424), (CollocateEntry, 460), (HitlinerEntry, 20248)):
    if ctypes.sizeof(_rec) != _size:
        raise ImportError("%s is %d bytes, not %d" % (_rec.__name__, ctypes.sizeof(_rec), _size))

# ---- strings ----

_U16P = ctypes.POINTER(ctypes.c_uint16)


def _path(name):
    """A str for the library: bytes through os.fsdecode; no NUL inside."""
    if isinstance(name, bytes):
        name = os.fsdecode(name)
    name = os.fspath(name)
    if "\0" in name:
        raise ValueError("a name may not contain NUL")
    return name


def _output_name(name):
    """The absolute form of a name to write; a name without a file part
    ("", a folder's "x/", "." or "..") or of an existing folder raises
    CorpusError rather than naming a file beside the folder."""
    name = _path(name)
    if os.path.basename(name.replace("\\", "/")) in ("", ".", ".."):
        raise CorpusError("%r names no file" % name)
    full = os.path.abspath(name)
    if os.path.isdir(full):
        raise CorpusError("%s is a folder, not a file name" % full)
    return full


def _index_file_names(name):
    """The four files of the index `name`: the extension of its last "/" part, if any, gives way."""
    slash = name.rfind("/")
    dot = name.rfind(".")
    base = name[:dot] if dot > slash else name
    return [base + ext for ext in (".tokens", ".types", ".stats", ".markup")]


def _saved_name(name, fmt, own):
    """The file a save of `name` as `fmt` writes: the list's own format
    (extension `own`) adds it to a name without an extension; an export
    replaces the name's extension by the format's."""
    start = max(name.rfind("/"), name.rfind("\\")) + 1
    dot = name.rfind(".")
    if fmt == own[1:]:
        return name if start < dot < len(name) - 1 else name + own
    return (name[:dot] if dot > start else name) + "." + fmt


def _unreadable(name):
    """Why a text cannot be read ("" when it can): what opening it for
    reading says."""
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        return (e.strerror or str(e)).lower()
    os.close(fd)
    return ""


def _utf16(text):
    data = text.encode("utf-16-le") + b"\0\0"
    return ctypes.cast(ctypes.create_string_buffer(data, len(data)), _U16P)


_PAGE = 4096


def _terminated(data):
    """`data` up to its first zero unit (at an even offset)."""
    end = data.find(b"\0\0")
    while end != -1 and end % 2:
        end = data.find(b"\0\0", end + 1)
    return data[:end] if end != -1 else data[:len(data) - len(data) % 2]


def _unit_bytes(units):
    """The UTF-16LE bytes of a zero-terminated unit array or pointer, taken
    whole: an array at once, a pointer a memory page at a time (a page that
    holds part of the text is mapped, so no read passes the terminator's)."""
    if isinstance(units, ctypes.Array):
        return _terminated(bytes(units))
    if not units:
        return b""
    address = ctypes.cast(units, ctypes.c_void_p).value
    parts = []
    while True:
        chunk = ctypes.string_at(address, _PAGE - address % _PAGE)
        text = _terminated(chunk)
        parts.append(text)
        if len(text) + 1 < len(chunk):
            return b"".join(parts)
        address += len(chunk)


def _from_units(units):
    """Text of a zero-terminated UTF-16 unit array or pointer."""
    return _unit_bytes(units).decode("utf-16-le", "replace")


# A character outside the Basic Multilingual Plane: two UTF-16 units.
_ASTRAL = re.compile("[\U00010000-\U0010ffff]")
_decode_utf16 = codecs.utf_16_le_decode
# A line record's first fields: hit characters, byte position, word number,
# midpoint, tag distance, text number.
_LINE_HEAD = struct.Struct("<6i")
# The search word's own sort entry (sort_positions[5], at byte 100): its
# start from the midpoint and its length in the line.
_LINE_CENTRE = struct.Struct("<2i")
_LINE_CENTRE_AT = 100


def _rows(read, past_the_end):
    """read(0), read(1), ... up to the first row that past_the_end finds
    zeroed. The library's counts keep their values when a result is freed or
    replaced, so they never stand for the rows it holds."""
    i = 0
    while True:
        row = read(i)
        if past_the_end(row):
            return
        yield row
        i += 1


class _LineReader:
    """Reads vedivarance lines through one record of its own. Only the
    line's part of the record's 10,001 units is decoded, in place: about as
    many bytes as the longest of the lines read last take, twice as many
    while they hold no zero unit. The record counts UTF-16 units, which are
    the decoded text's characters unless it holds a character of two units."""

    _SIZE = HitlinerEntry.conc_line.size
    _LEAST = 512

    def __init__(self, api):
        self._rec = HitlinerEntry()
        self._call = api.VedivaranceLine
        self._ref = ctypes.byref(self._rec)
        self._line = memoryview((ctypes.c_char * self._SIZE).from_buffer(
            self._rec, HitlinerEntry.conc_line.offset)).cast("B")
        self._head = memoryview((ctypes.c_char * (_LINE_CENTRE_AT + _LINE_CENTRE.size)).from_buffer(self._rec)).cast("B")
        self._guess = self._LEAST

    def line(self, row):
        self._call(self._ref, row)
        size = self._guess
        text = _decode_utf16(self._line[:size], "replace", True)[0]
        end = text.find("\0")
        while end < 0 and size < self._SIZE:
            size = min(2 * size, self._SIZE)
            text = _decode_utf16(self._line[:size], "replace", True)[0]
            end = text.find("\0")
        # Units that decode to as many characters hold no character of two
        # units: the record's unit counts are the text's character counts.
        plain = 2 * len(text) == size
        if end < 0:
            end = len(text)
        # Lines of one vedivarance are mostly about as long: the guess follows
        # the longest of the recent ones.
        need = 2 * end + 2
        guess = self._guess
        if need >= guess:
            self._guess = need
        elif guess > self._LEAST:
            self._guess = max(self._LEAST, (guess - (guess - need) // 32) & ~1)
        hits, _, _, mid, _, number = _LINE_HEAD.unpack_from(self._head)
        # The line's runs of spaces and line breaks are collapsed, so the
        # hit's length in the text runs past its end there when its words
        # stand apart; its sort entry measures it in the line.
        centre_start, centre_length = _LINE_CENTRE.unpack_from(self._head, _LINE_CENTRE_AT)
        if centre_start == 0 and centre_length > 0:
            hits = centre_length
        if mid < 0:
            mid = 0
        hit_end = mid + hits if hits > 0 else mid
        if plain or not _ASTRAL.search(text, 0, end):
            if hit_end > end:
                hit_end = end
                if mid > end:
                    mid = end
            return text[:mid].strip(), text[mid:hit_end], text[hit_end:end].strip(), number
        # Slice the units, then decode.
        units = self._line[:2 * (end + len(_ASTRAL.findall(text, 0, end)))]
        mid, hit_end = 2 * mid, 2 * hit_end
        return (_decode_utf16(units[:mid], "replace", True)[0].strip(),
                _decode_utf16(units[mid:hit_end], "replace", True)[0],
                _decode_utf16(units[hit_end:], "replace", True)[0].strip(), number)


# ---- loading ----

_YIELD = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
_NO_YIELD = _YIELD()  # a null procedure: the library calls nothing back
_SHOW = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, _U16P)
_BAR = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int16)

_SIGNATURES = {
    "GetLastFailureMessage": (ctypes.c_int32, [_U16P, ctypes.c_int32]),
    "ReadSettingsAndSetupWindowMessaging": (None, [ctypes.c_uint32, _YIELD, ctypes.c_void_p]),
    "SetCurrentTool": (None, [ctypes.c_uint8]),
    "SetProcessMessages": (None, [_YIELD, ctypes.c_void_p]),
    "SetProgressShowProc": (None, [_SHOW, ctypes.c_void_p]),
    "SetProgressBarPositionProc": (None, [_BAR, ctypes.c_void_p]),
    "StopProcessing": (None, []),
    "UseSettingsFile": (ctypes.c_int16, [_U16P]),
    "GetSettingsFileName": (ctypes.c_int32, [_U16P, ctypes.c_int32]),
    "WriteSettingsFile": (ctypes.c_int16, [_U16P]),
    "GetSettingsWarnings": (ctypes.c_int32, [_U16P, ctypes.c_int32]),
    "FreeUpWordlist": (ctypes.c_int16, []),
    "FreeFilesToProcess": (ctypes.c_int16, []),
    "AddAFileToProcess": (ctypes.c_int16, [_U16P]),
    "AddAllFiles": (None, [_U16P, _U16P, ctypes.c_int16]),
    "GetFilesToProcessCount": (ctypes.c_int32, []),
    "GetAFileToProcess": (_U16P, [ctypes.c_int32]),
    "GetFilesLeftOutCount": (ctypes.c_int32, []),
    "GetAFileLeftOut": (_U16P, [ctypes.c_int32]),
    "ComputeWordList": (ctypes.c_int16, [ctypes.c_int16, ctypes.c_void_p, _U16P]),
    "GetWordlistCount": (ctypes.c_int32, []),
    "GetWordListDetails": (None, [ctypes.POINTER(WordlistEntry), ctypes.c_int32, ctypes.c_uint8]),
    "SaveWordList": (ctypes.c_int16, [_U16P, ctypes.c_uint8, ctypes.c_void_p]),
    "GetSavedWordlistFilename": (_U16P, []),
    "ComputeWordListIndex": (ctypes.c_int16, [_U16P]),
    "ComputeWordListClusters": (ctypes.c_int16, [ctypes.c_int32, _U16P, _U16P]),
    "ComputeAndSaveIndexMovingWindow": (ctypes.c_int16, [_U16P]),
    "GetSavedWordlistIndexFilename": (_U16P, []),
    "GetSavedWordlistIndexMovingWindowFilename": (_U16P, []),
    "FreeUpKeywords": (ctypes.c_int16, []),
    "ComputeKeyWords": (ctypes.c_int16, [ctypes.c_void_p, ctypes.c_void_p, _U16P, _U16P]),
    "GetKeyWordlistCount": (ctypes.c_int32, []),
    "GetKeyWordDetails": (None, [ctypes.POINTER(KeyWordEntry), ctypes.c_int32]),
    "SaveKeyWordList": (ctypes.c_int16, [_U16P, ctypes.c_uint8, ctypes.c_void_p]),
    "GetSavedKeyWordlistFilename": (_U16P, []),
    "GetReferenceCorpusFilename": (_U16P, []),
    "FreeUpConc": (ctypes.c_int16, []),
    "SetupSearchWords": (ctypes.c_int16, [ctypes.c_uint8]),
    "AddASearchWord": (ctypes.c_int16, [_U16P, ctypes.c_uint8]),
    "LoadSearchWordsFromFile": (ctypes.c_int16, [_U16P, ctypes.c_int32]),
    "ClearSearchWords": (ctypes.c_int16, [ctypes.c_uint8]),
    "ComputeVedivarance": (ctypes.c_int16, [ctypes.c_void_p, ctypes.c_void_p]),
    "ComputeVedivaranceHits": (ctypes.c_int32, [_U16P, ctypes.c_int32, ctypes.c_int32, ctypes.c_int16]),
    "GetVedivaranceCount": (ctypes.c_int32, []),
    "SetVedivaranceCount": (None, [ctypes.c_int32]),
    "VedivaranceLine": (None, [ctypes.POINTER(HitlinerEntry), ctypes.c_int32]),
    "GetCollocateCount": (ctypes.c_int32, []),
    "GetCollocateDetails": (None, [ctypes.POINTER(CollocateEntry), ctypes.c_int32]),
    "ComputeAndSaveCollocatesForWholeWordList": (None, [ctypes.POINTER(ctypes.c_int32), _U16P, _U16P]),
}

_SETSTORE_SIGNATURES = {
    "GetShellWnd": (ctypes.c_uint32, []),
    "SetAllDefaults": (None, []),
    "GetProgressParams": (None, [ctypes.c_void_p]),
    "GetTemp2Longint": (None, [ctypes.c_void_p]),
    "SetTemp2Longint": (ctypes.c_uint8, [ctypes.c_void_p]),
    "GetTempPathFolder": (_U16P, []),
}

_FORMATS = {"txt": 0, "xml": 1, "xlsx": 2, "rtf": 3, "lst": 4}
_KEY_WORD_FORMATS = {"txt": 0, "xml": 1, "xlsx": 2, "rtf": 3, "kws": 4}


def _library_dirs():
    """The folders to look in, in order; None stands for the system's loader.
    $CORPUSAPI_LIBDIR, when set, is the only place looked in."""
    env = os.environ.get("CORPUSAPI_LIBDIR")
    if env:
        return [env]
    here = os.path.dirname(os.path.abspath(__file__))
    return [
        # A build tree: build/python/corpusapi.py -> build/lib
        os.path.normpath(os.path.join(here, "..", "lib")),
        # The source folder python/ beside the build tree build/ -> build/lib
        os.path.normpath(os.path.join(here, "..", "build", "lib")),
        # <prefix>/lib/python3/dist-packages/corpusapi.py -> <prefix>/lib
        os.path.normpath(os.path.join(here, "..", "..")),
        None,
    ]


def _open(name):
    """The library `name` from the first folder that holds it (else the
    system's loader); a library that is there but cannot be loaded (a missing
    dependency, a broken file) raises CorpusError with the loader's reason."""
    dirs = _library_dirs()
    for d in dirs:
        path = os.path.join(d, name) if d else name
        if d and not os.path.lexists(path):
            continue
        try:
            return ctypes.CDLL(path, mode=ctypes.RTLD_GLOBAL)
        except OSError as e:
            if d is None:
                looked = ", ".join(x for x in dirs if x)
                raise CorpusError("cannot load %s: not in %s; the system's loader: %s" % (name, looked, e)) from None
            raise CorpusError("cannot load %s: %s" % (path, e)) from None
    raise CorpusError("cannot load %s: no such file in %s (CORPUSAPI_LIBDIR)" % (name, dirs[0]))


def _bind(lib, signatures):
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name, None)
        if fn is None:
            continue  # a library without that group of functions still loads
        fn.restype = restype
        fn.argtypes = argtypes


_BLOCK_SUFFIX = "py."  # SETSTORE_SHM_SUFFIX of a module's own block: "py.<pid>"


def _process_ended(pid):
    """True when process `pid` has ended: none has that id, or it is a
    zombie its parent has not yet reaped (a process killed a moment ago)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except OSError:
        return False  # someone else's
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            line = f.read()
    except OSError:
        return False
    end = line.rfind(b")")
    return end != -1 and line[end + 2:end + 3] in (b"Z", b"X")


def _remove_blocks_of_dead_runs():
    """Unlinks the settings blocks that processes of this module left when
    they were killed: a block "...<uid>py.<pid>" in /dev/shm whose process
    has ended and that nobody holds (its lock is free). Done when the module
    loads and again when the process ends (a process killed just before
    this one loaded may still have held its block then)."""
    tail = ".%d%s" % (os.getuid(), _BLOCK_SUFFIX)
    try:
        names = os.listdir("/dev/shm")
    except OSError:
        return
    for name in names:
        at = name.rfind(tail)
        digits = name[at + len(tail):] if at != -1 else ""
        if not digits.isdigit() or not digits.isascii() or len(digits) > 9:
            continue
        pid = int(digits)
        if pid <= 0 or pid == os.getpid() or not _process_ended(pid):
            continue
        path = os.path.join("/dev/shm", name)
        try:
            fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            st = os.fstat(fd)
            if stat.S_ISREG(st.st_mode) and st.st_uid == os.getuid():
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                os.unlink(path)
        except OSError:
            pass
        finally:
            os.close(fd)


_api = None
_setstore = None
_own_block = False  # the block is this process's own (the module chose its suffix)
_installed_yield = None  # the yield procedure the library holds, kept alive with its Corpus
_generation = 0  # the number of the Corpus in use; older ones are stale


def _load():
    global _api, _setstore, _own_block
    if _api is None:
        _remove_blocks_of_dead_runs()
        if "SETSTORE_SHM_SUFFIX" not in os.environ:
            os.environ["SETSTORE_SHM_SUFFIX"] = "%s%d" % (_BLOCK_SUFFIX, os.getpid())
            _own_block = True
        api = _open("libCorpusapi.so")
        setstore = _open("libSetstore7.so")
        _bind(api, _SIGNATURES)
        _bind(setstore, _SETSTORE_SIGNATURES)
        _api, _setstore = api, setstore
        atexit.register(_remove_own_temporary_files)
        atexit.register(_remove_blocks_of_dead_runs)
    return _api, _setstore


# The chosen texts of a computation are left in the temporary folder as
# "<tool name>.chosen_texts" for the controller. The files this process
# wrote (it is still the file written) are removed when it ends.
_TEMPORARY_FILES = ("Word lists.chosen_texts", "Vedivarances.chosen_texts")
_own_temporary_files = {}  # name -> its identity (_identity) as this process wrote it


def _temporary_files():
    fn = getattr(_setstore, "GetTempPathFolder", None)
    folder = _from_units(fn()) if fn is not None else ""
    return [os.path.join(folder, name) for name in _TEMPORARY_FILES] if folder else []


def _identity(name):
    """The file `name` is, whatever link names it, as it is now: its device,
    inode and time of last change to its data (an inode freed and taken again
    is another file)."""
    try:
        st = os.stat(name)
    except (OSError, ValueError):
        return None
    return st.st_dev, st.st_ino, st.st_mtime_ns


def _file_id(name):
    """The file `name` is, whatever link names it: its device and inode."""
    try:
        st = os.stat(name)
    except (OSError, ValueError):
        return None
    return st.st_dev, st.st_ino


def _remove_own_temporary_files():
    for name, identity in list(_own_temporary_files.items()):
        if _identity(name) == identity:
            try:
                os.unlink(name)
            except OSError:
                pass
    _own_temporary_files.clear()


_TOOLS = 18  # texts are chosen per tool, 0-17
# The texts chosen through the module, per tool: {(device, inode): name}, so
# that the guard against saving onto a text never rests on the names the
# library gives back.
_chosen_texts = {}
_TEXT_TOOLS = (0, 1)  # the tools of this module: word lists, vedivarances
_written = set()  # identities (_identity) of the files this process wrote


class _writing_in:
    """Around a call that writes files of its own naming into `folder`: the
    files it made or changed there count as written by this process."""

    def __init__(self, folder):
        self.folder = folder

    def _files(self):
        try:
            names = os.listdir(self.folder)
        except OSError:
            return {}
        return {name: _identity(os.path.join(self.folder, name)) for name in names}

    def __enter__(self):
        self.before = self._files()

    def __exit__(self, *exc):
        for name, identity in self._files().items():
            if identity is not None and self.before.get(name) != identity:
                _written.add(identity)
        return False


_ASIDE_MARK = ".corpus-new-"  # a folder aside: <folder>/.corpus-new-<pid>, as the command makes it


def _remove_folder_aside(path):
    """Removes the regular files of this user in a folder aside, then it."""
    try:
        names = os.listdir(path)
    except OSError:
        return
    for name in names:
        try:
            st = os.lstat(os.path.join(path, name))
            if stat.S_ISREG(st.st_mode) and st.st_uid == os.geteuid():
                os.unlink(os.path.join(path, name))
        except OSError:
            pass
    try:
        os.rmdir(path)
    except OSError:
        pass


def _remove_folders_aside_of_ended_runs(folder):
    """Removes the folders aside in `folder` that killed runs of either host
    left: folders of this user named _ASIDE_MARK + digits whose lock no run
    holds (held while they are emptied)."""
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        digits = name[len(_ASIDE_MARK):]
        if not name.startswith(_ASIDE_MARK) or not digits.isdigit() or not digits.isascii():
            continue
        path = os.path.join(folder, name)
        try:
            st = os.lstat(path)
            if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid():
                continue
            fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            _remove_folder_aside(path)
        except OSError:
            pass
        finally:
            os.close(fd)


class _FolderAside:
    """A call that writes many files of its own naming into `folder` (lists
    per text, collocate files) writes them into a folder aside there, which
    this process holds locked; put_in_place() moves the files ending in
    `extension` into `folder` once the call has succeeded, and the folder
    aside goes with whatever is left in it (a stopped or failed call leaves
    `folder` as it was). Folders aside that killed runs left there go first."""

    def __init__(self, folder, extension):
        self.folder, self.extension = folder, extension
        self.path, self.fd = None, None

    def __enter__(self):
        os.makedirs(self.folder, exist_ok=True)
        _remove_folders_aside_of_ended_runs(self.folder)
        path = os.path.join(self.folder, "%s%d" % (_ASIDE_MARK, os.getpid()))
        for attempt in range(16):
            try:
                os.mkdir(path, 0o700)
            except FileExistsError:
                if attempt == 0:
                    _remove_folders_aside_of_ended_runs(self.folder)
                    continue
                raise CorpusError("%s: could not make a folder in it: %s is in the way" % (self.folder, path))
            except OSError as e:
                raise CorpusError("%s: could not make a folder in it: %s" % (self.folder, (e.strerror or str(e)).lower()))
            try:
                fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
            except OSError:
                continue
            # Held from now on; a run that removed it meanwhile as a killed
            # run's has it until it is gone, and it is made again.
            fcntl.flock(fd, fcntl.LOCK_EX)
            try:
                if os.path.samestat(os.fstat(fd), os.lstat(path)):
                    self.path, self.fd = path, fd
                    return self
            except OSError:
                pass
            os.close(fd)
        raise CorpusError("%s: could not make a folder in it" % self.folder)

    def put_in_place(self, saved):
        """Moves the files in, Ctrl-C held back meanwhile: one that comes
        meanwhile raises KeyboardInterrupt afterwards, naming `saved`."""
        main = threading.current_thread() is threading.main_thread()
        held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT}) if main else None
        try:
            try:
                for name in os.listdir(self.path):
                    if name.endswith(self.extension) and stat.S_ISREG(os.lstat(os.path.join(self.path, name)).st_mode):
                        os.rename(os.path.join(self.path, name), os.path.join(self.folder, name))
            finally:
                if held is not None:
                    signal.pthread_sigmask(signal.SIG_SETMASK, held)
        except KeyboardInterrupt:
            raise KeyboardInterrupt("interrupted after saving " + saved) from None

    def named_as_meant(self, text):
        """A message of the library with the folder aside named as `folder`."""
        return text.replace(self.path, self.folder) if self.path else text

    def __exit__(self, *exc):
        if self.path is not None:
            _remove_folder_aside(self.path)
            os.close(self.fd)
            self.path = None
        return False


class Corpus:
    """The script API of the process: texts, a word list, key words, an
    index, vedivarances.

    The libraries have one state per process: use one Corpus at a time. A new
    Corpus frees what an earlier one left and reads the settings again: the
    user's settings file, or `settings` (a file name) instead of it. A
    settings file that does not exist or is not one raises CorpusError; a
    value in it that the library refuses gives a RuntimeWarning naming it.
    """

    def __init__(self, settings=None):
        global _generation
        self._api, self._setstore = _load()
        _generation += 1
        self._generation = _generation
        self._tool = 0
        self._pending = None
        self._stopped = False
        self._interrupted = False
        self._progress = None  # the last progress reported: (done, total, percent, message)
        self._search_words = []  # the search words (kind "search") as the library numbers them
        self._yield = _YIELD(self._on_yield)  # kept referenced while installed
        self._start_clean()
        if _own_block or self._setstore.GetShellWnd() == 0:
            self._setstore.SetAllDefaults()
        if getattr(self._api, "UseSettingsFile", None) is not None:
            name = _utf16(os.path.abspath(_path(settings))) if settings is not None else None
            if not self._api.UseSettingsFile(name):
                raise CorpusError(self.last_failure() or "cannot read the settings file")
        elif settings is not None:
            raise CorpusError("this library cannot read another settings file")
        global _installed_yield
        self._api.ReadSettingsAndSetupWindowMessaging(0, self._yield, None)
        _installed_yield = self._yield
        # The library calls back only while a computation runs (_run), where
        # Ctrl-C is taken as a stop: a KeyboardInterrupt raised in a callback
        # at any other time would be lost inside the library.
        self._api.SetProcessMessages(_NO_YIELD, None)
        for line in self.settings_warnings():
            warnings.warn("settings: " + line, RuntimeWarning, stacklevel=2)
        self._api.SetCurrentTool(0)

    def _start_clean(self):
        """Frees the results, texts and search words an earlier Corpus left."""
        api = self._api
        for name in ("FreeUpWordlist", "FreeUpKeywords", "FreeUpConc"):
            fn = getattr(api, name, None)
            if fn is not None:
                fn()
        clear = getattr(api, "ClearSearchWords", None)
        if clear is not None:
            for kind in range(4):
                clear(kind)
        for tool in range(_TOOLS):
            api.SetCurrentTool(tool)
            api.FreeFilesToProcess()
        _chosen_texts.clear()
        api.SetCurrentTool(0)

    # ---- settings ----

    def _text_of(self, fn):
        n = fn(None, 0)
        if n <= 0:
            return ""
        buf = (ctypes.c_uint16 * (n + 1))()
        fn(ctypes.cast(buf, _U16P), n + 1)
        return _from_units(buf)

    def settings_file(self):
        """The settings file this Corpus read (or would read: it may not
        exist); "" without a documents folder."""
        return self._text_of(self._api.GetSettingsFileName)

    def settings_warnings(self):
        """The values of the settings file read that the library refused or
        changed, one text each."""
        fn = getattr(self._api, "GetSettingsWarnings", None)
        return [line for line in self._text_of(fn).split("\n") if line] if fn is not None else []

    def write_settings(self, name):
        """Writes the settings in force as a complete settings file (the old
        file is kept as name + ".bak"); returns the name."""
        name = _output_name(name)
        self._refuse_chosen_texts(name)
        self._check(self._api.WriteSettingsFile(_utf16(name)))
        self._warn()
        return self._wrote(name)

    # ---- callbacks ----

    def on_progress(self, done, total, percent, message):
        """Called during a computation or a save: text `done` of `total`, the
        overall percent and the short message. Override it; call stop() to
        end early."""

    def _on_sigint(self, _signum, _frame):
        # Runs in the main thread at the next Python step, which during a
        # computation is inside the yield callback: stop, raise afterwards.
        self._interrupted = True
        self._api.StopProcessing()

    def _on_yield(self, _context):
        try:
            if self._interrupted or self._stopped:
                self._api.StopProcessing()
            params = ctypes.create_string_buffer(832)
            self._setstore.GetProgressParams(params)
            i_of_n = (ctypes.c_int32 * 2)()
            self._setstore.GetTemp2Longint(i_of_n)
            percent = int.from_bytes(params.raw[8:12], "little", signed=True)
            raw = params.raw[28:28 + 400]
            end = 0
            while end < len(raw) and raw[end:end + 2] != b"\0\0":
                end += 2
            self._progress = (i_of_n[0], i_of_n[1], percent, raw[:end].decode("utf-16-le", "replace"))
            self.on_progress(*self._progress)
        except BaseException as e:  # KeyboardInterrupt above all: never into the C caller
            self._api.StopProcessing()
            if self._pending is None:
                self._pending = e

    def _raise_pending(self):
        pending, self._pending = self._pending, None
        if pending is not None:
            raise pending

    # ---- failures ----

    def last_failure(self):
        buf = (ctypes.c_uint16 * 1024)()
        self._api.GetLastFailureMessage(ctypes.cast(buf, _U16P), 1024)
        return _from_units(buf)

    def _check(self, ok, named=None):
        """Raises what the callbacks left pending, then CorpusError with the
        library's message (through `named`, when given) when `ok` is false."""
        self._raise_pending()
        if not ok:
            message = self.last_failure() or "failed"
            raise CorpusError(named(message) if named is not None else message)
        return ok

    def _warn(self, message=None):
        """The library's warnings of a call that succeeded, each line of its
        failure message (`message`, when read already) "<ExportName>:
        warning: <text>", as RuntimeWarnings."""
        for line in _warnings_of(self.last_failure() if message is None else message):
            warnings.warn(line, RuntimeWarning, stacklevel=4)

    # ---- texts ----

    def add_file(self, name):
        """True when the text was added, False when it was chosen already; a
        text that cannot be chosen or read, or a file this process wrote,
        raises CorpusError with the reason."""
        name = os.path.abspath(_path(name))
        why = _unreadable(name) or ("written by this process, not a text" if _identity(name) in _written else "")
        if why:
            raise CorpusError("%s: %s" % (name, why))
        if self._api.AddAFileToProcess(_utf16(name)) != 0:
            self._note_chosen([name])
            self._warn()
            return True
        reason = self.last_failure()
        if name in self.texts():
            return False
        raise CorpusError(reason or "cannot choose " + name)

    def add_folder(self, folder, masks="*.txt", exclude="", recursive=False):
        """Adds the folder's files matching masks (";" separated). A file
        that cannot be read, or a name that is no regular file (a FIFO, a
        link that leads nowhere), is named in a RuntimeWarning and left out,
        and so, quietly, is a file this process wrote. When no text is chosen
        afterwards, raises CorpusError with the library's reason."""
        folder = os.path.abspath(_path(folder))
        before = set(self._texts())
        self._api.AddAllFiles(_utf16(folder + "/" + _path(masks)), _utf16(_excluded_folders(_path(exclude))),
                              -1 if recursive else 0)
        reason = self.last_failure()
        self._warn(reason)
        after = self._texts()
        left_out = set()
        not_texts = getattr(self._api, "GetFilesLeftOutCount", None)
        for i in range(not_texts() if not_texts is not None else 0):
            name = _from_units(self._api.GetAFileLeftOut(i))
            warnings.warn("%s: %s; left out" % (name, _why_not_a_text(name)), RuntimeWarning, stacklevel=3)
            left_out.add(name)
        for name in after:
            if name in before:
                continue
            why = _unreadable(name)
            if why:
                warnings.warn("%s: %s; left out" % (name, why), RuntimeWarning, stacklevel=3)
                left_out.add(name)
            elif _identity(name) in _written:
                left_out.add(name)
        if left_out & set(after):
            # The texts are chosen again without them.
            self._api.FreeFilesToProcess()
            for name in after:
                if name not in left_out:
                    self._api.AddAFileToProcess(_utf16(name))
        self._note_chosen(name for name in after if name not in before and name not in left_out)
        if self._api.GetFilesToProcessCount() == 0:
            raise CorpusError(reason or ("no readable file in %s matches %s" if left_out
                                         else "no file in %s matches %s") % (folder, masks))

    def _texts(self):
        return [_from_units(self._api.GetAFileToProcess(i)) for i in range(self._api.GetFilesToProcessCount())]

    def texts(self):
        return self._texts()

    def free_texts(self):
        self._api.FreeFilesToProcess()
        _chosen_texts.pop(self._tool, None)

    def _refuse_chosen_texts(self, *names):
        """Raises CorpusError when one of the files `names` would be made in
        /dev, or is one of the chosen texts of either tool (the same file,
        whatever link names it, by device and inode: the texts as they were
        chosen here, whatever the length of their names, and as the library
        names them)."""
        targets = {}
        for name in names:
            if not os.path.lexists(name) and _in_devices(name):
                raise CorpusError("%s: no result is made in /dev" % name)
            identity = _file_id(name)
            if identity is not None:
                targets[identity] = name
        if not targets:
            return
        try:
            for tool in _TEXT_TOOLS:
                self._api.SetCurrentTool(tool)
                chosen = dict(_chosen_texts.get(tool, {}))
                for text in self._texts():
                    chosen.setdefault(_file_id(text), text)
                for identity, text in chosen.items():
                    if identity in targets:
                        raise CorpusError("%s is the chosen text %s: it is not overwritten; give another "
                                          "name, or leave the text out" % (targets[identity], text))
        finally:
            self._api.SetCurrentTool(self._tool)

    def _note_chosen(self, names):
        """Notes the texts chosen for the current tool by their identity."""
        texts = _chosen_texts.setdefault(self._tool, {})
        for name in names:
            identity = _file_id(name)
            if identity is not None:
                texts[identity] = name

    def _refuse_lists_of_texts_in(self, folder):
        """Raises CorpusError when a chosen text of either tool is a ".lst"
        file in `folder`, which the lists made per text there would replace;
        and when the folder would be made in /dev."""
        if _in_devices(os.path.join(folder, "x")):
            raise CorpusError("%s: no result is made in /dev" % folder)
        here = _identity(folder)
        if here is None:
            return
        try:
            for tool in _TEXT_TOOLS:
                self._api.SetCurrentTool(tool)
                for text in self._texts():
                    if text.lower().endswith(".lst") and (_identity(os.path.dirname(text)) or ())[:2] == here[:2]:
                        raise CorpusError("%s would be replaced by a list made per text in %s: it is a chosen "
                                          "text; give another folder, or leave the text out" % (text, folder))
        finally:
            self._api.SetCurrentTool(self._tool)

    def _wrote(self, name):
        identity = _identity(name)
        if identity is not None:
            _written.add(identity)
        return name

    # ---- word lists ----

    def _run(self, call, discard=None, finished=bool, saved=None):
        """Runs one computation or save. Ctrl-C during it stops it and raises
        KeyboardInterrupt once it has returned; stop() makes it raise
        CorpusError("stopped"). Either way (and when on_progress raised)
        `discard` frees the partial result first. A save (`saved` gives the
        name written) that succeeded all the same was made: Ctrl-C then
        raises KeyboardInterrupt naming it, and a stop() is too late to
        count. A job that finished (`finished` of its result) shows the
        library's warnings and ends its progress with done = total and 100
        percent."""
        self._setstore.SetTemp2Longint((ctypes.c_int32 * 2)(0, 0))
        self._stopped = self._interrupted = False
        self._pending = None
        self._progress = None
        previous = None
        # Ctrl-C stops the run, unless SIGINT is ignored (a background job
        # started so keeps ignoring it, as the command does).
        if threading.current_thread() is threading.main_thread() and \
                signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
            try:
                previous = signal.signal(signal.SIGINT, self._on_sigint)
            except ValueError:
                previous = None
        temporary = {name: _identity(name) for name in _temporary_files()}
        try:
            self._api.SetProcessMessages(self._yield, None)
            result = call()
        finally:
            self._api.SetProcessMessages(_NO_YIELD, None)
            if previous is not None:
                signal.signal(signal.SIGINT, previous)
            for name, before in temporary.items():
                after = _identity(name)
                if after is not None and after != before:
                    _own_temporary_files[name] = after
        if (self._interrupted or self._stopped or self._pending is not None) and saved is not None and result:
            # The save was made: a stop that came too late to stop it says so.
            self._stopped = False
            if self._interrupted:
                self._pending = None
                raise KeyboardInterrupt("interrupted after saving " + saved())
            self._raise_pending()
        if self._interrupted or self._stopped or self._pending is not None:
            if discard is not None:
                discard()
            if self._interrupted:
                self._pending = None
                raise KeyboardInterrupt
            self._raise_pending()
            raise CorpusError("stopped")
        if finished(result):
            self._warn()
            _, total, percent, message = self._progress or (0, 0, 0, "")
            if self._progress is None or self._progress[:3] != (total, total, 100):
                self.on_progress(total, total, 100, message)
        return result

    def compute_word_list(self, per_text_folder=None):
        """One word list over the texts; with per_text_folder one ".lst" per
        text in that folder. Returns the count (rows, or lists written)."""
        if per_text_folder is None:
            self._check(self._run(lambda: self._api.ComputeWordList(0, None, _utf16("")), self._api.FreeUpWordlist))
        else:
            # The lists are made aside and put in place together once all are.
            folder = os.path.abspath(_path(per_text_folder))
            self._refuse_lists_of_texts_in(folder)
            with _writing_in(folder), _FolderAside(folder, ".lst") as aside:
                ok = self._run(lambda: self._api.ComputeWordList(-1, None, _utf16(aside.path)),
                               self._api.FreeUpWordlist)
                self._check(ok, aside.named_as_meant)
                aside.put_in_place("the word lists in " + folder)
        return self._api.GetWordlistCount()

    def word_list_count(self):
        return self._api.GetWordlistCount()

    def word_list_row(self, row, by_frequency=True):
        rec = WordlistEntry()
        self._api.GetWordListDetails(ctypes.byref(rec), row, 1 if by_frequency else 0)
        return _from_units(rec.word), rec.frequency, rec.number_of_texts

    def word_list_rows(self, by_frequency=True):
        """(word, frequency, texts) of every row the library holds (none once
        the word list is freed; the clusters' after compute_clusters)."""
        self._check_current()
        return _rows(lambda i: self.word_list_row(i, by_frequency), lambda row: not row[0])

    def save_word_list(self, name, fmt="lst"):
        """Saves as "lst" (the word-list file), "txt", "xml", "xlsx" or "rtf";
        returns the name written."""
        if fmt not in _FORMATS:
            raise ValueError("format must be one of " + ", ".join(_FORMATS))
        name = _output_name(name)
        self._refuse_chosen_texts(_saved_name(name, fmt, ".lst"))
        written = lambda: _from_units(self._api.GetSavedWordlistFilename())  # noqa: E731
        self._check(self._run(lambda: self._api.SaveWordList(_utf16(name), _FORMATS[fmt], None), saved=written))
        return self._wrote(written())

    def free_word_list(self):
        return self._api.FreeUpWordlist() != 0

    # ---- key words ----

    def _key_words_api(self):
        if getattr(self._api, "ComputeKeyWords", None) is None:
            raise CorpusError("this library has no key words")
        return self._api

    def compute_key_words(self, study, reference):
        """The key words of the word-list file `study` against the word-list
        file `reference`; returns their count."""
        api = self._key_words_api()
        for name in (_path(study), _path(reference)):
            why = _not_a_list(name)
            if why:
                raise CorpusError("%s: %s" % (name, why))
        study_u, reference_u = _utf16(os.path.abspath(_path(study))), _utf16(os.path.abspath(_path(reference)))
        differ = _different_word_settings(_path(study), _path(reference))
        if differ:
            warnings.warn("%s and %s were made with different word settings (%s): their words may not match"
                          % (_path(study), _path(reference), differ), RuntimeWarning, stacklevel=2)
        self._check(self._run(lambda: api.ComputeKeyWords(None, None, study_u, reference_u), api.FreeUpKeywords))
        return api.GetKeyWordlistCount()

    def key_word_count(self):
        return self._key_words_api().GetKeyWordlistCount()

    def key_word_row(self, row):
        rec = KeyWordEntry()
        self._key_words_api().GetKeyWordDetails(ctypes.byref(rec), row)
        return _from_units(rec.word), rec.frequency, rec.reference_frequency, rec.keyness

    def key_word_rows(self):
        """(word, frequency, reference frequency, keyness) of every key word,
        by keyness."""
        self._check_current()
        return _rows(self.key_word_row, lambda row: not row[0])

    def save_key_words(self, name, fmt="kws"):
        """Saves as "kws" (the keyword file), "txt", "xml", "xlsx" or "rtf";
        returns the name written."""
        if fmt not in _KEY_WORD_FORMATS:
            raise ValueError("format must be one of " + ", ".join(_KEY_WORD_FORMATS))
        api = self._key_words_api()
        name = _output_name(name)
        self._refuse_chosen_texts(_saved_name(name, fmt, ".kws"))
        written = lambda: _from_units(api.GetSavedKeyWordlistFilename())  # noqa: E731
        self._check(self._run(lambda: api.SaveKeyWordList(_utf16(name), _KEY_WORD_FORMATS[fmt], None), saved=written))
        return self._wrote(written())

    def reference_corpus(self):
        """The reference word list of the last key words computed."""
        return _from_units(self._key_words_api().GetReferenceCorpusFilename())

    def free_key_words(self):
        return self._key_words_api().FreeUpKeywords() != 0

    # ---- vedivarances ----

    _SEARCH_WORD_KINDS = {"search": 0, "tag context": 1, "exclusion": 2, "context": 3}

    def _vedivarance_api(self):
        if getattr(self._api, "ComputeVedivarance", None) is None:
            raise CorpusError("this library has no vedivarances")
        return self._api

    def set_tool(self, tool):
        """Chooses the tool whose texts add_file, add_folder and texts() use
        (0 word lists, 1 vedivarances); another value raises CorpusError."""
        if not isinstance(tool, int) or isinstance(tool, bool) or tool not in _TEXT_TOOLS:
            raise CorpusError("tool %r is not 0 (word lists) or 1 (vedivarances); the tool stays %d"
                              % (tool, self._tool))
        self._api.SetCurrentTool(tool)
        self._tool = tool

    def _kind(self, kind):
        if kind not in self._SEARCH_WORD_KINDS:
            raise ValueError("kind must be one of " + ", ".join(self._SEARCH_WORD_KINDS))
        return self._SEARCH_WORD_KINDS[kind]

    def add_search_words(self, words, kind="search"):
        """Adds search words ("/" separates several) to the list of that kind:
        "search", "context", "exclusion" or "tag context"."""
        api, k = self._vedivarance_api(), self._kind(kind)
        api.SetupSearchWords(k)
        self._check(api.AddASearchWord(_utf16(words), k))
        if k == 0:
            self._search_words += _split_search_words(words)

    def load_search_words(self, name, n=0):
        """Adds the non-empty lines of a text file (at most n; 0: all) as search words."""
        api = self._vedivarance_api()
        api.SetupSearchWords(0)
        self._check(api.LoadSearchWordsFromFile(_utf16(os.path.abspath(_path(name))), n))
        self._search_words += _search_words_of_file(os.path.abspath(_path(name)), n)

    def clear_search_words(self, kind="search"):
        api, k = self._vedivarance_api(), self._kind(kind)
        api.ClearSearchWords(k)
        if k == 0:
            self._search_words = []

    def compute_vedivarance(self, words=None):
        """The lines of the search words (replaced by `words` when given) in
        the texts of tool 1, which becomes the current tool; returns their count."""
        api = self._vedivarance_api()
        if words is not None:
            self.clear_search_words()
            self.add_search_words(words)
        self._tool = 1
        # What the run could not write beside its lines (the report of its
        # texts) comes as a warning.
        self._check(self._run(lambda: api.ComputeVedivarance(None, None), api.FreeUpConc))
        return api.GetVedivaranceCount()

    def vedivarance_count(self):
        return self._vedivarance_api().GetVedivaranceCount()

    def vedivarance_line(self, row):
        """(left context, search word, right context, text number from 1) of
        line `row`; ("", "", "", 0) past the end."""
        return _LineReader(self._vedivarance_api()).line(row)

    def vedivarance_lines(self):
        read = _LineReader(self._vedivarance_api()).line
        self._check_current()
        generation = self._generation

        def line(i):
            # A newer Corpus holds the libraries' lines now (_check_current).
            if _generation != generation:
                self._check_current()
            return read(i)
        return _rows(line, lambda row: row[3] == 0)

    def collocate_count(self):
        return self._vedivarance_api().GetCollocateCount()

    def collocate_row(self, row):
        """(search word, word, total, left, right, counts by position from the
        leftmost) of collocate row `row`; the search word as it was given
        ("" for a row of several); ("", "", 0, 0, 0, []) past the end."""
        rec = CollocateEntry()
        self._vedivarance_api().GetCollocateDetails(ctypes.byref(rec), row)
        counts = list(rec.freqs[:min(max(rec.freqs_used, 0), 51)])
        words = self._search_words
        search_word = words[rec.sw_number] if rec.w[0] and 0 <= rec.sw_number < len(words) else ""
        return search_word, _from_units(rec.w), rec.total, rec.total_left, rec.total_right, counts

    def vedivarance_hits(self, summary_file, lines_per_word=10, by_search_word=False, max_hits=2147483647):
        """Counts the hits of the search words in the current tool's texts and
        writes a summary (UTF-16 text) when there are any; returns the hits."""
        api = self._vedivarance_api()
        name = _output_name(summary_file)
        self._refuse_chosen_texts(name)
        hits = self._run(lambda: api.ComputeVedivaranceHits(_utf16(name), max_hits, lines_per_word,
                                                            -1 if by_search_word else 0), api.FreeUpConc,
                         finished=lambda hits: hits >= 0)
        if hits > 0:
            self._wrote(name)
        return hits

    def free_vedivarance(self):
        return self._vedivarance_api().FreeUpConc() != 0

    def collocates_for_word_list(self, save_folder, word_list_file):
        """Saves the collocates of each word of a word-list file that meets the
        collocate settings as "<word>.txt" in save_folder; returns (files
        saved, words in the word list)."""
        api = self._vedivarance_api()
        result = (ctypes.c_int32 * 2)(0, 0)
        folder = os.path.abspath(_path(save_folder))
        name = _utf16(os.path.abspath(_path(word_list_file)))
        # The files are made aside and put in place together at the end.
        with _writing_in(folder), _FolderAside(folder, ".txt") as aside:
            self._run(lambda: api.ComputeAndSaveCollocatesForWholeWordList(result, _utf16(aside.path), name),
                      finished=lambda _: result[1] > 0)
            # The call has no result of its own: nothing counted plus a
            # failure message (a missing list, a FIFO, a folder) is a failure.
            if result[0] == 0 and result[1] == 0:
                message = self.last_failure()
                if message and not _warnings_of(message):
                    raise CorpusError(aside.named_as_meant(message))
            aside.put_in_place("the collocate files in " + folder)
        return result[0], result[1]

    # ---- indexes ----

    def compute_index(self, name):
        """A word-list index of the texts; returns its name."""
        name = _output_name(name)
        self._refuse_chosen_texts(*_index_file_names(name))
        with _writing_in(os.path.dirname(name)):
            self._check(self._run(lambda: self._api.ComputeWordListIndex(_utf16(name))))
        return _from_units(self._api.GetSavedWordlistIndexFilename())

    def compute_clusters(self, size, index, out):
        out = _output_name(out)
        self._refuse_chosen_texts(_saved_name(out, "lst", ".lst"))
        self._check(self._run(lambda: self._api.ComputeWordListClusters(
            size, _utf16(os.path.abspath(_path(index))), _utf16(out)), self._api.FreeUpWordlist))
        return self._wrote(_from_units(self._api.GetSavedWordlistFilename()))

    def moving_window(self, index):
        self._check(self._run(lambda: self._api.ComputeAndSaveIndexMovingWindow(
            _utf16(os.path.abspath(_path(index))))))
        return _from_units(self._api.GetSavedWordlistIndexMovingWindowFilename())

    def _check_current(self):
        if self._generation != _generation:
            raise CorpusError("this Corpus was replaced by a newer one, which holds the libraries' texts, "
                              "results and settings (one Corpus at a time per process)")

    # ---- stopping ----

    def stop(self):
        """Ends the running computation early (call it from on_progress): it
        then raises CorpusError("stopped") and keeps no partial result."""
        self._stopped = True
        self._api.StopProcessing()


def _current_only(method):
    @functools.wraps(method)
    def checked(self, *args, **kwargs):
        self._check_current()
        return method(self, *args, **kwargs)
    return checked


# Every call on a Corpus that a newer one replaced raises CorpusError (but
# on_progress, the host's own).
for _name, _method in list(vars(Corpus).items()):
    if not _name.startswith("_") and _name != "on_progress" and callable(_method):
        setattr(Corpus, _name, _current_only(_method))
