// The controller's initialisation file at set-up; see SetupIniFile.h.
#include "api/SetupIniFile.h"

#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/tool_names.h"

namespace qs::api {

std::u16string ControllerIniFileName() {
  std::optional<std::u16string> folder = rt::SettingsFolder();
  if (!folder || folder->empty()) folder = rt::DocumentsFolder();
  if (!folder || folder->empty()) return {};
  return *folder + u"/" + rt::ShortToolFilename(rt::kControllerTool) + u".ini";
}

void ReadControllerIniFile() {
  const std::u16string name = ControllerIniFileName();
  // The initialisation-file reader is not part of this build yet: the
  // settings block keeps what it holds.
  rt::AddToLogFile(u"initialisation file not read: " + name);
}

}  // namespace qs::api
