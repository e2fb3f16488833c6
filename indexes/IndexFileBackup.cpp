#include "indexes/IndexFileBackup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/encodings.h"
#include "platform/failure.h"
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
  rt::Fail(text);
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

std::u16string IndexBuildName(const std::u16string& name) {
  std::u16string base = IndexFileNames(name).front();
  base.resize(base.size() - std::u16string_view(u".tokens").size());
  // With an extension of its own, so that a base name holding a dot keeps
  // it when the extension is replaced.
  return base + u"~building.tokens";
}

bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name) {
  const std::vector<std::u16string> olds = IndexFileNames(name);
  const std::vector<std::u16string> news = IndexFileNames(built);
  std::vector<size_t> backed, moved;
  const auto undo = [&] {
    for (size_t k : moved) std::rename(rt::PathToUtf8(olds[k]).c_str(), rt::PathToUtf8(news[k]).c_str());
    for (size_t k : backed) {
      const std::string path = rt::PathToUtf8(olds[k]);
      std::rename((path + ".bak").c_str(), path.c_str());
    }
  };
  for (size_t k = 0; k < olds.size(); ++k) {
    const std::string path = rt::PathToUtf8(olds[k]);
    if (!Exists(path)) continue;
    if (std::rename(path.c_str(), (path + ".bak").c_str()) != 0) {
      const std::u16string why = rt::Utf8ToUtf16(std::strerror(errno));
      undo();
      return Fail(u"could not rename " + olds[k] + u" to " + olds[k] + u".bak: " + why);
    }
    backed.push_back(k);
  }
  for (size_t k = 0; k < news.size(); ++k) {
    const std::string from = rt::PathToUtf8(news[k]);
    if (!Exists(from)) continue;
    if (std::rename(from.c_str(), rt::PathToUtf8(olds[k]).c_str()) != 0) {
      const std::u16string why = rt::Utf8ToUtf16(std::strerror(errno));
      undo();
      return Fail(u"could not rename " + news[k] + u" to " + olds[k] + u": " + why);
    }
    moved.push_back(k);
  }
  // The new index is in place: the old one is not kept.
  for (size_t k : backed) {
    std::error_code ec;
    std::filesystem::remove(rt::PathToUtf8(olds[k]) + ".bak", ec);
  }
  return true;
}

void RemoveIndexFiles(const std::u16string& name) {
  for (const std::u16string& f : IndexFileNames(name)) {
    std::error_code ec;
    std::filesystem::remove(rt::PathToUtf8(f), ec);
  }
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
