// Opening user-named input files: regular files open blocking, everything
// else (FIFO, folder, missing name) is refused at once with a failure text.
#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fifo.h"

namespace {

TEST(InputFile, RegularFilesOpenOthersAreRefusedWithoutBlocking) {
  char tmpl[] = "/tmp/qs_input_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/a.txt", std::ios::binary) << "hello";

  int64_t size = -1;
  std::u16string why;
  const int fd = qs::rt::OpenInputFile(dir + "/a.txt", &size, &why);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block again
  // The descriptor must not pass to programs started with exec.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);

  qs::test::ScopedFifo fifo(dir + "/fifo");
  ASSERT_TRUE(fifo.ok());
  int got = 0;
  // A plain blocking open of a FIFO for reading waits until a writer comes, so the call runs under
  // a check that it returns promptly.
  ASSERT_TRUE(fifo.ReturnsPromptly<int>([&] { return qs::rt::OpenInputFile(fifo.path(), &size, &why); }, &got));
  EXPECT_EQ(got, -1);
  EXPECT_EQ(why, u"not a regular file: " + std::u16string(fifo.path().begin(), fifo.path().end()));

  EXPECT_EQ(qs::rt::OpenInputFile(dir, &size, &why), -1);
  // errno tells the refusals apart: EINVAL for something that exists but is no regular file,
  // ENOENT for a missing name. It is read right after the call, before other calls can change it.
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(qs::rt::OpenInputFile(dir + "/missing", &size, &why), -1);
  EXPECT_EQ(errno, ENOENT);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(why.rfind(u"cannot open ", 0), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
