#include "indexes/IndexFileBackup.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/output_lock.h"
#include "platform/safe_file.h"

namespace qs {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Fail(const std::u16string& text) {
  rt::Fail(text);
  return false;
}

constexpr const char* kExtensions[] = {".tokens", ".types", ".stats", ".markup"};
constexpr size_t kParts = 4;
constexpr std::string_view kMark = "~index-build.";
constexpr std::string_view kSwap = ".swap";
constexpr std::string_view kOld = ".old";
// The build's owner file (the marker while it is written, in the earlier layout).
constexpr std::string_view kOwner = ".swap.new";
// The first lines of an owner file and of a swap marker; the earlier layout's marker.
constexpr std::string_view kOwnerHead = "index build 2\n";
constexpr std::string_view kMarkerHead = "index swap 2\n";
constexpr std::string_view kEarlierMarkerHead = "index swap 1\n";
// The index name's bytes kept in the build names (with a hash of the whole name).
constexpr size_t kStemBytesKept = 200;

std::string Extension(size_t k) { return kExtensions[k] + 1; }

// The index `name` as a path without its extension, split into the part up
// to and with the last "/" and the stem after it.
struct IndexPath {
  std::string lead;  // "" or "DIR/"
  std::string stem;
  std::string Folder() const { return lead.empty() ? std::string(".") : lead; }
  std::string Base() const { return lead + stem; }
  std::string Old(size_t k) const { return Base() + kExtensions[k]; }
};

IndexPath PathOf(const std::u16string& name) {
  const std::string tokens = rt::PathToUtf8(IndexFileNames(name).front());
  const std::string base = tokens.substr(0, tokens.size() - std::string_view(".tokens").size());
  const size_t slash = base.rfind('/');
  IndexPath p;
  p.lead = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  p.stem = slash == std::string::npos ? base : base.substr(slash + 1);
  return p;
}

// "STEM-cut~index-build.HASH." : what every build name of the index starts with.
std::string BuildPrefix(const std::string& stem) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : stem) h = (h ^ c) * 16777619u;
  size_t keep = std::min(stem.size(), kStemBytesKept);
  // Not in the middle of a UTF-8 sequence.
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return stem.substr(0, keep) + std::string(kMark) + hex + ".";
}

// A file as the system knows it: one replaced or written again after it was
// noted no longer matches.
struct FileId {
  bool there = false;
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime_ns = 0;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const std::string& path) {
  FileId id;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
  id.there = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return id;
}

std::string IdText(const FileId& id) {
  if (!id.there) return "-";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%llu:%llu:%lld:%lld", id.dev, id.ino, id.size, id.mtime_ns);
  return buf;
}

