// The command line; see options.h.
#include "options.h"

#include <algorithm>
#include <cstdlib>

#include "terminal.h"
#include "utf.h"

namespace corpus {

namespace {

// Turns the program's arguments into one Options value or ends the run through UsageError or
// PrintUsage. Parse first checks the encoding of the arguments, then reads the options before the
// command, then those after it, and last applies the rules of the chosen command, so those rules
// see the options in whatever order they were typed. Count, ExportFormat and RefuseOtherExtension
// judge single values for it. No file is looked at here: names are judged by their spelling alone,
// and output_names.cpp does the checks that need the file system.
const char kUsage[] =
    "Usage:\n"
    "  corpus wordlist (-o FILE | --per-text DIR) [--export FMT[,FMT...]] [--top N]\n"
    "                  [--mask MASKS] [-r] [--exclude DIRS] [-q] PATH...\n"
    "  corpus index -o NAME [--mask MASKS] [-r] [--exclude DIRS] [-q] PATH...\n"
    "  corpus keywords -o FILE [--export FMT[,FMT...]] [--top N] [-q] STUDY.lst REFERENCE.lst\n"
    "  corpus vedivarance -w WORDS [-o FILE] [--save FILE [--export FMT[,FMT...]]]\n"
    "                  [--top N] [--width N] [--collocates N] [--mask MASKS] [-r]\n"
    "                  [--exclude DIRS] [-q] PATH...\n"
    "  corpus settings [--write FILE]\n"
    "  corpus --help        corpus COMMAND --help\n"
    "\n"
    "  wordlist -o FILE     one word list over all texts, saved as FILE (\".lst\" added\n"
    "                       to a name without extension; a name with the extension\n"
    "                       of another file the suite writes, such as \".txt\", is\n"
    "                       refused)\n"
    "  wordlist --per-text DIR   one word list per text, written into DIR\n"
    "  index -o NAME        a word-list index of the texts (NAME.tokens, .types, ...)\n"
    "  keywords -o FILE     the key words of the word list STUDY.lst against the word\n"
    "                       list REFERENCE.lst, saved as FILE (\".kws\" added to a\n"
    "                       name without extension; as with wordlist, a name with\n"
    "                       another file's extension is refused)\n"
    "  vedivarance -w WORDS the lines where the search words WORDS occur (several\n"
    "                       separated by \"/\"; \"*\" and \"?\" are wildcards), printed\n"
    "                       as left context, search word, right context: TAB\n"
    "                       separated, 40 characters a side; on a terminal lined up\n"
    "                       on the search word (marked), as much as fits a line.\n"
    "                       The lines come in the order of the setting\n"
    "                       \"vedivarance sort\" of the settings file's section\n"
    "                       [VEDIVARANCES] (with no settings file L1,R1,R1: by the\n"
    "                       word just left of the search word, then by the word\n"
    "                       just right of it; once a settings file is read R1,R2,R3\n"
    "                       unless it names another sort).\n"
    "                       The number of lines is printed last, on stderr.\n"
    "                       -o FILE writes a summary of the hits per search word\n"
    "                       (UTF-16 text); --save FILE saves the vedivarance\n"
    "                       (\".cnc\" added to a name without extension; as with\n"
    "                       wordlist, a name with another file's extension is\n"
    "                       refused) with the lists its settings compute beside\n"
    "                       it. The names of the files written go to stderr.\n"
    "\n"
    "  settings             prints the settings file a run reads and whether it exists\n"
    "  settings --write FILE  writes the settings in force (factory defaults and what\n"
    "                       the settings file changes) as a complete settings file\n"
    "\n"
    "  PATH                 a text file, or a folder whose files matching MASKS are read\n"
    "  --mask MASKS         file masks for folders, separated by \";\" (default \"*.txt\";\n"
    "                       a comma is part of a mask)\n"
    "  -r                   also read the folders below a folder\n"
    "  --exclude DIRS       folders to leave out, separated by \";\": a name alone\n"
    "                       wherever it is, a path (a relative one from the current\n"
    "                       folder) that folder only\n"
    "  --export FMT,...     also export as txt, xml, xlsx or rtf (beside FILE; for a\n"
    "                       vedivarance, beside the --save FILE)\n"
    "  --top N              print the N most frequent words: word, frequency, texts\n"
    "                       (keywords: the N first key words: word, frequency,\n"
    "                       reference frequency, keyness; vedivarance: the N first\n"
    "                       lines, all when not given)\n"
    "  --width N            vedivarance: N characters of context a side (0-10000)\n"
    "  --collocates N       vedivarance: print the first N collocate rows instead of\n"
    "                       the lines: search word, word, total, left, right, then\n"
    "                       the counts by position from the leftmost (TAB\n"
    "                       separated; on a terminal under a heading line)\n"
    "  -q                   no progress line\n"
    "  --settings FILE      read the settings file FILE instead of the user's (any\n"
    "                       command; see 'corpus settings')\n"
    "  -q and --settings FILE may also come before the command.\n";

// The number is the format's place in kExportNames (output_names.cpp) and goes to the library's
// save as its format argument, so the two orders must stay alike; 4 is taken there by the list's
// own format. The match is exact: "TXT" and an empty name are refused. The function has no return
// after UsageError, so it relies on that call not coming back.
int ExportFormat(const std::string& name) {
  if (name == "txt") return 0;
  if (name == "xml") return 1;
  if (name == "xlsx") return 2;
  if (name == "rtf") return 3;
  UsageError("unknown export format '" + name + "' (txt, xml, xlsx, rtf)");
}

// A number 0..most given to option `option`.
int Count(const std::string& option, const std::string& n, long most) {
  char* end = nullptr;
  const long v = std::strtol(n.c_str(), &end, 10);
  // An empty text needs its own test, since strtol then gives 0 with `end` at the terminator, as
  // for a good number. "5x" fails because `end` stops at the "x". A number too big for long comes
  // back as LONG_MAX, or LONG_MIN when negative, and falls to the range tests. Leading blanks and
  // a "+" are accepted.
  if (n.empty() || *end != 0 || v < 0 || v > most)
    UsageError(option + " needs a number from 0 to " + std::to_string(most) + ", not '" + n + "'");
  // The cast loses nothing: the largest `most` a caller gives is 100000000, which fits an int.
  return static_cast<int>(v);
}

// --help: the usage on stdout; a stdout that cannot take it is a failure.
[[noreturn]] void PrintUsage() {
  std::fputs(kUsage, stdout);
  FlushOutput();
  std::exit(0);
}

// The extension of a file name, lower-cased ("" when it has none).
std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A dot before the last "/" belongs to a folder, so "a.b/c" has no extension, and neither has
  // "a.", where nothing follows the dot. A leading dot does count: ".txt" gives "txt", unlike in
  // ExtensionDot of output_names.cpp.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name.size()) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// A result file keeps the name it is given when that has an extension: a
// name ending in the extension of another file the suite writes (an
// export's, another tool's, an index's) would make a file that its
// extension misnames, so it is refused.
void RefuseOtherExtension(const std::string& option, const std::string& name, const std::string& own,
                          const char* what) {
  // Written without the dot and in lower case, the form ExtensionOf gives. The callers' own
  // extensions stand here too, so that each is refused for the other kinds of result.
  static const char* const kWritten[] = {"lst", "kws", "cnc", "txt", "xml", "xlsx", "rtf",
                                         "tokens", "types", "stats", "markup"};
  const std::string ext = ExtensionOf(name);
  // Only a known extension of another kind goes on to the error. "list.dat" passes and is kept as
  // it is; a name without extension passes because "" is not in the table, and OwnFileName adds
  // the extension later.
  if (ext == own || std::find(std::begin(kWritten), std::end(kWritten), ext) == std::end(kWritten)) return;
  // Cuts the extension and its dot: "out.txt" has 7 characters, less 3 and 1 leaves "out".
  // Lower-casing did not change the length, so this holds for "out.TXT" as well.
  const std::string stem = name.substr(0, name.size() - ext.size() - 1);
  UsageError(option + " " + name + ": " + what + " is saved as a \"." + own + "\" file, not \"." + ext +
             "\" (give " + stem + " or " + stem + "." + own + ")");
}

}  // namespace

std::u16string Wide(const std::string& arg) {
  std::u16string w;
  if (!FromUtf8(arg, &w)) UsageError("argument is not valid UTF-8: " + arg);
  return w;
}

std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A leading dot counts as the start of an extension, so ".tokens" gives "", which
  // RefuseUnfitOutputNames relies on to refuse such an index name. Names that differ only in
  // extension, such as "out.lst" and "out.kws", give one base and so share one lock.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
}

