// The exports that let a host name the initialisation file the set-up reads,
// see the warnings of the last reading, and write the settings in force.
#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "controller/IniSettings.h"
#include "corpusapi.h"
#include "platform/folders.h"
#include "platform/mem_ini_file.h"

using namespace qs;
using namespace qs::api;

namespace {

std::u16string TextOf(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

// A relative name taken from the current folder: the reader takes the
// file's folder as the user read/write folder, which must be a real one.
std::u16string Absolute(const std::u16string& name) {
  if (name.empty() || name[0] == u'/') return name;
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return name;
  return rt::PathFromUtf8(buf) + u"/" + name;
}

}  // namespace

extern "C" {

CORPUSAPI_API int16_t UseSettingsFile(const char16_t* file_name) {
  return RunExport(u"UseSettingsFile", ExportKind::kAction, kFalse, [&]() -> int16_t {
    const std::u16string name = Absolute(TextOf(file_name));
    if (name.empty()) {
      ChooseIniFile(std::nullopt);
      return kTrue;
    }
    const rt::TMyMemIniFile file(name);
    if (!file.Exists()) {
      Fail(name + u": no such settings file");
      return kFalse;
    }
    if (!file.Loaded()) {
      Fail(name + u": " + file.Error());
      return kFalse;
    }
    if (const std::optional<std::u16string> why = IniFileSyntaxError(name)) {
      Fail(*why);
      return kFalse;
    }
    ChooseIniFile(name);
    return kTrue;
  });
}

CORPUSAPI_API int32_t GetSettingsFileName(char16_t* buf, int32_t capacity) {
  return RunExport(u"GetSettingsFileName", ExportKind::kQuery, int32_t{0},
                   [&] { return CopyToCallerBuffer(IniFileInUse().value_or(u""), buf, capacity); });
}

CORPUSAPI_API int16_t WriteSettingsFile(const char16_t* file_name) {
  return RunExport(u"WriteSettingsFile", ExportKind::kAction, kFalse, [&]() -> int16_t {
    std::u16string name = Absolute(TextOf(file_name));
    if (name.empty()) {
      Fail(u"WriteSettingsFile: no file name");
      return kFalse;
    }
    // As for every result a run writes: a missing folder is made.
    std::u16string why;
    if (!rt::MadeFolderOf(name, &why)) {
      Fail(u"WriteSettingsFile: could not make the folder of " + name + (why.empty() ? u"" : u": " + why));
      return kFalse;
    }
    if (!ReadOrWriteIniSettings(name, 0)) {
      FailUnlessSaid(name + u": could not be written");
      return kFalse;
    }
    return kTrue;
  });
}

CORPUSAPI_API int32_t GetSettingsWarnings(char16_t* buf, int32_t capacity) {
  return RunExport(u"GetSettingsWarnings", ExportKind::kQuery, int32_t{0}, [&] {
    std::u16string text;
    for (const std::u16string& w : IniReadWarnings()) text += w + u"\n";
    return CopyToCallerBuffer(text, buf, capacity);
  });
}

}  // extern "C"
