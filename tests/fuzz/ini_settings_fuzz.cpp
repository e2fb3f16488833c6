// libFuzzer target for the initialisation file: the parser and typed reads of
// the file object, the value conversions, and the whole reader against this
// process's own settings block. The file is a memory file named through
// /proc/self/fd, and bytes "/" of the input become "_", so that the only
// absolute folders are those the user-folder placeholder gives, inside
// /proc/self/fd where nothing can be made (the reader makes the folders it is
// given; relative ones it refuses).
#include <fcntl.h>
#include <sys/mman.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "controller/IniRuntimeValues.h"
#include "controller/IniSettings.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/marker_codes.h"
#include "platform/mem_ini_file.h"
#include "setstore7.h"
#include "tests/fuzz/fuzz_settings.h"

namespace {

std::string g_dir;
int g_fd = -1;  // the ini file: a memory file, named through /proc/self/fd

void SetUpOnce() {
  char tmpl[] = "/tmp/ini_fuzz_XXXXXX";
  g_dir = ::mkdtemp(tmpl);
  ::setenv("HOME", g_dir.c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (g_dir + "/docs").c_str(), 1);
  ::setenv("LC_ALL", "C", 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  g_fd = ::memfd_create("quillo7.ini", MFD_CLOEXEC);
  if (g_fd < 0) ::abort();
  qs::fuzz::UseOwnSettingsBlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) SetUpOnce();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (char& c : bytes)
    if (c == '/') c = '_';

  // The parser and the typed reads.
  qs::rt::TMyMemIniFile parsed;
  parsed.LoadFromBytes(bytes);
  (void)parsed.ReadInteger(u"GENERAL", u"interface language", 0);
  (void)parsed.ReadFloat(u"PRINTING", u"print left margin", 1.0);
  (void)parsed.ReadBool(u"GENERAL", u"keep everything simple", true);
  (void)parsed.ToUtf8Text();

  // The conversions, on the input as text.
  std::u16string text;
  qs::rt::Utf8OrCodePageToUtf16(bytes.substr(0, 4096), 1252, text);
  (void)qs::TypefaceFromWords(text);
  uint8_t keys[6];
  qs::SortKeysFromString(text, keys);
  (void)qs::SortKeysToString(keys);
  (void)qs::TwoIntsFromString(text, u'-');
  (void)qs::TwoIntsFromString(text, u',');
  std::u16string name;
  (void)qs::NameAndNumberFromString(text, name);
  (void)qs::ColourOfAMyColourArrayName(text);
  (void)qs::CommaSeparatedStrings(text);
  (void)qs::IgnoreTag_TypeToString(qs::StringToIgnoreTag_Type(text));
  (void)qs::rt::EncodedCRLFTABToReadableStr(qs::rt::EncodedCRLFTAB(text));

  // The whole reader.
  const std::string path = "/proc/self/fd/" + std::to_string(g_fd);
  if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    ::abort();
  std::u16string file = qs::rt::PathFromUtf8(path);
  qs::ReadOrWriteIniSettings(file, 1);
  return 0;
}
