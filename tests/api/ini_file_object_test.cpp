// The in-memory initialisation file: syntax, encodings, typed reads and
// writes, refusals, backup and update.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "platform/mem_ini_file.h"
#include "tests/support/scoped_env.h"

namespace qs::rt {
namespace {

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  // mkdtemp fills in the X's inside t and returns a pointer into it; path_ takes a copy, because t
  // ends with the constructor.
  TempDir() {
    std::string t = ::testing::TempDir() + "ini_obj_" + std::to_string(::getpid()) + "_XXXXXX";
    path_ = ::mkdtemp(t.data());
  }
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Hands out a reference to path_, so a string reference bound to it is valid only while the
  // TempDir lives.
  operator const std::string&() const { return path_; }

 private:
  std::string path_;
};

// The temporary stream is closed at the end of the statement, so the bytes can be read back on
// return. Binary mode keeps \r\n as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TMyMemIniFile Parsed(const std::string& bytes) {
  TMyMemIniFile f;
  f.LoadFromBytes(bytes);
  return f;
}

TEST(IniFileObject, SyntaxRules) {
  // The text mixes \r\n, \n and a lone \r as line ends; if the \r after "split=a=b" did not end
  // the line, the value would run on into "dup=first". [GENERAL] continues [General]: "later" is
  // found there, while its "dup=third" does not replace "first". Spaces around a value go, but
  // tabs stay.
  const TMyMemIniFile f = Parsed(
      "before=ignored\r\n"
      "[General]\r\n"
      "  Key One  =  a value\twith tab\t  \r\n"
      "; comment=no\n"
      "# other=no\n"
      "no equals sign\n"
      "=empty key\n"
      "quoted=\"q\" \n"
      "split=a=b\r"
      "dup=first\n"
      "dup=second\n"
      "[other]\n"
      "x=1\n"
      "[GENERAL]\n"
      "later=yes\n"
      "dup=third\n");
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;  // nullptr: absent
  } cases[] = {
      {u"general", u"key one", u"a value\twith tab\t"},
      {u"GENERAL", u"KEY ONE", u"a value\twith tab\t"},
      {u"general", u"quoted", u"\"q\""},
      {u"general", u"split", u"a=b"},
      {u"general", u"dup", u"first"},
      {u"general", u"later", u"yes"},
      {u"general", u"; comment", nullptr},
      {u"general", u"# other", nullptr},
      {u"general", u"no equals sign", nullptr},
      {u"general", u"", nullptr},
      {u"general", u"before", nullptr},
      {u"other", u"x", u"1"},
      {u"missing", u"x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    // An absent key is recognised by getting the default back, so "<default>" must not occur as a
    // value in the text above.
    EXPECT_EQ(f.ReadString(c.section, c.key, u"<default>"), c.expected ? c.expected : u"<default>");
  }
}

TEST(IniFileObject, EncodingsGiveOneContent) {
  qs::test::ScopedEnv env;
  env.Set("LC_ALL", std::string("en_US.UTF-8"));
  const std::u16string text = u"[general]\r\nprint header=caf\u00e9\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // Shifts give the same bytes on any host: U+00E9 becomes E9 00 in le and 00 E9 in be.
  for (char16_t c : text) {
    le.push_back(static_cast<char>(c & 0xFF));
    le.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c & 0xFF));
  }
  const std::string utf8 = "[general]\r\nprint header=caf\xC3\xA9\r\n";
  const std::string ansi = "[general]\nprint header=caf\xE9\n";  // code page 1252
  // The ansi bytes have no signature, and E9 before a line feed is not valid UTF-8, so they need
  // the code page to give the same text.
  for (const std::string& bytes : {le, be, utf8, "\xEF\xBB\xBF" + utf8, ansi}) {
    EXPECT_EQ(Parsed(bytes).ReadString(u"GENERAL", u"Print Header", u""), u"caf\u00e9");
  }
}

