// ZIP layer: entries written and read back, unsafe names, encryption, caps,
// corrupt archives and extraction into the temporary folder.
#include "platform/zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/process_state.h"
#include "platform/workbook.h"
#include "tests/support/hostile_zip.h"

namespace fs = std::filesystem;
using qs::rt::ZipArchive;

namespace {

// Widens byte by byte with no decoding, so it gives the right text only for ASCII, which covers
// the paths and entry names passed to it here.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Gives each test a fresh folder of its own under /tmp and deletes it with its contents
// afterwards, so archives of the same name in two tests can't meet.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the six X characters, so the template has to be a
    // writable array and not a string literal.
    char tmpl[] = "/tmp/qs_zip_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an archive with raw libzip, so that names our layer refuses can be stored.
  std::string MakeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                      bool encrypt = false) {
    std::string path = dir_ + "/" + name;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [n, data] : entries) {
      // The last argument 0 leaves the bytes with the caller: libzip keeps only the pointer and
      // reads it in zip_close, so the entries must stay alive until then. Taking each pair by
      // reference matters, as a copy made in the loop would be gone by that time.
      zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
      zip_int64_t i = zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_UTF_8);
      EXPECT_GE(i, 0);
      if (encrypt) {
        // This only marks the entry; the encryption itself happens when zip_close writes the
        // archive.
        EXPECT_EQ(zip_file_set_encryption(z, i, ZIP_EM_AES_256, "secret"), 0);
      }
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
  }

  // Holds no trailing slash, so the tests put "/" between it and a file name.
  std::string dir_;
};

TEST_F(ZipTest, ThreeTextsReadBackByIndexAndName) {
  // Entries get their indexes in the order given, from 0: "sub/b.txt" is 1 and the empty "c.htm"
  // is 2.
  std::string path = MakeZip("three.zip", {{"a.txt", "alpha"}, {"sub/b.txt", "bravo bravo"}, {"c.htm", ""}});
  ZipArchive z;
  ASSERT_TRUE(z.Open(U(path)));
  EXPECT_EQ(z.EntryCount(), 3);
  EXPECT_EQ(z.FindEntry(u"sub/b.txt"), 1);
  // A backslash in the name asked for matches the stored slash, while letter case counts unless
  // the second argument is true.
  EXPECT_EQ(z.FindEntry(u"sub\\b.txt"), 1);
  EXPECT_EQ(z.FindEntry(u"SUB/B.TXT"), -1);
  EXPECT_EQ(z.FindEntry(u"SUB/B.TXT", true), 1);
  std::string data;
  ASSERT_TRUE(z.ExtractToMemory(1, &data));
  EXPECT_EQ(data, "bravo bravo");
  // An empty entry is a success, not a failure, and the "bravo bravo" left in the string by the
  // previous call must be replaced.
  ASSERT_TRUE(z.ExtractToMemory(2, &data));
  EXPECT_EQ(data, "");
  qs::rt::ZipEntryDetails d;
  ASSERT_TRUE(z.EntryDetails(0, &d));
  EXPECT_EQ(d.name, u"a.txt");
  EXPECT_EQ(d.size, 5u);
  EXPECT_FALSE(z.EntryDetails(3, &d));
  EXPECT_FALSE(z.EntryDetails(-1, &d));
  // Short names drop the folder part: "sub/b.txt" is listed as "b.txt".
  EXPECT_EQ(z.SortedShortNames(), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"c.htm"}));
  EXPECT_TRUE(qs::rt::ZipEntryExists(U(path), u"a.txt"));
  EXPECT_FALSE(qs::rt::ZipEntryExists(U(path), u"zz.txt"));
}

