// Shared pieces of the index tests: a private folder per test, a word-list
// holder, file bytes, and little-endian reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "indexes/IndexHandler.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs::test {

namespace fs = std::filesystem;

// Prepares the ground for index tests: a fixture that resets process-wide state and settings,
// gives the test an empty folder of its own and removes it afterwards, with helpers to write, read
// and patch files there. SetUp must run before a test makes holders or files, since the settings
// and the folder come from it. Tests name files through Path or Base, load them with FileBytes,
// change numbers with I32 and PutI32, and store them again with WriteBytes. U16 widens byte by
// byte without decoding, so names must be plain ASCII.
inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                              static_cast<std::streamsize>(b.size()));
}

// Copies in the machine's own byte order, so this is a little-endian read on a little-endian host.
// There is no bounds check: the caller must see that at + 4 does not pass the end.
inline int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The bytes of an index file with its build identity (each build has a new
// one) left out: bytes 4-7 of ".tokens", ".types" and ".stats", the last 8
// bytes ("QSID" and the identity) of ".markup". Builds of the same texts
// then compare equal.
inline std::vector<uint8_t> WithoutBuildIdentity(std::vector<uint8_t> b) {
  static const uint8_t kTrailer[4] = {0x51, 0x53, 0x49, 0x44};
  // The kind of file is told by its first four bytes, not by its name, which is not known here.
  if (b.size() >= 4 && b[0] == 0x51 && b[1] == 0x53 && b[2] == 0x4D && b[3] == 0x55) {  // ".markup"
    // Cut only when the tag is present: a 40-byte file with it becomes 32 bytes, one without it
    // stays whole.
    if (b.size() >= 8 && std::memcmp(b.data() + b.size() - 8, kTrailer, 4) == 0) b.resize(b.size() - 8);
  } else if (b.size() >= 8) {
    // Zeroed rather than erased, so the length and the offsets after it stay comparable.
    PutI32(b, 4, 0);
  }
  return b;
}

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetCurrentTool(0);
    rt::SetStopState(0);
    rt::SetMessageSink(nullptr);
    rt::ClearFailureMessage();
    InstallIndexHandlerFactory();
    // A raw settings record, filled at fixed byte offsets; bytes not set below stay zero.
    uint8_t ws[24] = {};
    const int16_t basis = 1000, min_texts = 1;
    const int32_t max_freq = 100000000;
    std::memcpy(ws + 0, &basis, 2);
    std::memcpy(ws + 2, &min_texts, 2);
    std::memcpy(ws + 16, &max_freq, 4);
    ws[21] = 1;
    ws[22] = 1;
    ws[23] = 49;
    SetWordlistSettings(ws);
    settings::TWordlist_index_settings_rec is{};
    // Read first and then written back, so that the other index settings keep their values.
    GetWordlistIndexSettings(&is);
    is.index_min_freq = 1;
    SetWordlistIndexSettings(&is);
    // The process id keeps test processes running side by side apart; the removal below clears
    // what an earlier process with the same id left.
    dir = fs::temp_directory_path() /
          ("qsindex_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    rt::SetStopState(0);
    fs::remove_all(dir);
  }
  static std::unique_ptr<T_WholeWordlistHolder> NewHolder() {
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                   nullptr);
  }
  std::u16string Base(const std::string& name) const { return U16((dir / name).string()); }
  fs::path Path(const std::string& name) const { return dir / name; }
  fs::path Text(const std::string& name, const std::string& content) const {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  fs::path dir;
};

}  // namespace qs::test