TEST(IniFileObject, TypedReads) {
  qs::test::ScopedEnv env;
  env.Set("LC_ALL", std::string("de_DE.UTF-8"));  // decimal comma
  const TMyMemIniFile f = Parsed(
      "[s]\n"
      "i1=-2147483648\ni2=+42\ni3=2147483648\ni4=12a\ni5=\ni6=0x10\n"
      "f1=2.5\nf2=2,5\nf3=1e-7\nf4=abc\nf5=1e999\nf6=.5\nf7=5.\n"
      "b1=TRUE\nb2=0\nb3=yes\nb4=False\n");
  EXPECT_EQ(f.ReadInteger(u"s", u"i1", 7), INT32_MIN);
  EXPECT_EQ(f.ReadInteger(u"s", u"i2", 7), 42);
  // 2147483648 is one more than an int32_t holds, and "12a" starts with a number; both give the
  // default 7, not a clamped or partial value.
  for (const char16_t* k : {u"i3", u"i4", u"i5", u"i6", u"absent"}) EXPECT_EQ(f.ReadInteger(u"s", k, 7), 7);
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f1", 9), 2.5);
  // Under this locale both "2.5" and "2,5" read as 2.5.
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f2", 9), 2.5);
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f3", 9), 1e-7);
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f4", 9), 9);
  // 1e999 is beyond the range of a double and gives the default, not infinity.
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f5", 9), 9);
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f6", 9), 0.5);
  EXPECT_DOUBLE_EQ(f.ReadFloat(u"s", u"f7", 9), 5);
  EXPECT_TRUE(f.ReadBool(u"s", u"b1", false));
  EXPECT_FALSE(f.ReadBool(u"s", u"b2", true));
  // "yes" is neither true nor false here: it returns whichever default is passed, so it is read
  // with both.
  EXPECT_TRUE(f.ReadBool(u"s", u"b3", true));
  EXPECT_FALSE(f.ReadBool(u"s", u"b3", false));
  EXPECT_FALSE(f.ReadBool(u"s", u"b4", true));

  TMyMemIniFile w;
  w.WriteFloat(u"s", u"f", 2.5);
  w.WriteBool(u"s", u"b", true);
  w.WriteInteger(u"s", u"i", -3);
  // Writing uses the decimal comma of the locale, and the next read shows that the value survives
  // the round trip.
  EXPECT_EQ(w.ReadString(u"s", u"f", u""), u"2,5");
  EXPECT_DOUBLE_EQ(w.ReadFloat(u"s", u"f", 0), 2.5);
  EXPECT_EQ(w.ToUtf8Text(), "[s]\nf=2,5\nb=1\ni=-3\n");
}

TEST(IniFileObject, RefusesWhatIsNotASmallRegularFile) {
  const TempDir temp;
  const std::string& dir = temp;
  const std::string fifo = dir + "/pipe.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  const TMyMemIniFile from_fifo(PathFromUtf8(fifo));  // must not block
  EXPECT_FALSE(from_fifo.Loaded());
  EXPECT_FALSE(from_fifo.Error().empty());

  const TMyMemIniFile from_dir(PathFromUtf8(dir));
  EXPECT_FALSE(from_dir.Loaded());

  const std::string big = dir + "/big.ini";
  {
    std::ofstream out(big, std::ios::binary);
    out << "[s]\nk=v\n";
    // Seeking to the limit and writing one byte makes the file one byte too long without writing
    // all that lies between.
    out.seekp(static_cast<std::streamoff>(kMaxIniFileBytes));
    out << "x";
  }
  const TMyMemIniFile from_big(PathFromUtf8(big));
  EXPECT_FALSE(from_big.Loaded());
  // The file starts with a valid k=v, so getting "d" shows that nothing of a refused file is kept.
  EXPECT_EQ(from_big.ReadString(u"s", u"k", u"d"), u"d");

  const TMyMemIniFile missing(PathFromUtf8(dir + "/none.ini"));
  // A missing file is not an error: the object counts as loaded and Exists() tells the difference.
  EXPECT_TRUE(missing.Loaded());
  EXPECT_FALSE(missing.Exists());
}

TEST(IniFileObject, BackupClearAndUpdate) {
  const TempDir temp;
  const std::string& dir = temp;
  const std::string path = dir + "/a.ini";
  WriteBytes(path, "[Old]\r\nkey=old value\r\n");
  TMyMemIniFile f(PathFromUtf8(path));
  ASSERT_TRUE(f.Loaded());
  // The backup is taken before UpdateFile replaces the file, and it keeps the old bytes, \r\n
  // included.
  EXPECT_TRUE(f.SaveABackup());
  f.Clear();
  EXPECT_FALSE(f.SectionExists(u"old"));
  f.WriteString(u"New", u"Key", u"line\r\nbreak");
  f.WriteString(u"new", u"KEY", u"v2");  // same key, first spelling kept
  f.WriteString(u"Second", u"k", u"\u00e9");
  ASSERT_TRUE(f.UpdateFile());
  // The saved text has \n line ends, a blank line between sections and UTF-8 without a signature.
  EXPECT_EQ(ReadBytes(path), "[New]\nKey=v2\n\n[Second]\nk=\xC3\xA9\n");
  EXPECT_EQ(ReadBytes(path + ".bak"), "[Old]\r\nkey=old value\r\n");
  const TMyMemIniFile again(PathFromUtf8(path));
  EXPECT_EQ(again.ReadString(u"second", u"K", u""), u"\u00e9");
}

}  // namespace
}  // namespace qs::rt