TEST_F(ZipTest, UnsafeEntryNamesAreRefused) {
  struct Case {
    // A slash at the end is accepted, as in "dir/", but an empty part in the middle, as in "a//b",
    // is not. The rules hold for backslashes too, and "a/../../b" is refused although it starts
    // with an ordinary folder.
    const char16_t* name;
    bool safe;
  } cases[] = {{u"a.txt", true},         {u"x/y/z.txt", true},    {u"dir/", true},
               {u"../evil.txt", false},  {u"a/../../b", false},   {u"/etc/passwd", false},
               {u"\\abs.txt", false},    {u"C:evil.txt", false},  {u"a//b", false},
               {u"a/./b", false},        {u"", false},            {u"..", false},
               {u"a\\..\\b", false},     {u"bad\x01name", false}};
  for (const auto& c : cases) EXPECT_EQ(qs::rt::IsSafeZipEntryName(c.name), c.safe) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));

  std::string path = MakeZip("evil.zip", {{"../evil.txt", "x"}, {"/abs.txt", "y"}});
  ZipArchive z;
  // Opening succeeds although both names are unsafe: the refusal comes entry by entry, at
  // extraction.
  ASSERT_TRUE(z.Open(U(path)));
  std::string data;
  EXPECT_FALSE(z.ExtractToMemory(0, &data));
  EXPECT_NE(z.LastError().find(u"unsafe"), std::u16string::npos);
  std::u16string written;
  EXPECT_FALSE(z.ExtractToFolder(1, U(dir_), &written));
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "evil.txt"));

  // Our own writer refuses them as well.
  ZipArchive w;
  ASSERT_TRUE(w.Open(U(dir_ + "/out.zip"), ZipArchive::Mode::kTruncate));
  EXPECT_FALSE(w.AddData(u"../x.txt", "x"));
  EXPECT_FALSE(w.AddData(u"/x.txt", "x"));
}

TEST_F(ZipTest, CapCorruptionAndEncryptionAreRefused) {
  std::string big(100000, 'a');
  std::string path = MakeZip("big.zip", {{"big.txt", big}});
  ZipArchive z;
  ASSERT_TRUE(z.Open(U(path)));
  std::string data;
  // The third argument is the largest size accepted, limit included: 100000 bytes fail under a cap
  // of 1000 and pass under a cap of exactly 100000.
  EXPECT_FALSE(z.ExtractToMemory(0, &data, 1000));
  EXPECT_NE(z.LastError().find(u"too large"), std::u16string::npos);
  EXPECT_TRUE(z.ExtractToMemory(0, &data, 100000));
  EXPECT_EQ(data.size(), big.size());
  z.Close();

  // Garbage and a truncated archive.
  std::string junk = dir_ + "/junk.zip";
  // The text begins with the signature of a local file header, so a look at the first four bytes
  // alone would take it for an archive.
  std::ofstream(junk) << "PK\x03\x04 this is not an archive";
  EXPECT_FALSE(z.Open(U(junk)));
  EXPECT_FALSE(z.LastError().empty());
  std::string cut = dir_ + "/cut.zip";
  fs::copy_file(path, cut);
  // The end record that closes a ZIP file without a comment is 22 bytes long, so cutting 30
  // removes it whole and 8 bytes of the central directory before it.
  fs::resize_file(cut, fs::file_size(cut) - 30);
  EXPECT_FALSE(z.Open(U(cut)));
  EXPECT_FALSE(qs::rt::IsZipArchive(U(junk)));
  EXPECT_TRUE(qs::rt::IsZipArchive(U(path)));

  // Damaged compressed data inside a well-formed directory.
  std::string compressible(50000, 'q');
  std::string bad = MakeZip("bad.zip", {{"t.txt", compressible}});
  {
    std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
    // The local header has 30 fixed bytes followed by the 5 of "t.txt", so offset 60 lies beyond
    // both. Opening with in and out together keeps the rest of the file as it was.
    f.seekp(60);
    f.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
  }
  ZipArchive zb;
  // Either outcome is accepted: Open may refuse the archive, but if it opens, the damaged entry
  // must not be extracted.
  if (zb.Open(U(bad))) {
    EXPECT_FALSE(zb.ExtractToMemory(0, &data));
  }

  // GTEST_SKIP leaves the test function at once, so this part has to come last, after the checks
  // that need no AES.
  if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip without AES";
  std::string enc = MakeZip("enc.zip", {{"secret.txt", "hidden"}}, true);
  ZipArchive ze;
  ASSERT_TRUE(ze.Open(U(enc)));
  EXPECT_FALSE(ze.ExtractToMemory(0, &data));
  EXPECT_NE(ze.LastError().find(u"encrypted"), std::u16string::npos);
}

