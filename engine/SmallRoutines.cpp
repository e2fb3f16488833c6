/*
 * Gives the parts of the library their common services: log set-up, the processing stage, window
 * notices, setting names, file-name cleaning and the copying of settings files. The stage lives in
 * one process-wide record, which SetProcessingStage fills and BugReportMessage reads. Notices take
 * the own window and the current tool from the process state, so the own window must be set before
 * PostToController can succeed, and UnbindOwnWindow ends that. A settings copy runs from
 * CopiedSettingsFolder, which gets its list from SettingsFileNames and hands each file that exists
 * to CopyOneSettingsFile.
 */
#include "engine/SmallRoutines.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/folders.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "platform/tool_names.h"
#include "setstore7.h"

namespace qs {
namespace fs = std::filesystem;

namespace {

// Replaces the first two "%s" from left to right in one pass. Inserted text is not scanned again,
// so a "%s" inside an argument stays as it is, and so does a third one in the pattern. A pattern
// with one "%s" ignores b.
std::u16string Fmt2(const std::u16string& pattern, const std::u16string& a, const std::u16string& b) {
  std::u16string out;
  const std::u16string* args[2] = {&a, &b};
  int next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && next < 2) {
      out += *args[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool Logging() { return qs::rt::RuntimeLog().Keeping(); }

void Log(const std::u16string& text) {
  if (Logging()) qs::rt::AddToLogFile(text);
}

fs::path P(const std::u16string& p) { return fs::path(qs::rt::Utf16ToUtf8(p)); }

// Built on first use, so it can be called during the start-up of other static objects. The record
// is shared by the whole process and has no lock of its own.
TBugRec& BugRec() {
  static TBugRec rec;
  return rec;
}

// Packs both values into one word: code 5 from tool 2 gives 0x00020005.
uint32_t NoticeWParam(uint16_t code) {
  return static_cast<uint32_t>(code) | (static_cast<uint32_t>(qs::rt::CurrentTool()) << 16);
}

}  // namespace

uint8_t LemmaMatchStopCaseSensitivity(uint8_t kind, uint8_t tool) {
  switch (kind) {
    case 0:
      return GetLemmaListSettings(tool);
    case 1: {
      // The settings call fills a caller's buffer, of which only byte 104 is wanted here; the zero
      // fill gives 0 if that byte is not written.
      uint8_t rec[106] = {};
      GetMatchListSettings(tool, rec);
      return rec[104];
    }
    case 2:
      // The case flag is the top byte of the packed settings: 0x01000000 gives 1. The unsigned
      // cast keeps a set top bit from being extended by the shift.
      return static_cast<uint8_t>(static_cast<uint32_t>(GetStopListSettings(tool)) >> 24);
    default:
      return 0;
  }
}

void SetUpLogging() {
  const char16_t* name = GetTheLogFilename();
  // A null name becomes an empty one, which turns logging off below.
  std::u16string file = name ? std::u16string(name) : std::u16string();
  qs::rt::LogWriter& log = qs::rt::RuntimeLog();
  log.SetLogFilename(file);
  std::error_code ec;
  // With the error code passed in, a path that cannot be examined counts as no file instead of
  // throwing, so logging stays off. The log file is not created here; it has to exist already.
  log.SetKeeping(GetLogging() != 0 && !file.empty() && fs::is_regular_file(P(file), ec));
}

const TBugRec& CurrentBugRec() { return BugRec(); }

void SetProcessingStage(const std::u16string& stage, const std::u16string& procedure) {
  Log(Fmt2(u"%s: %s", stage, procedure));
  BugRec().stage = stage;
  BugRec().procedure = procedure;
}

std::u16string BugReportMessage() {
  return Fmt2(u"An internal fault occurred during %s (%s).", BugRec().stage, BugRec().procedure);
}

void NotifyControllerOfSender() {
  qs::rt::PostMessage(GetShellWnd(), kMsgNotifySender, qs::rt::CurrentTool(), qs::rt::OwnWindow());
}

bool PostToController(uint16_t code) {
  const uint32_t own = qs::rt::OwnWindow();
  const uint32_t shell = GetShellWnd();
  // The controller has nothing to tell itself, and without both windows the notice would have no
  // sender or no receiver.
  if (own == 0 || own == shell || shell == 0) return false;
  // The sender notice goes first, so the controller can know the window and tool before the notice
  // with the code arrives.
  NotifyControllerOfSender();
  qs::rt::PostMessage(shell, kMsgNotice, NoticeWParam(code), own);
  return true;
}

bool PostToOwnWindow(uint16_t code) {
  const uint32_t own = qs::rt::OwnWindow();
  qs::rt::PostMessage(own, kMsgNotice, NoticeWParam(code), own);
  return true;
}

void UnbindOwnWindow() {
  const uint8_t tool = qs::rt::CurrentTool();
  Log(Fmt2(u"unset %s main window and quit quillo_minimal", qs::rt::ShortToolFilename(tool), u""));
  const uint32_t own = qs::rt::OwnWindow();
  if (own != 0 && tool != qs::rt::kControllerTool) UnSetWnd(tool, own);
  // Cleared last, since the lines above still need the handle. From here on PostToController
  // returns false.
  qs::rt::SetOwnWindow(0);
}

std::u16string StopAtName(int32_t setting) {
  static const char16_t* const kBreaks[] = {u"punctuation", u"sentence", u"paragraph", u"heading",
                                            u"section"};
  if (setting == 0) return u"no limits";
  // Setting 3 takes kBreaks[2] and gives "stop at paragraph break".
  if (setting >= 1 && setting <= 5) return Fmt2(u"stop at %s break", kBreaks[setting - 1], u"");
  if (setting == 6) return u"stop at end of text";
  return u"";
}

std::u16string ExtensionOfKind(uint8_t kind) {
  // The order must follow TExeType, since the kind is the index: et_txt is 9 and finds ".txt". A
  // new kind needs its extension at the same place, and the bound below has to move with the last
  // kind.
  static const char16_t* const kExt[] = {u".exe", u".dll", u".bpl", u".dat", u".zip", u".hlp",
                                         u".cnt", u".pdf", u".ini", u".txt", u".stp", u".xml",
                                         u".tag", u".rtf", u".chm", u".els", u".res"};
  return kind <= et_res ? kExt[kind] : u"";
}

const std::vector<TInstallableFile>& InstallableFiles() {
  // The list is built once, on the first call, and later calls return the same vector, so
  // references to it stay valid. Tools without a short file name are left out.
  static const std::vector<TInstallableFile> files = [] {
    std::vector<TInstallableFile> v;
    // The tool programs.
    for (uint8_t t = 0; t < qs::rt::kToolCount; ++t)
      if (!qs::rt::ShortToolFilename(t).empty())
        v.push_back({qs::rt::ShortToolFilename(t), u"programs", et_exe});
    // The libraries.
    for (const char16_t* lib : {u"libSetstore7", u"libLemmatix", u"libCorpusapi", u"libCodenamer"})
      v.push_back({lib, u"libraries", et_dll});
    // Settings and data files kept in the settings folder.
    v.push_back({qs::rt::ShortToolFilename(qs::rt::kControllerTool), u"settings", et_ini});
    v.push_back({u"html_entities", u"settings", et_txt});
    v.push_back({u"languages", u"settings", et_xml});
    v.push_back({u"stop_words_basic", u"lists", et_stp});
    v.push_back({u"text_markup", u"tags", et_tag});
    v.push_back({u"user_guide", u"documents", et_pdf});
    return v;
  }();
  return files;
}

std::vector<std::u16string> SettingsFileNames(const std::u16string& source_folder) {
  std::vector<std::u16string> names;
  // The kind range is numeric and so depends on the order of TExeType. Programs, libraries, zip
  // and res files fall outside it.
  for (const TInstallableFile& f : InstallableFiles())
    if (f.kind == et_dat || (f.kind >= et_hlp && f.kind <= et_els))
      names.push_back(f.name + ExtensionOfKind(f.kind));
  std::error_code ec;
  fs::path dir = P(source_folder) / "interfaces";
  std::vector<std::u16string> lng;
  // A missing "interfaces" folder sets ec and the loop does not run, so the list simply has no
  // language files.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".lng") continue;
    lng.push_back(u"interfaces/" + qs::rt::Utf8ToUtf16(it->path().filename().string()));
  }
  // Directory order is unspecified; sorting makes the copy order the same on each run.
  std::sort(lng.begin(), lng.end());
  names.insert(names.end(), lng.begin(), lng.end());
  return names;
}

int32_t CopyOneSettingsFile(const std::u16string& source, const std::u16string& destination,
                            bool& ask) {
  std::error_code ec;
  fs::path src = P(source), dst = P(destination);
  // A missing source is no failure: it returns the same 1 as a finished copy.
  if (!fs::is_regular_file(src, ec)) return 1;
  if (!qs::rt::MadeFolderOf(destination)) return -1;
  int32_t answer = 1;
  if (fs::exists(dst, ec)) {
    if (ask) {
      // The replace question takes the answer "no": the existing file stays.
      qs::rt::AddToLogFile(u"not replaced with the new version: " + destination);
      return kAnswerNo;
    }
    // An older ".bak" is overwritten, so only the last replaced version is kept. If the backup
    // fails, the destination is left alone.
    fs::copy_file(dst, fs::path(dst.string() + ".bak"), fs::copy_options::overwrite_existing, ec);
    if (ec) return -1;
  }
  // The copy gets the source's permissions.
  const fs::perms perms = fs::status(src, ec).permissions();
  std::ifstream in(src, std::ios::binary);
  if (ec || !in) return -1;
  qs::rt::SafeFileOptions options;
  options.rule = qs::rt::SafeFileMode::kExact;
  options.mode = static_cast<mode_t>(perms & fs::perms::mask);
  options.sync = false;
  std::unique_ptr<qs::rt::SafeFile> out = qs::rt::SafeFile::Create(dst.string(), options);
  if (!out) return -1;
  char buf[65536];
  // The last read usually comes up short and fails, but its bytes still count. A file of 70000
  // bytes gives 65536, then 4464, then 0, which ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    if (!out->Write(buf, static_cast<size_t>(in.gcount()))) return -1;
  // The loop ends alike at the end of the file and on a read error; bad() tells them apart, so a
  // partly read source is not renamed into place.
  if (in.bad() || !out->Commit()) return -1;
  return answer;
}

bool CopiedSettingsFolder(const std::u16string& from, const std::u16string& to) {
  Log(Fmt2(u"copying settings from %s to %s", from, to));
  // Trailing separators and letter case are ignored, so "/data/set/" and "/Data/Set" match. A lone
  // "/" is kept.
  auto norm = [](std::u16string f) {
    while (f.size() > 1 && (f.back() == u'/' || f.back() == u'\\')) f.pop_back();
    return qs::rt::UpperCased(qs::rt::kDefaultLCID, f);
  };
  if (norm(from) == norm(to)) {
    Log(u"they match, so quit this");
    return false;
  }
  std::vector<std::u16string> names = SettingsFileNames(from);
  // At least 10 MB must be free where the destination lies (its nearest
  // existing folder); the question about little disk space takes "no".
  std::error_code ec;
  // The destination may not exist yet and statvfs needs an existing path, so the search climbs:
  // for "/a/b/c" with only "/a" present it stops at "/a". A relative path can run out and become
  // empty, which counts as too little space.
  fs::path probe = P(to);
  while (!probe.empty() && !fs::exists(probe, ec)) probe = probe.parent_path();
  struct statvfs sv {};
  // The block count is widened before the multiplication so that large disks do not overflow. 2560
  // free blocks of 4096 bytes are exactly 10485760 and just pass.
  if (probe.empty() || statvfs(probe.c_str(), &sv) != 0 ||
      static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize < 10485760ULL) {
    qs::rt::Fail(u"too little disk space to copy the settings to " + to);
    return false;
  }
  // While this is true, a file already at the destination stays, and its answer 7 is not negative,
  // so the loop goes on.
  bool ask = true;
  for (const std::u16string& name : names) {
    std::u16string src = from + u"/" + name;
    if (!fs::is_regular_file(P(src), ec)) continue;
    std::u16string dst = to + u"/" + name;
    int32_t answer = CopyOneSettingsFile(src, dst, ask);
    if (answer == kAnswerNoToAll) break;
    if (answer == kAnswerYesToAll) ask = false;
    // The first failure ends the copy; files copied before it stay at the destination.
    if (answer < 0) {
      qs::rt::Fail(u"failed to save " + dst);
      return false;
    }
  }
  return true;
}

// ---- languages ----------------------------------------------------------------------------

bool LanguageHasCombiningCharacters(uint32_t lcid) {
  // The low ten bits of a locale id are its primary language, so 0x0401 and 0x0801 both give 0x01.
  switch (lcid & 0x3FF) {
    case 0x01:  // Arabic
    case 0x0D:  // Hebrew
    case 0x1E:  // Thai
    case 0x2A:  // Vietnamese
    case 0x39:  // Hindi
    case 0x45:  // Bengali
    case 0x46:  // Punjabi
    case 0x47:  // Gujarati
    case 0x48:  // Odia
    case 0x49:  // Tamil
    case 0x4A:  // Telugu
    case 0x4B:  // Kannada
    case 0x4C:  // Malayalam
    case 0x4E:  // Marathi
    case 0x4F:  // Sanskrit
    case 0x51:  // Tibetan
    case 0x53:  // Khmer
    case 0x54:  // Lao
    case 0x55:  // Burmese
    case 0x5B:  // Sinhala
    case 0x61:  // Nepali
      return true;
    default:
      return false;
  }
}

// ---- file names ----------------------------------------------------------------------------

std::u16string filenames::AcceptableFilename(const std::u16string& name, size_t max_utf8_bytes) {
  // Works through the name one character at a time, a surrogate pair counting as one, and stops at
  // the first that no longer fits. "../x" becomes "_._x": only the leading dot is replaced, the
  // slash always is.
  std::u16string out;
  size_t bytes = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool pair = high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF;
    // Separators, controls and halves of no pair cannot stand in a name.
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || (c >= 0xD800 && c <= 0xDFFF && !pair)) c = u'_';
    if (out.empty() && c == u'.') c = u'_';
    // Counted after the replacement, so a "_" costs one byte whatever it stands for. A pair takes
    // 4 bytes in UTF-8.
    const size_t n = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + n > max_utf8_bytes) break;
    bytes += n;
    out += c;
    // Takes the low half along and steps over it, so the next round does not see it as half of no
    // pair.
    if (pair) out += name[++i];
  }
  if (out.empty()) out = u"_";
  return out;
}

}  // namespace qs