bool ParseId(const std::string& text, FileId* id) {
  *id = FileId{};
  if (text == "-") return true;
  int used = 0;
  id->there =
      std::sscanf(text.c_str(), "%llu:%llu:%lld:%lld%n", &id->dev, &id->ino, &id->size, &id->mtime_ns, &used) == 4 &&
      used == static_cast<int>(text.size());
  return id->there;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool Unhex(std::string_view hex, std::string* bytes) {
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The build identity in an index file's header (bytes 4-7), 0 when none.
int32_t HeaderIdentity(const std::string& path) {
  int32_t id = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  uint8_t b[4];
  if (::pread(fd, b, 4, 4) == 4) id = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24);
  ::close(fd);
  return id;
}

// A file of a build of the index, found in its folder.
struct BuildFile {
  std::string path;
  std::string suffix;  // ".tokens", ".swap", ".old.types", ...
};

// What a build left: its own names, and its safe saves' temporary files.
struct BuildSet {
  std::vector<BuildFile> files;
  std::vector<std::string> temps;
};

bool KnownSuffix(std::string_view s) {
  if (s == kSwap || s == kOwner) return true;
  if (s.substr(0, kOld.size()) == kOld) s.remove_prefix(kOld.size());
  for (const char* ext : kExtensions)
    if (s == ext) return true;
  return false;
}

// Parses "DIGITS<suffix>" after a build prefix; the process id, or -1.
long ParseOwner(std::string_view rest, std::string* suffix) {
  size_t n = 0;
  while (n < rest.size() && n < 10 && rest[n] >= '0' && rest[n] <= '9') ++n;
  if (n == 0 || rest[0] == '0') return -1;
  const std::string_view s = rest.substr(n);
  if (!KnownSuffix(s)) return -1;
  *suffix = std::string(s);
  return std::stol(std::string(rest.substr(0, n)));
}

// Whether `prefix` (of a temporary name made by process `pid`) is that of a
// built file of that process's build of the index. When the temporary names
// keep too little of the built file's name to tell it from others, the
// process must also be gone.
bool IsBuildTemp(const std::string& build_prefix, std::string_view prefix, long pid) {
  for (const char* ext : kExtensions) {
    const std::string built = build_prefix + std::to_string(pid) + ext;
    const std::string expected = rt::SafeFileTempNamePrefix(built);
    if (prefix != expected) continue;
    if (expected.size() == built.size() + 1) return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  }
  return false;
}

// What the index's builds left in its folder, by process id.
std::map<long, BuildSet> BuildSetsOf(const IndexPath& p) {
  std::map<long, BuildSet> found;
  const std::string prefix = BuildPrefix(p.stem);
  // What the temporary names of its built files start with (they keep at
  // least this much of the name).
  const std::string temp_start = "." + prefix.substr(0, 8);
  DIR* d = ::opendir(p.Folder().c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    const std::string path = p.lead + std::string(entry);
    if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0) {
      std::string suffix;
      const long pid = ParseOwner(entry.substr(prefix.size()), &suffix);
      if (pid > 0 && IsRegular(path)) found[pid].files.push_back(BuildFile{path, suffix});
    } else if (entry.compare(0, temp_start.size(), temp_start) == 0) {
      std::string_view temp_prefix;
      const long pid = rt::SplitSafeFileTempName(entry, &temp_prefix);
      if (pid > 0 && IsBuildTemp(prefix, temp_prefix, pid) && IsRegular(path)) found[pid].temps.push_back(path);
    }
  }
  ::closedir(d);
  return found;
}

std::string ReadSmallFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return bytes;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) bytes.assign(buf, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

// Whether a run holds the lock of this owner file or marker: then it lives.
bool Held(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// What an owner file or a swap marker says.
struct MarkerText {
  enum Kind { kUnknown, kOwnerFile, kSwapMarker, kEarlierMarker } kind = kUnknown;
  bool named = false;
  std::string stem;
  int32_t identity = 0;
  int parts = 0;  // bit k: the new index has that file
  std::array<FileId, kParts> old_ids{}, new_ids{};
};

// The lines of a text, each ended by "\n" (false when the last is not).
bool Lines(std::string_view text, std::vector<std::string_view>* lines) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    lines->push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return true;
}

// The extensions an earlier layout's marker lists (a bit each), or -1.
int ListedParts(const std::vector<std::string_view>& lines, size_t from) {
  int bits = 0;
  for (size_t i = from; i < lines.size(); ++i) {
    bool known = false;
    for (size_t k = 0; k < kParts; ++k)
      if (lines[i] == Extension(k)) bits |= 1 << k, known = true;
    if (!known) return -1;
  }
  return bits;
}

MarkerText ParseMarker(std::string_view text) {
  MarkerText m;
  std::vector<std::string_view> lines;
  if (!Lines(text, &lines) || lines.empty()) return m;
  const auto head = [&](std::string_view h) { return lines[0] == h.substr(0, h.size() - 1); };
  if (head(kEarlierMarkerHead)) {
    m.parts = ListedParts(lines, 1);
    if (m.parts >= 0) m.kind = MarkerText::kEarlierMarker;
    return m;
  }
  const bool owner = head(kOwnerHead), marker = head(kMarkerHead);
  if ((!owner && !marker) || lines.size() < 2 || lines[1].substr(0, 5) != "name " ||
      !Unhex(lines[1].substr(5), &m.stem))
    return m;
  m.named = true;
  if (owner) {
    m.kind = lines.size() == 2 ? MarkerText::kOwnerFile : MarkerText::kUnknown;
    return m;
  }
  if (lines.size() != 3 + kParts || lines[2].substr(0, 9) != "identity ") return m;
  int used = 0;
  if (std::sscanf(std::string(lines[2].substr(9)).c_str(), "%d%n", &m.identity, &used) != 1 ||
      used != static_cast<int>(lines[2].size() - 9))
    return m;
  for (size_t k = 0; k < kParts; ++k) {
    const std::string line(lines[3 + k]);
    const size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || a == b || line.substr(0, a) != Extension(k) ||
        !ParseId(line.substr(a + 1, b - a - 1), &m.old_ids[k]) || !ParseId(line.substr(b + 1), &m.new_ids[k]))
      return m;
    if (m.new_ids[k].there) m.parts |= 1 << k;
  }
  m.kind = MarkerText::kSwapMarker;
  return m;
}

