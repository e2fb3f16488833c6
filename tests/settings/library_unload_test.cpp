// Load and unload of the settings library: the closing log lines in their
// order, the block unmapped, the log state cleared; the real shared library
// unmapping at dlclose.
#include "settings/Setstore7Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/shared_memory.h"
#include "setstore7.h"
#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"
#include "tests/support/unique_block.h"

// The leak checker comes with an address-sanitized build.
#if defined(__SANITIZE_ADDRESS__)
#define QS_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QS_LEAK_CHECKER 1
#endif
#endif
#ifdef QS_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kTag = "(?" "?)";

class LibraryUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock();
    std::string pattern = (fs::temp_directory_path() / "unloadXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "setstore.log";
    qs::settings::LoadSetstore7();
  }
  void TearDown() override {
    qs::settings::SetstoreLog().SetDuringWriteHook({});
    qs::settings::LoadSetstore7();
    qs::settings::CloseSetstoreSharing();
    fs::remove_all(dir_);
  }
  void SwitchLoggingOn() {
    qs::settings::SetstoreLog().SetKeeping(true);
    qs::settings::SetstoreLog().SetLogFilename(path_.u16string());
  }
  // The log as ASCII text (every high byte must be 0), without the mark.
  std::string LogText() const {
    std::ifstream in(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE") return "<no mark>";
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '~';
    return text;
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(LibraryUnloadTest, WritesTheClosingLinesInOrderThenThePendingTexts) {
  SwitchLoggingOn();
  SetupSetstoreSharing();
  ASSERT_NE(qs::settings::BlockBytes(), nullptr);
  const std::string object = qs::rt::SharedMemoryName("setstore_compartilhar7.0.0.100fixed");

  // A text logged while the last closing line is being written stays pending
  // and comes out at the very end.
  int writes = 0;
  qs::settings::SetstoreLog().SetDuringWriteHook([&] {
    if (++writes == 6) qs::settings::SetstoreLogText(u"late");
  });
  qs::settings::UnloadSetstore7();

  EXPECT_EQ(LogText(), kTag + "unloading setstoreShareUnit1\r\n" +
                           kTag + "closing setstore share, " + kTag + "quit qdef, " + kTag +
                           "quit wingenok, " + kTag + "quit myKpSmall\r\n" +
                           kTag + "quitting exception_handling_unit\r\n" + std::string(50, '*') + "\r\n" +
                           kTag + "late\r\n\r\n\r\n");
  EXPECT_EQ(qs::settings::SharedSettings, nullptr);
  EXPECT_TRUE(qs::settings::SetstoreLog().GetLogFilename().empty());
  int fd = ::shm_open(object.c_str(), O_RDONLY, 0);
  EXPECT_LT(fd, 0) << "the last process's unload removes the block";
  if (fd >= 0) ::close(fd);
}

TEST_F(LibraryUnloadTest, WithoutABlockTheClosingShareTextIsLeftOut) {
  SwitchLoggingOn();
  qs::settings::UnloadSetstore7();
  EXPECT_EQ(LogText(), kTag + "unloading setstoreShareUnit1\r\n" + kTag + "quit qdef, " + kTag +
                           "quit wingenok, " + kTag + "quit myKpSmall\r\n" + kTag +
                           "quitting exception_handling_unit\r\n" + std::string(50, '*') + "\r\n");
}

TEST_F(LibraryUnloadTest, WithLoggingOffNothingIsWrittenButTheBlockIsUnmapped) {
  qs::settings::SetstoreLog().SetLogFilename(path_.u16string());
  SetupSetstoreSharing();
  qs::settings::UnloadSetstore7();
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(qs::settings::SharedSettings, nullptr);
}

TEST_F(LibraryUnloadTest, FailureTextIsKeptAndLogged) {
  SwitchLoggingOn();
  qs::settings::ReportNoBlock("GetLogging");
  EXPECT_EQ(qs::settings::SetstoreFailure(),
            u"GetLogging: no settings block mapped (SetupSetstoreSharing not called or failed)");
  EXPECT_EQ(LogText(), kTag + "GetLogging: no settings block mapped (SetupSetstoreSharing not called or failed)\r\n");
}

// The real library: loading maps nothing, the export maps the block, and
// dlclose writes the closing lines and unmaps it (the block goes, as this
// process held it alone).
TEST_F(LibraryUnloadTest, RealLibraryLogsAndUnmapsTheBlockAtUnload) {
  const std::string library = std::string(QS_BUILD_LIB_DIR) + "/libSetstore7.so";
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto setup = reinterpret_cast<decltype(&SetupSetstoreSharing)>(::dlsym(handle, "SetupSetstoreSharing"));
  auto set_logging = reinterpret_cast<decltype(&SetLogging)>(::dlsym(handle, "SetLogging"));
  auto set_log_name = reinterpret_cast<decltype(&SetTheLogFileName)>(::dlsym(handle, "SetTheLogFileName"));
  ASSERT_TRUE(setup && set_logging && set_log_name);
  const std::string object = qs::rt::SharedMemoryName("setstore_compartilhar7.0.0.100fixed");
  auto exists = [&] {
    int fd = ::shm_open(object.c_str(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  EXPECT_FALSE(exists());
  setup();
  EXPECT_TRUE(exists());
  set_logging(1);
  set_log_name(path_.u16string().c_str());
  ASSERT_EQ(::dlclose(handle), 0);
  EXPECT_FALSE(exists());
  EXPECT_EQ(LogText(), kTag + "unloading setstoreShareUnit1\r\n" + kTag + "closing setstore share, " + kTag +
                           "quit qdef, " + kTag + "quit wingenok, " + kTag + "quit myKpSmall\r\n" + kTag +
                           "quitting exception_handling_unit\r\n" + std::string(50, '*') + "\r\n");
  // This test program's own copy of the library logged nothing.
  EXPECT_TRUE(qs::settings::SetstoreLog().GetLogFilename().empty());
}

// Unloading frees the library's log state and loading it again makes that
// state anew: the second load logs its own closing lines behind the first's,
// and neither load leaves memory behind (the failure text, the log writer and
// its file name included; checked where the leak checker is built in).
TEST_F(LibraryUnloadTest, RealLibraryLoadedAgainStartsAfreshAndLeavesNothingBehind) {
  const std::string library = std::string(QS_BUILD_LIB_DIR) + "/libSetstore7.so";
  const std::string closing = kTag + "unloading setstoreShareUnit1\r\n" + kTag + "closing setstore share, " +
                              kTag + "quit qdef, " + kTag + "quit wingenok, " + kTag + "quit myKpSmall\r\n" +
                              kTag + "quitting exception_handling_unit\r\n" + std::string(50, '*') + "\r\n";
  std::string expected;
  for (int round = 1; round <= 2; ++round) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto get_logging = reinterpret_cast<decltype(&GetLogging)>(::dlsym(handle, "GetLogging"));
    auto setup = reinterpret_cast<decltype(&SetupSetstoreSharing)>(::dlsym(handle, "SetupSetstoreSharing"));
    auto set_logging = reinterpret_cast<decltype(&SetLogging)>(::dlsym(handle, "SetLogging"));
    auto set_log_name = reinterpret_cast<decltype(&SetTheLogFileName)>(::dlsym(handle, "SetTheLogFileName"));
    ASSERT_TRUE(get_logging && setup && set_logging && set_log_name);
    EXPECT_EQ(get_logging(), 0) << "no block yet: the failure text is kept";
    setup();
    set_logging(1);
    set_log_name(path_.u16string().c_str());
    ASSERT_EQ(::dlclose(handle), 0);
    expected += closing;
    EXPECT_EQ(LogText(), expected) << "round " << round;
  }
#ifdef QS_LEAK_CHECKER
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory of an unloaded copy was left behind";
#endif
}

}  // namespace
