#include "indexes/IndexFileBackup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <set>
#include <system_error>

#include <unistd.h>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/output_lock.h"
#include "platform/safe_file.h"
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

constexpr const char* kExtensions[] = {".tokens", ".types", ".stats", ".markup"};
constexpr std::u16string_view kBuilding = u"~building.";
const std::string kBuilding8 = "~building.";

std::string Extension(size_t k) { return kExtensions[k] + 1; }

// The marker of a swap under way: the built base name + ".swap".
std::string SwapMarkerOf(const std::string& built) {
  const size_t slash = built.rfind('/');
  const size_t dot = built.rfind('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? built.substr(0, dot) : built;
  return base + ".swap";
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
  return base + std::u16string(kBuilding) + rt::Utf8ToUtf16(std::to_string(::getpid())) + u".tokens";
}

bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name, int stop_after) {
  const std::vector<std::u16string> olds = IndexFileNames(name);
  const std::vector<std::u16string> news = IndexFileNames(built);
  int steps = 0;
  const auto stop_here = [&] { return stop_after >= 0 && steps++ >= stop_after; };
  // The marker names the built files that exist: a later run finishes the
  // swap from it.
  std::string listed;
  for (size_t k = 0; k < news.size(); ++k)
    if (Exists(rt::PathToUtf8(news[k]))) listed += Extension(k) + "\n";
  const std::string marker = SwapMarkerOf(rt::PathToUtf8(built));
  if (stop_here()) return true;
  std::string why;
  if (!rt::WriteFileReplacing(marker, listed, {}, &why))
    return Fail(u"could not write " + rt::PathFromUtf8(marker) + u": " + rt::Utf8ToUtf16(why));
  std::vector<size_t> backed, moved;
  const auto undo = [&] {
    for (size_t k : moved) std::rename(rt::PathToUtf8(olds[k]).c_str(), rt::PathToUtf8(news[k]).c_str());
    for (size_t k : backed) {
      const std::string path = rt::PathToUtf8(olds[k]);
      std::rename((path + ".bak").c_str(), path.c_str());
    }
    ::unlink(marker.c_str());
  };
  for (size_t k = 0; k < olds.size(); ++k) {
    const std::string path = rt::PathToUtf8(olds[k]);
    if (!Exists(path)) continue;
    if (stop_here()) return true;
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
    if (stop_here()) return true;
    if (std::rename(from.c_str(), rt::PathToUtf8(olds[k]).c_str()) != 0) {
      const std::u16string why = rt::Utf8ToUtf16(std::strerror(errno));
      undo();
      return Fail(u"could not rename " + news[k] + u" to " + olds[k] + u": " + why);
    }
    moved.push_back(k);
  }
  // The new index is in place: the old one is not kept.
  if (stop_here()) return true;
  ::unlink(marker.c_str());
  for (size_t k : backed) {
    if (stop_here()) return true;
    std::error_code ec;
    std::filesystem::remove(rt::PathToUtf8(olds[k]) + ".bak", ec);
  }
  return true;
}

void FinishInterruptedIndexSwap(const std::u16string& name) {
  const std::vector<std::u16string> olds16 = IndexFileNames(name);
  std::vector<std::string> olds;
  for (const std::u16string& f : olds16) olds.push_back(rt::PathToUtf8(f));
  const std::string base = olds.front().substr(0, olds.front().size() - std::string_view(".tokens").size());
  const size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = base.substr(slash == std::string::npos ? 0 : slash + 1) + kBuilding8;
  const std::string lead = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  // The "~building" files of the name (a build calls this before it makes
  // its own).
  std::vector<std::string> leftovers, markers;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string entry = e.path().filename().string();
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code tec;
    if (!e.is_regular_file(tec) || e.is_symlink(tec)) continue;
    const std::string path = lead + entry;
    if (entry.size() > 5 && entry.compare(entry.size() - 5, 5, ".swap") == 0) markers.push_back(path);
    leftovers.push_back(path);
  }
  bool legacy_build = false;
  for (const char* ext : kExtensions) legacy_build = legacy_build || Exists(base + kBuilding8.substr(0, kBuilding8.size() - 1) + ext);
  if (!markers.empty()) {
    // A swap was under way: its built files are whole, so it is finished.
    const std::string& marker = markers.front();
    const std::string built = marker.substr(0, marker.size() - 5);
    std::string listed;
    if (FILE* f = std::fopen(marker.c_str(), "rb")) {
      char buf[256];
      const size_t n = std::fread(buf, 1, sizeof buf, f);
      listed.assign(buf, n);
      std::fclose(f);
    }
    for (size_t k = 0; k < olds.size(); ++k) {
      const bool is_new = listed.find(Extension(k) + "\n") != std::string::npos;
      const std::string from = built + kExtensions[k];
      if (is_new && Exists(from)) std::rename(from.c_str(), olds[k].c_str());
      else if (!is_new) ::unlink(olds[k].c_str());  // an old file the new index has no counterpart of
      ::unlink((olds[k] + ".bak").c_str());
    }
    rt::AddToLogFile(u"finished putting the index " + name + u" in place (a run was stopped while it did so)");
  } else {
    for (size_t k = 0; k < olds.size(); ++k) {
      const std::string bak = olds[k] + ".bak";
      if (!Exists(bak)) continue;
      // Backups with the built files still there: that swap had not ended,
      // so the old file goes back; else the new index stands.
      if (legacy_build) std::rename(bak.c_str(), olds[k].c_str());
      else ::unlink(bak.c_str());
    }
  }
  for (const std::string& path : leftovers) ::unlink(path.c_str());
}

void FinishInterruptedIndexSwapIfFree(const std::u16string& name) {
  const std::string base = rt::WithoutExtension(rt::PathToUtf8(IndexFileNames(name).front()));
  bool busy = false;
  std::string why;
  std::unique_ptr<rt::OutputLock> lock = rt::OutputLock::TryTake(base, &busy, &why);
  if (lock) FinishInterruptedIndexSwap(name);
}

void RemoveDeadIndexBuilds(const std::u16string& name) {
  FinishInterruptedIndexSwap(name);
  const std::string own = rt::WithoutExtension(rt::PathToUtf8(IndexFileNames(name).front()));
  const size_t slash = own.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : own.substr(0, slash == 0 ? 1 : slash);
  const std::string lead = slash == std::string::npos ? std::string() : own.substr(0, slash + 1);
  std::set<std::string> bases;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string entry = e.path().filename().string();
    // "~building" files, or the backups of a swap whose last steps were not taken.
    size_t at = entry.find(kBuilding8.substr(0, kBuilding8.size() - 1));
    if (at == std::string::npos && entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".bak") == 0) {
      const std::string file = entry.substr(0, entry.size() - 4);
      for (const char* ext : kExtensions) {
        const size_t n = std::string_view(ext).size();
        if (file.size() > n && file.compare(file.size() - n, n, ext) == 0) at = file.size() - n;
      }
    }
    if (at == std::string::npos || at == 0) continue;
    const std::string base = lead + entry.substr(0, at);
    if (base != own) bases.insert(base);
  }
  for (const std::string& base : bases) {
    bool busy = false;
    std::string why;
    std::unique_ptr<rt::OutputLock> lock = rt::OutputLock::TryTake(base, &busy, &why);
    if (lock) FinishInterruptedIndexSwap(rt::PathFromUtf8(base + ".tokens"));
  }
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