// An archive of a few hundred bytes may declare an entry of 1 GiB: memory
// follows the bytes that arrive, never the declared size; the entry is
// refused when it ends short of it.
TEST_F(ZipTest, DeclaredSizeIsNeverReservedAndStreamingChecksIt) {
  const std::string path = dir_ + "/liar.zip";
  ASSERT_TRUE(qs::test::WriteLyingZip(path, "t.txt", "abc", std::nullopt, 1u << 30));
  ZipArchive z;
  ASSERT_TRUE(z.Open(U(path)));
  std::string data;
  EXPECT_FALSE(z.ExtractToMemory(0, &data));
  // Capacity is checked and not size, because memory reserved ahead would show only there. The
  // bound of 1 MiB is 1/1024 of the declared size.
  EXPECT_LT(data.capacity(), size_t{1} << 20);
  EXPECT_FALSE(z.LastError().empty());
  EXPECT_FALSE(z.ExtractStart(0, &data, 65536));
  EXPECT_LT(data.capacity(), size_t{1} << 20);

  // A sound entry read in pieces, and only its start.
  std::string text(300000, 'x');
  // Letters that depend on the position make a repeated or swapped piece show up in the
  // comparison, which a plain run of x would hide. At i = 7 the letter is 'h'.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  const std::string good = MakeZip("good.zip", {{"g.txt", text}});
  ASSERT_TRUE(z.Open(U(good)));
  auto in = z.OpenEntry(0);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->DeclaredSize(), text.size());
  std::string back;
  char buf[1000];
  // A result of 0 or less ends the loop, so the loop alone can't tell the end of the entry from a
  // failed read; the comparison and the further Read that must give 0 settle it.
  for (int64_t r; (r = in->Read(buf, sizeof buf)) > 0;) back.append(buf, static_cast<size_t>(r));
  EXPECT_EQ(back, text);
  EXPECT_EQ(in->Read(buf, sizeof buf), 0);
  // Here the number is a length to stop at and not a cap: the entry of 300000 bytes is longer, yet
  // the call succeeds with its first 65536.
  ASSERT_TRUE(z.ExtractStart(0, &data, 65536));
  EXPECT_EQ(data, text.substr(0, 65536));
  EXPECT_FALSE(z.OpenEntry(0, 1000));  // the cap holds for pieces too
}

TEST_F(ZipTest, WriterAddsFilesDataCommentAndMovesSources) {
  std::string src = dir_ + "/r1.lst";
  std::ofstream(src) << "result one";
  std::string path = dir_ + "/batch.zip";
  {
    ZipArchive w;
    ASSERT_TRUE(w.Open(U(path), ZipArchive::Mode::kCreateOrOpen));
    std::vector<std::u16string> added;
    w.SetOnAdding([&](const std::u16string& n) { added.push_back(n); });
    // The final true asks for the source file to be deleted, which must wait for Close: libzip
    // reads its sources while it writes the archive.
    ASSERT_TRUE(w.AddFile(U(src), u"r1.lst", true));
    ASSERT_TRUE(w.AddData(u"notes/n.txt", "two"));
    ASSERT_TRUE(w.SetComment("Batch file .lst"));
    EXPECT_TRUE(fs::exists(src));  // deleted only once the archive is written
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(added.size(), 2u);
  }
  EXPECT_FALSE(fs::exists(src));
  ZipArchive r;
  ASSERT_TRUE(r.Open(U(path)));
  EXPECT_EQ(r.EntryCount(), 2);
  EXPECT_EQ(r.Comment(), "Batch file .lst");
  std::string data;
  ASSERT_TRUE(r.ExtractToMemory(r.FindEntry(u"r1.lst"), &data));
  EXPECT_EQ(data, "result one");
}

TEST_F(ZipTest, ExtractionToTempFolderUsesGeneratedExclusiveNames) {
  std::string path = MakeZip("t.zip", {{"deep/name.txt", "hello"}, {"x", "y"}});
  std::u16string old = qs::rt::TempFolder();
  qs::rt::SetTempFolder(U(dir_));
  // Entry numbers count from 1 in this function, unlike the indexes of ZipArchive: 1 is
  // "deep/name.txt", and with two entries both 0 and 3 are out of range and give an empty path.
  std::u16string a = qs::rt::OpenedAZipFileToTempDir(U(path), 1);
  std::u16string b = qs::rt::OpenedAZipFileToTempDir(U(path), 1);
  std::u16string none = qs::rt::OpenedAZipFileToTempDir(U(path), 3);
  std::u16string zero = qs::rt::OpenedAZipFileToTempDir(U(path), 0);
  // The temporary folder is shared by the whole process, so it is put back before the first
  // ASSERT, which would return early and leave later tests with a folder that TearDown has
  // deleted.
  qs::rt::SetTempFolder(old);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(zero.empty());
  std::string an(a.begin(), a.end());
  EXPECT_EQ(an.rfind(dir_ + "/", 0), 0u);
  // The extension does come from the entry, even though the rest of the name is generated.
  EXPECT_EQ(an.substr(an.size() - 4), ".txt");
  EXPECT_EQ(an.find("name"), std::string::npos);  // the entry's own name is not used
  std::ifstream in(an);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "hello");
  struct stat st {};
  ASSERT_EQ(::stat(an.c_str(), &st), 0);
  // The mask keeps the permission bits alone; 0600 lets only the owner read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ZipTest, ArchivePartOfAnEntryName) {
  std::string path = MakeZip("Corpus.ZIP", {{"a.txt", "x"}});
  // The result is the path up to and including the archive's own name, whose extension is
  // recognised in upper case too. A path whose archive part does not exist, or that has no such
  // part, gives an empty string.
  EXPECT_EQ(qs::rt::ZipFileFullFileName(U(path + "/sub/a.txt")), U(path));
  EXPECT_EQ(qs::rt::ZipFileFullFileName(U(path + "\\a.txt")), U(path));
  EXPECT_EQ(qs::rt::ZipFileFullFileName(U(dir_ + "/missing.zip/a.txt")), u"");
  EXPECT_EQ(qs::rt::ZipFileFullFileName(U(dir_ + "/plain.txt")), u"");
}