Options Parse(int argc, char** argv) {
  Options o;
  // Done for the whole command line before an option is acted on, so even --help does not hide a
  // bad argument. The message gives the argument's position because its bytes could not be printed
  // as text.
  for (int i = 1; i < argc; ++i) {
    std::u16string w;
    if (!FromUtf8(argv[i], &w)) UsageError("argument " + std::to_string(i) + " is not valid UTF-8");
  }
  // The options of every command may also come before the command.
  int at = 1;
  // Stops at the first argument without a leading "-". An empty argument stops it too, its first
  // character being the terminator, and is then refused as an unknown command.
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string a = argv[at];
    if (a == "--help" || a == "-h") PrintUsage();
    if (a == "-q") {
      o.quiet = true;
    } else if (a == "--settings") {
      if (at + 1 >= argc) UsageError("option '" + a + "' needs a settings file");
      // Steps onto the value, and the loop's own increment then steps past it. The value is taken
      // even when it begins with "-".
      o.settings = argv[++at];
    } else {
      UsageError("unknown option '" + a + "' before the command");
    }
  }
  // Reached with no arguments at all and also when only options were given, as in "corpus -q".
  if (at >= argc) UsageError("no command");
  const std::string first = argv[at];
  if (first != "wordlist" && first != "index" && first != "keywords" && first != "vedivarance" &&
      first != "settings")
    UsageError("unknown command '" + first + "'");
  o.command = first;
  for (int i = at + 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's `i` onto the value, so a branch may call it only once and only after its
    // option has matched. The next argument is taken whatever it looks like: "-o -q" names a file
    // "-q".
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) UsageError("option '" + a + "' needs " + what);
      return argv[++i];
    };
    // Most branches also test the command. An option that belongs to another command therefore
    // matches none of them and ends as unknown, as "--top" does with index. A repeated
    // single-valued option keeps its last value, while --export adds to the formats already given.
    if (a == "--help" || a == "-h") {
      PrintUsage();
    } else if (a == "-o") {
      o.out = value("a file name");
    } else if (a == "--per-text" && o.command == "wordlist") {
      o.per_text = value("a folder");
    } else if (a == "-w" && o.command == "vedivarance") {
      o.words = value("search words");
    } else if (a == "--save" && o.command == "vedivarance") {
      o.save = value("a file name");
    } else if (a == "--export" && o.command != "index") {
      const std::string list = value("formats");
      size_t start = 0;
      // The "<=" lets an empty last piece be seen: with "txt," the second round starts at 4, the
      // list's size, and the empty name is refused. After a proper last piece `start` is size + 1
      // and the loop ends. A format given twice is kept twice, and RefuseClashingOutputs finds the
      // equal names.
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        o.exports.push_back(ExportFormat(list.substr(start, comma - start)));
        start = comma + 1;
      }
    } else if (a == "--top" && o.command != "index") {
      o.top = Count(a, value("a number"), 100000000);
    } else if (a == "--width" && o.command == "vedivarance") {
      o.width = Count(a, value("a number"), 10000);
    } else if (a == "--collocates" && o.command == "vedivarance") {
      o.collocates = Count(a, value("a number"), 100000000);
    } else if (a == "--mask" && o.command != "keywords") {
      o.masks = value("masks");
    } else if (a == "-r" && o.command != "keywords") {
      o.recursive = true;
    } else if (a == "--exclude" && o.command != "keywords") {
      o.exclude = value("folders");
    } else if (a == "-q") {
      o.quiet = true;
    } else if (a == "--settings") {
      o.settings = value("a settings file");
    } else if (a == "--write" && o.command == "settings") {
      o.write_settings = value("a file name");
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" and "--" end here too, so a text whose name begins with "-" has to be given as
      // "./-name".
      UsageError("unknown option '" + a + "'");
    } else {
      o.paths.push_back(a);
    }
  }
  // Returns before the test for a missing PATH, which the commands that read texts need and this
  // one must not meet.
  if (o.command == "settings") {
    if (!o.paths.empty()) UsageError("settings takes no PATH");
    return o;
  }
  if (o.command == "keywords") {
    // Exactly two, kept in the order typed, since only their places tell the study list from the
    // reference list.
    if (o.paths.size() != 2) UsageError("keywords needs STUDY.lst and REFERENCE.lst");
    if (!o.out) UsageError("keywords needs -o FILE");
    RefuseOtherExtension("-o", *o.out, "kws", "the key-word list");
    return o;
  }
  if (o.paths.empty()) UsageError("no PATH given");
  if (o.command == "vedivarance") {
    if (!o.words || o.words->empty()) UsageError("vedivarance needs -w WORDS");
    // The exports take their names from the --save file (see OutputsOf), so -o alone gives them
    // none. The -o summary is written under the name as given and has no extension check, so
    // "hits.txt" is fine there.
    if (!o.exports.empty() && !o.save) UsageError("--export needs --save FILE");
    if (o.save) RefuseOtherExtension("--save", *o.save, "cnc", "a vedivarance");
  } else if (o.command == "index") {
    // No extension check is needed: OutputsOf cuts the extension off and adds the index's own, so
    // "idx.tokens" and "idx" name the same files.
    if (!o.out) UsageError("index needs -o NAME");
  } else {
    if (o.out && o.per_text) UsageError("-o and --per-text cannot be used together");
    if (!o.out && !o.per_text) UsageError("wordlist needs -o FILE or --per-text DIR");
    // `top` is tested for being given, not for its value, so "--top 0" is refused here as well.
    if (o.per_text && (!o.exports.empty() || o.top)) UsageError("--export and --top need -o FILE");
    if (o.out) RefuseOtherExtension("-o", *o.out, "lst", "a word list");
  }
  return o;
}

}  // namespace corpus