// A build's set as the tidying sees it.
struct SetState {
  bool alive = false;  // a run holds its owner file's lock
  bool ours = true;    // of this index (its owner file names it, or is of no layout naming it)
  std::string marker;  // its swap marker, when there is one
  MarkerText said;     // what the marker (or else the owner file) says
};

SetState Examine(const IndexPath& p, const BuildSet& set) {
  SetState s;
  std::string owner;
  for (const BuildFile& f : set.files) {
    if (f.suffix != kSwap && f.suffix != kOwner) continue;
    s.alive = s.alive || Held(f.path);
    (f.suffix == kSwap ? s.marker : owner) = f.path;
  }
  s.said = ParseMarker(ReadSmallFile(s.marker.empty() ? owner : s.marker));
  s.ours = !s.said.named || s.said.stem == p.stem;
  return s;
}

// Moves the built files still there into place and removes the old files
// the new index has none of (`parts`, bit k: the new index has that file).
void FinishSwap(const IndexPath& p, const std::string& built_base, int parts) {
  for (size_t k = 0; k < kParts; ++k) {
    const std::string from = built_base + kExtensions[k];
    if ((parts >> k) & 1) {
      if (IsRegular(from)) std::rename(from.c_str(), p.Old(k).c_str());
    } else if (IsRegular(p.Old(k))) {
      ::unlink(p.Old(k).c_str());
    }
  }
}

// Why the swap a marker describes cannot be finished, or empty: a built file
// is not the one the marker noted, or a file of the index is neither the
// old one nor the new one (it was written after the swap began).
std::u16string WhyNotFinished(const IndexPath& p, const std::string& built_base, const MarkerText& m,
                              const std::string& marker_path) {
  if (m.kind == MarkerText::kEarlierMarker) {
    // That layout noted no files: nothing may be newer than its marker.
    const FileId marker = IdOf(marker_path);
    for (size_t k = 0; k < kParts; ++k)
      if (const FileId f = IdOf(p.Old(k)); f.there && f.mtime_ns > marker.mtime_ns)
        return rt::PathFromUtf8(p.Old(k)) + u" was written after the swap began";
    return {};
  }
  for (size_t k = 0; k < kParts; ++k) {
    const std::string built = built_base + kExtensions[k];
    const FileId b = IdOf(built), now = IdOf(p.Old(k));
    if (b.there && !(b == m.new_ids[k])) return rt::PathFromUtf8(built) + u" is not the file the build made";
    if (now.there && !(now == m.old_ids[k]) && !(now == m.new_ids[k]))
      return rt::PathFromUtf8(p.Old(k)) + u" was written after the swap began";
    // The built token file carries the build's identity.
    std::string is_new;
    if (b.there)
      is_new = built;
    else if (now.there && now == m.new_ids[k])
      is_new = p.Old(k);
    if (k == 0 && m.identity != 0 && !is_new.empty() && HeaderIdentity(is_new) != m.identity)
      return rt::PathFromUtf8(is_new) + u" is of another build";
  }
  return {};
}

// Finishes the swap a marker of a build that is gone describes, when it
// still can be.
void FinishDeadSwap(const IndexPath& p, const std::string& built_base, const MarkerText& m,
                    const std::string& marker_path) {
  const std::u16string index = rt::PathFromUtf8(p.Base());
  if (const std::u16string why = WhyNotFinished(p, built_base, m, marker_path); !why.empty()) {
    rt::AddToLogFile(u"the index " + index + u" was left as it is: a run that was stopped while it put a new one " +
                     u"in place cannot finish that, since " + why);
    return;
  }
  FinishSwap(p, built_base, m.parts);
  rt::AddToLogFile(u"finished putting the index " + index + u" in place (a run was stopped while it did so)");
}

