// Small routines that several parts of the API library share: the case
// sensitivity of a tool's lemma, match or stop list, the set-up of the log
// switch, the copy of the settings files from one folder to another, the
// process-wide processing stage and the bug-report text made from it, the
// window-message notices to the controller and to the library's own window,
// the names of the cluster stop-at settings, and the release of the own
// window binding at unload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs {

// Window messages of the notices (WM_USER + n).
inline constexpr uint32_t kMsgNotifySender = 0x0400 + 228;
inline constexpr uint32_t kMsgNotice = 0x0400 + 1;

// The stored case sensitivity of a list kind for a tool (non-zero: case
// sensitive): kind 0 the lemma-list byte, kind 1 byte 104 of the match-list
// settings, kind 2 bits 24-31 of the stop-list settings; other kinds 0.
uint8_t LemmaMatchStopCaseSensitivity(uint8_t kind, uint8_t tool);

// The runtime log's file name := the shared log file name; logging is on when
// the shared switch is on, the name is not empty and the file exists.
void SetUpLogging();

// ---- processing stage ---------------------------------------------------------

// The process-wide record of the current processing stage.
struct TBugRec {
  std::u16string stage;
  std::u16string procedure;
};
const TBugRec& CurrentBugRec();
// Records the stage (and logs "stage: procedure" when logging is on).
void SetProcessingStage(const std::u16string& stage, const std::u16string& procedure);
// The bug-report text made from the recorded stage and procedure.
std::u16string BugReportMessage();

// ---- window-message notices -------------------------------------------------------

// WM_USER+228 to the controller: wParam the current tool, lParam the own window.
void NotifyControllerOfSender();
// When the own window is set, differs from the controller's and a controller
// window is registered: NotifyControllerOfSender, then WM_USER+1 with the code
// in bits 0-15 and the current tool in bits 16-23; true. Otherwise nothing is
// posted and the result is false.
bool PostToController(uint16_t code);
// WM_USER+1 with the same wParam and lParam to the own window (set or not).
bool PostToOwnWindow(uint16_t code);
// At unload: logs, unregisters the own window from the controller when it is
// set and the tool is not the controller, and clears the own window.
void UnbindOwnWindow();

// ---- cluster stop-at names ---------------------------------------------------------

// The name of a cluster stop-at setting: 0 no limits, 1-5 stop at a break
// (punctuation, sentence, paragraph, heading, section), 6 end of text; "" for
// other values.
std::u16string StopAtName(int32_t setting);

// ---- file names ----------------------------------------------------------------------------

// Whether texts of the locale's primary language carry combining characters:
// they are read with precomposed characters required.
bool LanguageHasCombiningCharacters(uint32_t lcid);

// In a namespace of its own: a unit may still have a local routine of the
// same name.
namespace filenames {
// A word made safe as one file-name component: "/", "\" and control
// characters become "_", and so does a leading "."; an empty name is "_".
// The result is cut (never inside a character) to at most max_utf8_bytes
// bytes of UTF-8, so it is never "", "." or "..", and never leaves its folder.
std::u16string AcceptableFilename(const std::u16string& name, size_t max_utf8_bytes = 255);
}  // namespace filenames

// ---- settings copy -------------------------------------------------------------------

// Kinds of installable files (Texetype) and their extensions.
enum TExeType : uint8_t {
  et_exe, et_dll, et_bpl, et_dat, et_zip, et_hlp, et_cnt, et_pdf, et_ini,
  et_txt, et_stp, et_xml, et_tag, et_rtf, et_chm, et_els, et_res,
};
std::u16string ExtensionOfKind(uint8_t kind);

struct TInstallableFile {
  std::u16string name;        // without extension
  std::u16string collection;  // the part of the suite it belongs to
  uint8_t kind;               // TExeType
};
// The suite's installable files.
const std::vector<TInstallableFile>& InstallableFiles();

// The settings files relative to a settings folder: every installable file of
// kind 3 or 5-15 with its extension, then "interfaces/" + each "*.lng" file of
// the source folder's "interfaces" folder.
std::vector<std::u16string> SettingsFileNames(const std::u16string& source_folder);

// Answers of a replace question (the dialogs' values).
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;
inline constexpr int32_t kAnswerNoToAll = 9;
inline constexpr int32_t kAnswerYesToAll = 10;

// Copies one settings file. A missing source gives 1 and copies nothing.
// The destination folder is made when missing. An existing destination is
// replaced only when `ask` is false (asking takes the answer "no", 7, which is
// returned without copying); a replaced destination is kept as ".bak" first.
// The copy goes to a temporary file beside the destination and is renamed
// into place. Returns the answer (1 when nobody was asked), or -1 on failure.
int32_t CopyOneSettingsFile(const std::u16string& source, const std::u16string& destination,
                            bool& ask);

// Copies the settings files from one folder to another (see the .cpp).
// False when the folders are the same (ignoring letter case), when the
// destination has less than 10 MB free, or when a copy fails.
bool CopiedSettingsFolder(const std::u16string& from, const std::u16string& to);

}  // namespace qs