// A workbook our own writer saves puts a ZIP64 extra field in each local
// header that its central directory leaves out: a valid archive, read entry by
// entry, while a stored entry whose bytes no longer match its CRC is refused.
TEST_F(ZipTest, WorkbookWrittenByOurWriterReadsBack) {
  qs::rt::Workbook book;
  book.StartAnExcelFile(1);
  book.SetACellString(1, 1, u"Hello");
  book.SetACellInt(2, 1, 42);
  const std::string xlsx = dir_ + "/book.xlsx";
  std::string why;
  ASSERT_TRUE(book.SaveAnExcelFile(xlsx, &why)) << why;
  ZipArchive z;
  ASSERT_TRUE(z.Open(U(xlsx))) << std::string(z.LastError().begin(), z.LastError().end());
  // Keeps the loop below from passing without having read anything.
  ASSERT_GT(z.EntryCount(), 3);
  for (int64_t i = 0; i < z.EntryCount(); ++i) {
    std::string data;
    EXPECT_TRUE(z.ExtractToMemory(i, &data)) << i;
    EXPECT_FALSE(data.empty()) << i;
  }
  const int64_t sheet = z.FindEntry(u"xl/worksheets/sheet1.xml");
  ASSERT_GE(sheet, 0);
  std::string xml;
  ASSERT_TRUE(z.ExtractToMemory(sheet, &xml));
  EXPECT_NE(xml.find("42"), std::string::npos);
  z.Close();
  // The archive may also be opened for adding an entry.
  ASSERT_TRUE(z.Open(U(xlsx), ZipArchive::Mode::kCreateOrOpen));
  ASSERT_TRUE(z.AddData(u"extra.txt", "more"));
  // The added entry reaches the file at Close, so the archive is closed and opened again before it
  // is looked up.
  ASSERT_TRUE(z.Close());
  ASSERT_TRUE(z.Open(U(xlsx)));
  std::string more;
  ASSERT_TRUE(z.ExtractToMemory(z.FindEntry(u"extra.txt"), &more));
  EXPECT_EQ(more, "more");

  // A stored entry with one byte changed: the CRC check still refuses it.
  const std::string path = dir_ + "/stored.zip";
  int err = 0;
  zip_t* raw = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(raw, nullptr);
  const std::string text = "plain stored text";
  const zip_int64_t i = zip_file_add(raw, "s.txt", zip_source_buffer(raw, text.data(), text.size(), 0), 0);
  // Stored without compression, the text stands in the file byte for byte, which is what lets the
  // search below find it.
  ASSERT_EQ(zip_set_file_compression(raw, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
  ASSERT_EQ(zip_close(raw), 0);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos);
    // seekp does nothing on a stream in a failed state, and a file stream needs a seek between
    // reading and writing.
    f.clear();
    f.seekp(static_cast<std::streamoff>(at));
    // "plain" becomes "Xlain": the length and the offsets still agree, so only the CRC can reveal
    // the change.
    f.write("X", 1);
  }
  ZipArchive zs;
  ASSERT_TRUE(zs.Open(U(path)));
  std::string data;
  EXPECT_FALSE(zs.ExtractToMemory(0, &data));
  // The bytes read before the mismatch came to light must not be left with the caller.
  EXPECT_TRUE(data.empty());
}

}  // namespace
