#include "indexes/IndexFileBackup.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {
namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

bool Fail(const std::u16string& text) {
  rt::SetFailureMessage(text);
  rt::AddToLogFile(text);
  return false;
}

}  // namespace

std::vector<std::u16string> IndexFileNames(const std::u16string& name) {
  std::u16string base = name;
  const size_t slash = base.find_last_of(u"/\\");
  const size_t dot = base.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) base.resize(dot);
  return {base + u".tokens", base + u".types", base + u".stats", base + u".markup"};
}

bool TryToBackupIndexFiles(const std::u16string& name) {
  for (const std::u16string& f : IndexFileNames(name)) {
    const std::string path = rt::PathToUtf8(f);
    if (!Exists(path)) continue;
    // rename() replaces an older backup of the same name.
    if (std::rename(path.c_str(), (path + ".bak").c_str()) != 0)
      return Fail(u"could not rename " + f + u" to " + f + u".bak");
  }
  return true;
}

bool TryToDeleteIndexFiles(const std::u16string& name) {
  bool ok = true;
  for (const std::u16string& f : IndexFileNames(name)) {
    const std::string path = rt::PathToUtf8(f);
    std::error_code ec;
    if (Exists(path) && !std::filesystem::remove(path, ec)) ok = Fail(u"could not delete " + f);
  }
  return ok;
}

}  // namespace qs