// The swap markers an earlier release left of the index: "STEM~building.
// PID.swap", each listing the built files (that release had set the old
// files aside as "STEM.EXT.bak"). That release held the index's output lock
// while it swapped: whoever holds it now knows the marker's run is gone.
std::vector<std::string> EarlierReleaseMarkers(const IndexPath& p) {
  const std::string prefix = p.stem + "~building.";
  std::vector<std::string> markers;
  DIR* d = ::opendir(p.Folder().c_str());
  if (!d) return markers;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() <= prefix.size() + kSwap.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::string suffix;
    const long pid = ParseOwner(entry.substr(prefix.size()), &suffix);
    const std::string path = p.lead + std::string(entry);
    if (pid > 0 && suffix == kSwap && IsRegular(path)) markers.push_back(path);
  }
  ::closedir(d);
  return markers;
}

void FinishEarlierReleaseSwap(const IndexPath& p) {
  for (const std::string& marker : EarlierReleaseMarkers(p)) {
    std::vector<std::string_view> lines;
    const std::string text = ReadSmallFile(marker);
    MarkerText m;
    m.kind = MarkerText::kEarlierMarker;
    m.parts = Lines(text, &lines) ? ListedParts(lines, 0) : -1;
    if (m.parts < 0) continue;
    const std::string built_base = marker.substr(0, marker.size() - kSwap.size());
    FinishDeadSwap(p, built_base, m, marker);
    for (size_t k = 0; k < kParts; ++k) {
      if (IsRegular(p.Old(k) + ".bak")) ::unlink((p.Old(k) + ".bak").c_str());
      if (IsRegular(built_base + kExtensions[k])) ::unlink((built_base + kExtensions[k]).c_str());
    }
    ::unlink(marker.c_str());
  }
}

// A swap marker of the index of a build that is gone, if any.
bool DeadSwapMarker(const IndexPath& p) {
  for (const auto& [pid, set] : BuildSetsOf(p)) {
    const SetState s = Examine(p, set);
    if (!s.marker.empty() && !s.alive && s.ours) return true;
  }
  return !EarlierReleaseMarkers(p).empty();
}

// ---- the owner file of a build of this process ----

// The lock of a build's owner file, held from the file's making.
struct Claim {
  int fd = -1;
  std::string owner;     // the owner file's path ("BUILD.swap.new")
  bool stopped = false;  // a test stopped the swap as a kill would
};

std::mutex& ClaimsMutex() {
  static std::mutex mu;
  return mu;
}
// The claims of this process's builds, by the built files' base.
std::map<std::string, Claim*>& Claims() {
  static std::map<std::string, Claim*> claims;
  return claims;
}

// Makes the owner file of the build whose files are named `built_base` + an
// extension, holding its lock; false with a failure text when it cannot.
bool TakeClaim(const IndexPath& p, const std::string& built_base, Claim* c) {
  c->owner = built_base + std::string(kOwner);
  c->fd = ::open(c->owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  const std::string text = std::string(kOwnerHead) + "name " + Hex(p.stem) + "\n";
  // Waits only for a reader that looks whether the build lives (it holds
  // the lock shared for a moment, never waiting).
  bool ok = c->fd >= 0;
  while (ok && ::flock(c->fd, LOCK_EX) != 0) ok = errno == EINTR;
  ok = ok && ::write(c->fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (ok) return true;
  const std::u16string reason = rt::Utf8ToUtf16(std::strerror(errno));
  if (c->fd >= 0) {
    ::unlink(c->owner.c_str());
    ::close(c->fd);
  }
  c->fd = -1;
  return Fail(u"could not make " + rt::PathFromUtf8(c->owner) + u" to build the index " + rt::PathFromUtf8(p.Base()) +
              u" under: " + reason);
}

// Lets go of a claim: its owner file goes (unless a stop left it as a kill
// would, or it is no longer the file of that name), then its lock.
void ReleaseClaim(Claim* c) {
  if (c->fd < 0) return;
  struct stat held {
  }, named{};
  if (!c->stopped && ::fstat(c->fd, &held) == 0 && ::lstat(c->owner.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlink(c->owner.c_str());
  ::close(c->fd);
  c->fd = -1;
}

}  // namespace

std::vector<std::u16string> IndexFileNames(const std::u16string& name) {
  std::u16string base = name;
  const size_t slash = base.rfind(u'/');
  const size_t dot = base.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) base.resize(dot);
  return {base + u".tokens", base + u".types", base + u".stats", base + u".markup"};
}

std::u16string IndexNameProblem(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  if (p.stem.empty())
    return name +
           u" has no base name: its files would be hidden files named only by an extension "
           u"(\".tokens\"); give a name such as \"index\"";
  const size_t longest = p.stem.size() + std::string_view(".markup").size();
  if (longest > NAME_MAX)
    return name + u" is too long: its files would have names of " + rt::Utf8ToUtf16(std::to_string(longest)) +
           u" bytes, and the system allows " + rt::Utf8ToUtf16(std::to_string(NAME_MAX));
  return {};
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
  const IndexPath p = PathOf(name);
  return rt::PathFromUtf8(p.lead + BuildPrefix(p.stem) + std::to_string(::getpid()) + ".tokens");
}

IndexBuild::IndexBuild(const std::u16string& name) : built_(IndexBuildName(name)) {
  RemoveDeadIndexBuilds(name);
  const std::string base = rt::WithoutExtension(rt::PathToUtf8(built_));
  auto claim = std::make_unique<Claim>();
  if (!TakeClaim(PathOf(name), base, claim.get())) return;
  std::lock_guard<std::mutex> lock(ClaimsMutex());
  Claims()[base] = claim.release();
  claimed_ = true;
}

IndexBuild::~IndexBuild() {
  if (!claimed_) return;
  const std::string base = rt::WithoutExtension(rt::PathToUtf8(built_));
  std::unique_ptr<Claim> claim;
  {
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    auto it = Claims().find(base);
    if (it == Claims().end()) return;
    claim.reset(it->second);
    Claims().erase(it);
  }
  ReleaseClaim(claim.get());
}

bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name, int stop_after) {
  const IndexPath p = PathOf(name);
  const std::string built_tokens = rt::PathToUtf8(built);
  const std::string built_base = rt::WithoutExtension(built_tokens);
  std::vector<std::string> olds, news, keeps;
  for (size_t k = 0; k < kParts; ++k) {
    olds.push_back(p.Old(k));
    news.push_back(built_base + kExtensions[k]);
    keeps.push_back(built_base + std::string(kOld) + kExtensions[k]);
  }
  for (const std::string& old : olds) {
    struct stat st {};
    if (::stat(old.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Fail(rt::PathFromUtf8(old) + u" is not a regular file; it is not replaced");
  }
  // The build's claim, or one made for the swap.
  Claim own;
  Claim* claim = &own;
  {
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    if (auto it = Claims().find(built_base); it != Claims().end() && it->second->fd >= 0) claim = it->second;
  }
  if (claim == &own && !TakeClaim(p, built_base, &own)) return false;
  struct Release {
    Claim& c;
    ~Release() { ReleaseClaim(&c); }
  } release_own{own};
  int steps = 0;
  const auto stop_here = [&] {
    if (stop_after < 0 || steps++ < stop_after) return false;
    claim->stopped = true;
    return true;
  };
  // The marker names the index, the build and the files, old and new: a
  // later run finishes the swap from it.
  std::string text =
      std::string(kMarkerHead) + "name " + Hex(p.stem) + "\nidentity " + std::to_string(HeaderIdentity(news[0])) + "\n";
  for (size_t k = 0; k < kParts; ++k)
    text += Extension(k) + " " + IdText(IdOf(olds[k])) + " " + IdText(IdOf(news[k])) + "\n";
  const std::string marker = built_base + std::string(kSwap);
  if (stop_here()) return true;
  // Written whole into the owner file, then renamed: a kill leaves a whole
  // marker or the owner file.
  const bool written = ::pwrite(claim->fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                       ::ftruncate(claim->fd, static_cast<off_t>(text.size())) == 0 && ::fsync(claim->fd) == 0 &&
                       std::rename(claim->owner.c_str(), marker.c_str()) == 0;
  if (!written)
    return Fail(u"could not write " + rt::PathFromUtf8(marker) + u": " + rt::Utf8ToUtf16(std::strerror(errno)));
  std::vector<size_t> kept, moved;
  std::vector<bool> linked(kParts, false);
  const auto undo = [&] {
    for (size_t k : moved) std::rename(olds[k].c_str(), news[k].c_str());
    for (size_t k : kept) {
      const bool was_moved = std::find(moved.begin(), moved.end(), k) != moved.end();
      if (linked[k] && !was_moved)
        ::unlink(keeps[k].c_str());
      else
        std::rename(keeps[k].c_str(), olds[k].c_str());
    }
    ::unlink(marker.c_str());
  };
  const auto failed = [&](const std::string& from, const std::string& to) {
    const std::u16string reason = rt::Utf8ToUtf16(std::strerror(errno));
    undo();
    return Fail(u"could not rename " + rt::PathFromUtf8(from) + u" to " + rt::PathFromUtf8(to) + u": " + reason);
  };
  // The old files keep a second name until the new index stands; a link
  // leaves them where readers look for them.
  for (size_t k = 0; k < kParts; ++k) {
    if (!Exists(olds[k])) continue;
    if (stop_here()) return true;
    ::unlink(keeps[k].c_str());
    if (::link(olds[k].c_str(), keeps[k].c_str()) == 0) {
      linked[k] = true;
    } else if (std::rename(olds[k].c_str(), keeps[k].c_str()) != 0) {
      return failed(olds[k], keeps[k]);
    }
    kept.push_back(k);
  }
  for (size_t k = 0; k < kParts; ++k) {
    if (!Exists(news[k])) continue;
    if (stop_here()) return true;
    if (std::rename(news[k].c_str(), olds[k].c_str()) != 0) return failed(news[k], olds[k]);
    moved.push_back(k);
  }
  // Old files the new index has no counterpart of.
  for (size_t k : kept) {
    if (std::find(moved.begin(), moved.end(), k) != moved.end() || !linked[k]) continue;
    if (stop_here()) return true;
    ::unlink(olds[k].c_str());
  }
  // The new index is in place: the old one is not kept. The marker goes
  // last, so that a kill before leaves it to finish the tidying.
  for (size_t k : kept) {
    if (stop_here()) return true;
    ::unlink(keeps[k].c_str());
  }
  if (stop_here()) return true;
  ::unlink(marker.c_str());
  return true;
}

void FinishInterruptedIndexSwap(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  FinishEarlierReleaseSwap(p);
  const std::string prefix = p.lead + BuildPrefix(p.stem);
  for (const auto& [pid, set] : BuildSetsOf(p)) {
    const SetState s = Examine(p, set);
    // A build that lives, or one of another index whose name shares the
    // start and hash of this one's, is not this tidying's.
    if (s.alive || !s.ours) continue;
    // A swap was under way: its built files are whole, so it is finished.
    if (!s.marker.empty() && (s.said.kind == MarkerText::kSwapMarker || s.said.kind == MarkerText::kEarlierMarker))
      FinishDeadSwap(p, prefix + std::to_string(pid), s.said, s.marker);
    // The owner file and the marker last: a kill here leaves them for the next run.
    for (const std::string& temp : set.temps) ::unlink(temp.c_str());
    for (const BuildFile& f : set.files)
      if (f.suffix != kSwap && f.suffix != kOwner) ::unlink(f.path.c_str());
    for (const BuildFile& f : set.files)
      if (f.suffix == kOwner) ::unlink(f.path.c_str());
    for (const BuildFile& f : set.files)
      if (f.suffix == kSwap) ::unlink(f.path.c_str());
  }
}

void FinishInterruptedIndexSwapIfFree(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  if (!DeadSwapMarker(p)) return;
  bool busy = false;
  std::string why;
  std::unique_ptr<rt::OutputLock> lock = rt::OutputLock::TryTake(p.Base(), &busy, &why);
  if (lock) FinishInterruptedIndexSwap(name);
}

bool IndexSwapUnderWay(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  for (const auto& [pid, set] : BuildSetsOf(p)) {
    const SetState s = Examine(p, set);
    if (!s.marker.empty() && s.alive && s.ours) return true;
  }
  return false;
}

void RemoveDeadIndexBuilds(const std::u16string& name) { FinishInterruptedIndexSwap(name); }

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
