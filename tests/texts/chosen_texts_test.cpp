// Chosen texts: adding, walking folders and archives, duplicates, sorting,
// the binary chosen-texts form and its bad inputs, the temporary file and the
// plain list.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "texts/ChosenTextsDates.h"
#include "texts/ChosenTextsFile.h"
#include "texts/ChosenTextsFileIO.h"
#include "engine/StreamForms.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "platform/zip_archive.h"
#include "tests/support/fifo.h"
#include "tests/support/hostile_zip.h"

namespace fs = std::filesystem;
using namespace qs;

namespace {

// Bridges the two string worlds here: std::filesystem and the streams take narrow UTF-8 paths,
// while the list classes and the rt functions take UTF-16.
std::u16string U(const std::string& s) { return rt::PathFromUtf8(s); }

// Gives each test a folder of its own and makes it the library's temporary folder as well, so that
// entries unpacked from archives and the saved temporary list land inside it and go with it at the
// end.
class ChosenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp puts the generated name over
    // the X's in place.
    char tmpl[] = "/tmp/qs_chosen_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // The old temporary folder has to be read before the next line replaces it, since TearDown
    // puts it back.
    old_temp_ = rt::TempFolder();
    rt::SetTempFolder(U(dir_));
  }
  void TearDown() override {
    // Put back before the folder is removed, so that the process-wide setting does not go on
    // naming a deleted folder.
    rt::SetTempFolder(old_temp_);
    fs::remove_all(dir_);
  }
  // Makes the parent folders too, so a test can name "w/sub/b.txt" directly. Binary mode keeps CR,
  // LF and zero bytes as given, and the unnamed stream closes at the end of its statement, so the
  // file is complete when the path is returned.
  std::string Write(const std::string& rel, const std::string& text) {
    std::string p = dir_ + "/" + rel;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // A record for a text that need not exist on disk. The folder is not set here but goes to
  // AddedAFile as its second argument. The shared default date makes two records with equal name
  // and size equal in date too, unless a test passes another one.
  static TChosenFile_BaseRec Rec(const char16_t* name, int64_t size, double date = 40000) {
    TChosenFile_BaseRec r;
    r.folder_num = -1;
    r.short_name = name;
    r.size = size;
    r.file_date = date;
    r.words = -1;
    return r;
  }
  // Names in the list's present order, so comparing the result checks the order as well as which
  // texts are there.
  static std::vector<std::u16string> Names(const TSharedChosenFilesClass& c) {
    std::vector<std::u16string> v;
    for (int32_t i = 0; i < c.FileCount(); ++i) v.push_back(c.File(i).short_name);
    return v;
  }
  std::string dir_;
  std::u16string old_temp_;
};

// ToolAddAFile looks at the disk and refuses empty, missing and repeated files, while AddedAFile
// takes the record as given and lets size 0 in. The table further down then compares the extension
// rules of lists constructed with true and with false.
TEST_F(ChosenTest, EmptyFilesAndExtensionRules) {
  std::string empty = Write("empty.txt", "");
  std::string full = Write("full.txt", "some words");
  TQSFileDetails c(true, 0);
  EXPECT_FALSE(c.ToolAddAFile(U(empty)));
  EXPECT_TRUE(c.ToolAddAFile(U(full)));
  EXPECT_FALSE(c.ToolAddAFile(U(full)));  // already in
  EXPECT_FALSE(c.ToolAddAFile(U(dir_ + "/missing.txt")));
  EXPECT_EQ(c.FileCount(), 1);
  EXPECT_EQ(c.FullFilename(0), U(full));
  // "some words" is 10 bytes; the words are not counted on adding, which -1 shows.
  EXPECT_EQ(c.File(0).size, 10);
  EXPECT_EQ(c.File(0).words, -1);
  EXPECT_DOUBLE_EQ(c.File(0).julian_date, DateTimeToJulianAddingConst(c.File(0).file_date));
  // The same empty file through AddedAFile is accepted.
  EXPECT_TRUE(c.AddedAFile(Rec(u"empty.txt", 0), U(dir_)));
  EXPECT_EQ(c.FileCount(), 2);
  // Both texts lie in dir_, so they must share one folder entry instead of adding the same folder
  // twice.
  EXPECT_EQ(c.File(1).folder_num, c.File(0).folder_num);

  // The restricted list takes .txt, .html in either case and names without an extension. The free
  // list takes the rest too, except "x.QSpreparsed": that refusal depends on case, as the
  // lower-case spelling is accepted there.
  struct Case {
    const char16_t* name;
    bool restricted_ok;
    bool free_ok;
  } cases[] = {{u"a.txt", true, true},         {u"a.html", true, true},   {u"a.HTML", true, true},
               {u"a.xhtml", false, true},      {u"a.text", false, true},   {u"a.docx", false, true},
               {u"x.QSpreparsed", false, false}, {u"x.qspreparsed", false, true}, {u"noext", true, true}};
  for (const auto& k : cases) {
    // New lists for each row, so that no row can be refused because of a text added by an earlier
    // one.
    TQSFileDetails r(true, 0), f(false, 0);
    EXPECT_EQ(r.AddedAFile(Rec(k.name, 5), u"/d"), k.restricted_ok);
    EXPECT_EQ(f.AddedAFile(Rec(k.name, 5), u"/d"), k.free_ok);
  }
}

TEST_F(ChosenTest, FolderWalkMasksSubfoldersAndArchives) {
  Write("w/a.txt", "aaa");
  Write("w/zero.txt", "");
  Write("w/skip.dat", "x");
  Write("w/sub/b.txt", "bb");
  {
    int err = 0;
    zip_t* z = zip_open((dir_ + "/w/corpus.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // Three entries match the mask and have plain relative names. The next two would lead out of
    // the archive by ".." or an absolute path, and the last fails the mask, so three of the six
    // are expected in the list.
    const char* texts[][2] = {{"one.txt", "first text"}, {"part/two.txt", "second"}, {"three.txt", "third one"},
                              {"../evil.txt", "x"}, {"/abs.txt", "y"}, {"other.dat", "z"}};
    // The last argument 0 leaves the buffer with the caller, and libzip reads it when the archive
    // is closed. The literals outlive that moment, so nothing has to be copied or freed.
    for (auto& t : texts)
      zip_file_add(z, t[0], zip_source_buffer(z, t[1], std::strlen(t[1]), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  TQSFileDetails c(false, 0);
  std::vector<std::u16string> folders_seen, zips_seen;
  c.OnFolder = [&](const std::u16string& f) { folders_seen.push_back(f); };
  c.OnZipRead = [&](const std::u16string& f) { zips_seen.push_back(f); };
  // Six is a.txt, zero.txt and sub/b.txt plus three archive entries; skip.dat fails the mask. The
  // last two arguments turn on subfolders and archives.
  EXPECT_EQ(c.AddedFolderContents(U(dir_ + "/w/"), u"*.txt", true, true), 6);
  // The archive's texts stand where corpus.zip falls between a.txt and zero.txt, in their stored
  // order, and the subfolder's text comes after the folder's own.
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"a.txt", u"one.txt", u"two.txt", u"three.txt", u"zero.txt",
                                                    u"b.txt"}));
  EXPECT_EQ(folders_seen.size(), 2u);
  EXPECT_EQ(zips_seen.size(), 1u);
  // Counts texts taken from archives, not archives: one zip was read, yet the value is 3.
  EXPECT_EQ(c.ZipsAdded(), 3);
  EXPECT_EQ(c.File(4).size, 0);  // the walker accepts an empty text
  // An entry's folder is the archive's path followed by the entry's inner folder. The argument is
  // the index of a text, here two.txt, not of a folder.
  EXPECT_EQ(c.FolderName(2), U(dir_ + "/w/corpus.zip/part"));
  // Each archive entry is readable later, as the text reader reads it.
  for (int i : {1, 2, 3}) {
    const auto d = c.GetFullFileDetails(i);
    // Entry numbers are kept one higher than the archive's own index, hence the "- 1" when the
    // entry is extracted below.
    ASSERT_GT(d.zip_entry, 0);
    std::u16string archive = rt::ZipFileFullFileName(c.FullFilename(i));
    EXPECT_EQ(archive, U(dir_ + "/w/corpus.zip"));
    rt::ZipArchive z;
    ASSERT_TRUE(z.Open(archive));
    std::string bytes;
    ASSERT_TRUE(z.ExtractToMemory(d.zip_entry - 1, &bytes));
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), d.size);
    // The second way to the same content: the entry is unpacked to a temporary file, whose size
    // must match the one recorded during the walk.
    std::u16string temp = c.TempFilewithZipOpened(i);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(fs::file_size(rt::PathToUtf8(temp)), static_cast<uintmax_t>(d.size));
  }
  // Text 0 is a plain file, so there is nothing to unpack and the name comes back empty.
  EXPECT_EQ(c.TempFilewithZipOpened(0), u"");

  // Existence check: a vanished plain file and a vanished archive go.
  fs::remove(dir_ + "/w/a.txt");
  // Removing one archive takes away the three texts inside it, so with a.txt four of the six texts
  // have lost their source.
  fs::remove(dir_ + "/w/corpus.zip");
  ASSERT_EQ(c.TotalBytes(), 3 + 10 + 6 + 9 + 0 + 2);
  EXPECT_EQ(c.CheckFilesExist(), 2);
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"zero.txt", u"b.txt"}));
  EXPECT_EQ(c.TotalBytes(), 2);  // the bytes of what is left

  // Walking the same folder again finds the same texts: the duplicates go.
  EXPECT_EQ(c.AddedFolderContents(U(dir_ + "/w"), u"*.*", false, false), 1);  // skip.dat is new
}

// Two ways of removing duplicates are compared: CheckDuplicates tells texts apart by date as well
// and restores the sort keys, while RemoveDuplicates ignores dates and leaves the list sorted by
// size.
TEST_F(ChosenTest, CheckDuplicatesRemovesLaterEqualTextsAndRestoresSort) {
  TQSFileDetails c(false, 0);
  c.AddedAFile(Rec(u"b.txt", 20), u"/d");
  c.AddedAFile(Rec(u"a.txt", 10), u"/d");
  c.AddedAFile(Rec(u"a.txt", 10), u"/d");
  c.AddedAFile(Rec(u"a.txt", 10), u"/d");
  c.AddedAFile(Rec(u"a.txt", 10, 40001), u"/d");  // another date: kept
  c.AddedAFile(Rec(u"a.txt", 10), u"/e");         // another folder: kept
  c.AddedAFile(Rec(u"b.txt", 20), u"/d");         // at the end: removed
  // Both sort keys are chosen before the check, so that the test can see the main one come back
  // and the names stand in its order afterwards.
  c.SetMainSort(chosen_nome_arquivo);
  c.SetSort2(chosen_caminho);
  // Two texts of 20 bytes and five of 10 make 90. Two copies of a.txt and one of b.txt go, 40
  // bytes together, which leaves 50.
  ASSERT_EQ(c.TotalBytes(), 90);
  c.CheckDuplicates();
  EXPECT_EQ(c.FileCount(), 4);
  EXPECT_EQ(c.TotalBytes(), 20 + 3 * 10);  // the removed texts' bytes go too
  EXPECT_EQ(c.MainSort(), chosen_nome_arquivo);
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"a.txt", u"a.txt", u"a.txt", u"b.txt"}));

  // RemoveDuplicates ignores dates and finds every earlier equal text.
  TQSFileDetails r(false, 0);
  // The equal texts are interleaved, and all but the last have size 5. After a sort by size alone,
  // equal names need not be neighbours, so comparing each text just with the one before it would
  // miss some.
  for (const auto& [name, size, date] : std::vector<std::tuple<const char16_t*, int, double>>{
           {u"x", 5, 1}, {u"y", 5, 2}, {u"x", 5, 3}, {u"y", 5, 4}, {u"x", 5, 5}, {u"x", 6, 6}})
    r.AddedAFile(Rec(name, size, date), u"/d");
  r.RemoveDuplicates();
  EXPECT_EQ(Names(r), (std::vector<std::u16string>{u"x", u"y", u"x"}));
  EXPECT_EQ(r.TotalBytes(), 5 + 5 + 6);
  // Unlike CheckDuplicates, this call does not put an earlier main sort back.
  EXPECT_EQ(r.MainSort(), chosen_tamanho);
}

TEST_F(ChosenTest, SortingLevelsAndFileIndex) {
  TQSFileDetails c(false, 0);
  c.AddedAFile(Rec(u"B.txt", 3), u"/d");
  c.AddedAFile(Rec(u"a.txt", 1), u"/e");
  c.AddedAFile(Rec(u"c.txt", 2), u"/d");
  c.SetMainSort(chosen_caminho);
  c.SetSort2(chosen_nome_arquivo);
  // With false the main key runs downwards, so /e comes before /d, while the second key still runs
  // upwards: B.txt stands before c.txt inside /d.
  c.DoASort(false);
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"a.txt", u"B.txt", u"c.txt"}));
  c.SetMainSort(chosen_nome_arquivo);
  c.DoASort(true);
  // Letter case is ignored: by code value "B" would come before "a".
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"a.txt", u"B.txt", u"c.txt"}));
  // Index 1 is B.txt after the sort just done; the mark must move with the record, which the next
  // sort shows by bringing it to the front.
  c.SetFileWanted(1, fw_not_found);
  c.SetMainSort(chosen_whether_unwanted);
  c.DoASort(false);
  EXPECT_EQ(c.File(0).short_name, u"B.txt");
  c.SetMainSort(chosen_randomico);
  // A random order cannot be predicted, so just the count is checked, and from here on texts have
  // to be looked up with FileIndex instead of by a fixed position.
  c.DoASort(true);
  EXPECT_EQ(c.FileCount(), 3);
  EXPECT_TRUE(c.Has_Sorted);

  // FileIndex after sorts and deletes; sizes compared whole.
  EXPECT_EQ(c.FileIndex(2, u"/d", u"c.txt"), c.FileIndex(2, u"/d", u"c.txt"));
  int32_t i = c.FileIndex(2, u"/d", u"c.txt");
  ASSERT_GE(i, 0);
  EXPECT_EQ(c.File(i).short_name, u"c.txt");
  // Size, folder and name must all match; one difference in the folder, or in the size on the next
  // line, gives -1.
  EXPECT_EQ(c.FileIndex(2, u"/e", u"c.txt"), -1);
  EXPECT_EQ(c.FileIndex(3, u"/d", u"c.txt"), -1);
  const int64_t total = c.TotalBytes();
  // Deleting shifts positions and takes the text's 2 bytes off the total, so an index found
  // earlier must not be used again without a new lookup.
  c.Delete(i);
  EXPECT_EQ(c.FileIndex(2, u"/d", u"c.txt"), -1);
  EXPECT_EQ(c.TotalBytes(), total - 2);
  // B.txt has 3 bytes, so deleting it from a total of 1 would give -2 without the stop at 0.
  c.SetTotalBytes(1);  // a total below the texts' sizes stops at 0
  const int32_t b = c.FileIndex(3, u"/d", u"B.txt");  // the order is random: find B.txt
  ASSERT_GE(b, 0);
  c.Delete(b);
  EXPECT_EQ(c.TotalBytes(), 0);
  // 2147483653, just past the largest signed 32-bit value, so a size cut to 32 bits would turn
  // negative.
  const int64_t huge = (int64_t{1} << 31) + 5;
  EXPECT_TRUE(c.AddIfNotInAlready(Rec(u"big.txt", huge), u"/d"));
  EXPECT_FALSE(c.AddIfNotInAlready(Rec(u"big.txt", huge), u"/d"));
  // The same low 32 bits of the size: another text.
  EXPECT_TRUE(c.AddIfNotInAlready(Rec(u"big.txt", huge + (int64_t{1} << 32)), u"/d"));
  EXPECT_FALSE(c.AddIfNotInAlready(Rec(u"a.txt", 1), u"/e"));
}

// Checks fixed byte offsets of the saved form first, then reads it back. The offsets are a file
// format: a change that merely keeps writer and reader in agreement would still break existing
// files, and these checks would show it.
TEST_F(ChosenTest, BinaryFormHeaderFoldersAndRoundTrip) {
  TQSFileDetails c(false, 3);
  c.AddedAFile(Rec(u"a.txt", 10), u"/d0");
  c.AddedAFile(Rec(u"b.txt", 20), u"/d1");
  c.AddedAFile(Rec(u"c.txt", 30), u"/d1");
  c.SetFileWords(1, 77);
  c.SetFileHits(2, 5);
  c.SetFileContents(0, fc_UTF8);
  // The details are a copy, but their jumps member points to the list's own data, so assigning
  // through it changes the stored entry.
  c.GetFullFileDetails(2).jumps->assign({100, 200});
  c.Notes().push_back(u"note one");
  TQSMemoryStream s;
  ASSERT_TRUE(c.SaveToStream(s));
  const auto& b = s.Bytes();
  int32_t v = 0;
  std::memcpy(&v, b.data() + 8, 4);
  EXPECT_EQ(v, 1);
  std::string sig = ChosenTextsSignatureText(kControllerToolSignature);
  // The signature is stored as a length byte at 16, its characters from 17 on, and a zero byte
  // after them.
  ASSERT_EQ(b[16], sig.size());
  EXPECT_EQ(std::string(b.begin() + 17, b.begin() + 17 + sig.size()), sig);
  EXPECT_EQ(b[17 + sig.size()], 0);
  EXPECT_EQ(b[12], 0);
  // Totals at 57: version 2 (joined folders) at 57 + 12; count at 97; the
  // first record at 101.
  std::memcpy(&v, b.data() + 57 + 12, 4);
  EXPECT_EQ(v, 2);
  std::memcpy(&v, b.data() + 97, 4);
  EXPECT_EQ(v, 3);
  std::memcpy(&v, b.data() + 101, 4);
  // Folder n is stored as -n-1, so folder 1 would be -2. Saving must leave the in-memory numbers
  // as they were, which is checked below on text 1.
  EXPECT_EQ(v, -1);  // folder 0 stored as -0-1
  std::memcpy(&v, b.data() + 101 + 36, 4);
  EXPECT_EQ(v, 2);   // record version raised to 2
  EXPECT_EQ(c.File(1).folder_num, 1);  // restored in memory
  // Folders: the names joined by CR LF, then the notes the same way.
  const std::u16string folders = u"/d0\r\n/d1", notes = u"note one";
  std::vector<uint8_t> tail;
  for (const std::u16string* t : {&folders, &notes}) {
    // The length counts UTF-16 units, not bytes. "/d0", CR LF and "/d1" make 8 units, so that
    // block takes 4 + 16 = 20 bytes; the note has 8 units too, and the whole tail is 40 bytes.
    const int32_t n = static_cast<int32_t>(t->size());
    tail.insert(tail.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
    tail.insert(tail.end(), reinterpret_cast<const uint8_t*>(t->data()),
                reinterpret_cast<const uint8_t*>(t->data() + t->size()));
  }
  ASSERT_GT(b.size(), tail.size());
  EXPECT_EQ(std::vector<uint8_t>(b.end() - static_cast<std::ptrdiff_t>(tail.size()), b.end()), tail);

  TQSFileDetails back(false, 3);
  // Saving leaves the stream at its end, so it has to go back to the start before reading.
  s.Seek(0);
  ASSERT_TRUE(back.ReadFromStream(s));
  ASSERT_EQ(back.FileCount(), 3);
  EXPECT_EQ(back.Folders(), c.Folders());
  EXPECT_EQ(back.Notes(), c.Notes());
  for (int i = 0; i < 3; ++i) {
    auto x = c.GetFullFileDetails(i), y = back.GetFullFileDetails(i);
    EXPECT_EQ(x.folder, y.folder);
    EXPECT_EQ(x.short_name, y.short_name);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.words, y.words);
    EXPECT_EQ(x.hits, y.hits);
    EXPECT_EQ(x.contents, y.contents);
    EXPECT_EQ(*x.jumps, *y.jumps);
  }
  EXPECT_EQ(back.TotalBytes(), 60);
  // Fetching positions uses the list up: 100, then 200, then 0 for none left. The list belongs to
  // the entry, so a second fetch of the details finds it empty. The comparison of jump lists above
  // therefore has to come first.
  auto d = back.GetFullFileDetails(2);
  EXPECT_EQ(FirstJumpPosition(d), 100);
  EXPECT_EQ(NextJumpPosition(d), 200);
  EXPECT_EQ(NextJumpPosition(d), 0);
  EXPECT_TRUE(back.GetFullFileDetails(2).jumps->empty());  // the entry's own list was used

  // Jump lists stored out of order are read back sorted, so that the reader
  // jumps forward.
  c.GetFullFileDetails(0).jumps->assign({900, 5, 300, 5});
  TQSMemoryStream unsorted;
  ASSERT_TRUE(c.SaveToStream(unsorted));
  unsorted.Seek(0);
  TQSFileDetails sorted(false, 3);
  ASSERT_TRUE(sorted.ReadFromStream(unsorted));
  // Sorting keeps repeats: both 5s are still there.
  EXPECT_EQ(*sorted.GetFullFileDetails(0).jumps, (T1LongintList{5, 5, 300, 900}));
  EXPECT_EQ(*sorted.GetFullFileDetails(2).jumps, (T1LongintList{100, 200}));
  c.SortTheJumps();
  EXPECT_EQ(*c.GetFullFileDetails(0).jumps, (T1LongintList{5, 5, 300, 900}));

  // A wrong signature text reads nothing.
  std::vector<uint8_t> wrong = b;
  // Byte 20 is the fourth character of the signature text, which starts at 17. One changed bit
  // there must be enough to refuse the stream.
  wrong[20] ^= 1;
  TQSMemoryStream ws(wrong);
  TQSFileDetails none(false, 3);
  EXPECT_FALSE(none.ReadFromStream(ws));
  EXPECT_EQ(none.FileCount(), 0);
}

// Each case damages one field of a good stream and checks two things: reading reports failure, and
// the texts before the damage stay in the list.
TEST_F(ChosenTest, BadStreamsFailAndKeepWhatWasRead) {
  TQSFileDetails c(false, 0);
  c.AddedAFile(Rec(u"a.txt", 10), u"/d0");
  c.AddedAFile(Rec(u"b.txt", 20), u"/d0");
  c.GetFullFileDetails(1).jumps->assign({1, 2, 3});
  TQSMemoryStream s;
  ASSERT_TRUE(c.SaveToStream(s));
  const std::vector<uint8_t> good = s.Bytes();
  const size_t rec1 = 101;
  // 101 + 64 + 4 + 10 + 4 = 183: the fixed record, the name's length, five UTF-16 units of "a.txt"
  // and the length of an empty jump list.
  const size_t rec2 = rec1 + 64 + 4 + 5 * 2 + 4;  // record, name, empty jump list

  // Takes the bytes by value, so the caller's copy stays as it is, and reports the count even
  // after a failure, since the kept texts are half of what is tested.
  auto read = [](std::vector<uint8_t> bytes, int32_t* count) {
    TQSMemoryStream m(std::move(bytes));
    TQSFileDetails r(false, 0);
    bool ok = r.ReadFromStream(m);
    *count = r.FileCount();
    return ok;
  };
  int32_t n = 0;
  std::vector<uint8_t> bad = good;
  int32_t huge = 0x7FFFFFFF;
  // The count field now promises 2147483647 texts while two are present; the reader has to stop
  // where the records end.
  std::memcpy(bad.data() + 97, &huge, 4);
  EXPECT_FALSE(read(bad, &n));
  EXPECT_EQ(n, 2);  // the texts that are there stay

  bad = good;
  // 30 of the record's 64 bytes are left, so the second text cannot be completed and is dropped.
  bad.resize(rec2 + 30);  // the second record is cut short
  EXPECT_FALSE(read(bad, &n));
  EXPECT_EQ(n, 1);

  bad = good;
  int32_t jumps = 1000000;
  // Offset 183 + 64 + 4 + 10 = 261 is the second text's jump count. Its record and name are
  // intact, but the text is still not kept without its jumps.
  std::memcpy(bad.data() + rec2 + 64 + 4 + 10, &jumps, 4);  // jump list past the end
  EXPECT_FALSE(read(bad, &n));
  EXPECT_EQ(n, 1);

  bad = good;
  // By the rule -n-1 the one valid value here is -1.
  int32_t folder = -6;  // folder 5 of a one-folder list
  std::memcpy(bad.data() + rec2, &folder, 4);
  EXPECT_FALSE(read(bad, &n));
  EXPECT_EQ(n, 1);

  bad = good;
  int32_t name_len = -3;
  // A negative length in the very first record leaves no text before the damage, hence the count
  // of 0.
  std::memcpy(bad.data() + rec1 + 64, &name_len, 4);
  EXPECT_FALSE(read(bad, &n));
  EXPECT_EQ(n, 0);

  // The undamaged bytes must read fully, which shows that the failures above came from the changed
  // fields.
  EXPECT_TRUE(read(good, &n));
  EXPECT_EQ(n, 2);
}

TEST_F(ChosenTest, TempFileIsReplacedNotFollowed) {
  TQSFileDetails c(false, 0);
  c.AddedAFile(Rec(u"a.txt", 10), u"/d0");
  const std::u16string temp = c.TempFilename();
  EXPECT_EQ(temp, U(dir_) + u"/" + rt::ToolName(0) + u".chosen_texts");
  // A link planted at the fixed name is replaced, and its target left alone.
  std::string victim = Write("victim.txt", "keep me");
  fs::create_symlink(victim, rt::PathToUtf8(temp));
  // Writing through the link would overwrite victim.txt; the save has to put a new regular file in
  // the link's place.
  ASSERT_TRUE(c.SavedToTempFile());
  EXPECT_FALSE(fs::is_symlink(rt::PathToUtf8(temp)));
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");

  TQSFileDetails back(false, 0);
  // A text that is already there before loading shows that the loaded list replaces the old
  // content and is not appended to it.
  back.AddedAFile(Rec(u"old.txt", 1), u"/x");
  EXPECT_TRUE(back.LoadedChosenFromTempFile());
  EXPECT_EQ(Names(back), (std::vector<std::u16string>{u"a.txt"}));
  // A damaged file gives false and an empty list.
  std::ofstream(rt::PathToUtf8(temp), std::ios::binary | std::ios::trunc) << "garbage that is long enough to read a header from it......";
  // Here a failure leaves nothing, not even the texts loaded before, unlike ReadFromStream, which
  // keeps what it read ahead of the damage.
  EXPECT_FALSE(back.LoadedChosenFromTempFile());
  EXPECT_EQ(back.FileCount(), 0);
}

TEST_F(ChosenTest, PlainListCarriesDatesForward) {
  std::string a = Write("p/a.txt", "a"), b = Write("p/b.txt", "bb"), c3 = Write("p/c.txt", "ccc");
  // The lines are a path without a date, a path with a tab and a date, an empty line, a path
  // without a date, and a path to no file. The last two kinds of line that carry no text, empty
  // and missing, must not count.
  std::string list = Write("list.txt", a + "\n" + b + "\t2001-02-03\n\n" + c3 + "\n" + dir_ + "/p/missing.txt\n");
  TQSFileDetails c(false, 0);
  EXPECT_EQ(c.ReadChosenFromFile(U(list)), tvl_txt);
  ASSERT_EQ(c.FileCount(), 3);
  double feb3 = 0;
  ASSERT_TRUE(UserStrDateAndTimeParsed(u"2001-02-03", &feb3));
  EXPECT_DOUBLE_EQ(c.FileJulianDate(1), DateTimeToJulianAddingConst(feb3));
  // c.txt has no date of its own and takes the one given for b.txt. a.txt stands before any date,
  // so nothing is carried to it.
  EXPECT_DOUBLE_EQ(c.FileJulianDate(2), DateTimeToJulianAddingConst(feb3));
  EXPECT_NE(c.FileJulianDate(0), c.FileJulianDate(1));
  EXPECT_EQ(TQSFileDetails::FormatJulianDateAsString(c.FileJulianDate(2), 0), u"2001-02-03");
  ASSERT_EQ(c.Notes().size(), 1u);
  // The note gives the number of texts really loaded, 3, not the number of lines.
  EXPECT_EQ(c.Notes()[0], u"3 text files loaded from " + U(list));

  std::string out = dir_ + "/out.txt";
  EXPECT_TRUE(c.WriteAllChosenToFileAsPlainText(U(out)));
  std::vector<std::u16string> lines;
  ASSERT_TRUE(ReadTextFileLines(U(out), &lines));
  // Paths alone are written: the date given for b.txt in the source list does not come out again.
  EXPECT_EQ(lines, (std::vector<std::u16string>{U(a), U(b), U(c3)}));
  TQSFileDetails none(false, 0);
  EXPECT_EQ(none.ReadChosenFromFile(U(dir_ + "/nothing.txt")), tvl_failed);
}

TEST_F(ChosenTest, ContentsKindsConversionAndDisplayTexts) {
  // A lone E9 byte at the end is not valid UTF-8, so this text has to be taken as ANSI; the next
  // one holds the same word in valid UTF-8.
  std::string ansi = Write("k/ansi.txt", "caf\xE9");
  std::string utf8 = Write("k/utf8.txt", "caf\xC3\xA9");
  // The literal is split because "a" is a hex digit and would be drawn into the FE escape. The
  // length of 6 is given because the text contains zero bytes.
  std::string utf16 = Write("k/u16.txt", std::string("\xFF\xFE" "a\0b\0", 6));
  TQSFileDetails c(false, 0);
  for (auto* f : {&ansi, &utf8, &utf16}) ASSERT_TRUE(c.ToolAddAFile(U(*f)));
  bool mixed = false, some8 = false;
  c.CheckForUnicode(true, mixed, some8);
  EXPECT_TRUE(mixed);
  EXPECT_TRUE(some8);
  EXPECT_EQ(c.FileContents(0), fc_ANSI);
  EXPECT_EQ(c.FileContents(1), fc_UTF8);
  EXPECT_EQ(c.FileContents(2), fc_UTF16);
  c.ConvertUTF8sToUnicode();
  EXPECT_EQ(c.FileContents(1), fc_UTF16);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(U(utf8), &bytes));
  // The mark FF FE and four units of two bytes each make 10 bytes; the two-byte é has become the
  // single unit E9 00.
  EXPECT_EQ(bytes, std::string("\xFF\xFE" "c\0a\0f\0\xE9\0", 10));
  ASSERT_TRUE(ReadFileBytes(U(utf8 + ".bak"), &bytes));  // the source is kept
  EXPECT_EQ(bytes, "caf\xC3\xA9");

  EXPECT_EQ(TQSFileDetails::KindAsString(0), u"?");
  // The kind is a set of flags, and the text joins the letters of those that are set, so an ANSI
  // text in an archive shows both.
  EXPECT_EQ(TQSFileDetails::KindAsString(fc_ANSI | fc_InArchive), u"AZ");
  EXPECT_EQ(TQSFileDetails::KindAsString(fc_UTF16Reversed | fc_UTF16 | fc_Other4), u"UBUD");
  EXPECT_EQ(TQSFileDetails::SizeAsString(1234567), u"1,234,567");
  // Zero words means not counted yet, so it is shown as unknown and not as a number.
  EXPECT_EQ(TQSFileDetails::WordsAsString(0), u"??");
  EXPECT_EQ(TQSFileDetails::WordsAsString(999), u"999");
  EXPECT_EQ(TQSFileDetails::WantedAsString(2), u"not found");
}

TEST_F(ChosenTest, DetailsFoldersAndSuggestedName) {
  TQSFileDetails c(false, 0);
  int errors = 0;
  c.OnError = [&](TSharedChosenFilesClass*) { ++errors; };
  c.AddedAFile(Rec(u"a.txt", 10), u"/data/one");
  c.AddedAFile(Rec(u"b.txt", 10), u"/data/one");
  c.AddedAFile(Rec(u"c.txt", 10), u"/data/two");
  // With several folders, the name is made from the last part of each.
  EXPECT_EQ(c.SuggestedFilename(), u"texts in one, two");
  auto d = c.GetFullFileDetails(1);
  EXPECT_EQ(d.folder, u"/data/one");
  // Fetching the details also sets these two flags from the neighbours: text 0 lies in the same
  // folder, so text 1 does not start it, and text 2 lies in another, so text 1 ends it.
  EXPECT_FALSE(c.starting_a_folder);
  EXPECT_TRUE(c.finishing_a_folder);
  // Three texts have indexes 0 to 2. Index 3 is reported through OnError and gives an empty
  // record.
  d = c.GetFullFileDetails(3);
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(d.short_name.empty());
  EXPECT_EQ(c.FullFilename(5), u"/");
  EXPECT_EQ(c.FullFilename(-1), u"/data/one/");
  // The 30 bytes in three parts end at 10, 20 and 30; the values are running ends, not the sizes
  // of the parts.
  EXPECT_EQ(c.ComputedByteDivisions(3), (std::vector<int64_t>{10, 20, 30}));
  TQSFileDetails one(false, 0);
  one.AddedAFile(Rec(u"story.v1.txt", 1), u"/x");
  // The last extension alone is cut off, so the inner ".v1" stays.
  EXPECT_EQ(one.SuggestedFilename(), u"story.v1");
  TQSFileDetails copy(false, 0);
  copy.CopyFrom(c);
  EXPECT_EQ(copy.FileCount(), 3);
  EXPECT_EQ(copy.FolderName(2), u"/data/two");
}

// A FIFO named as a chosen-texts file, or standing where a chosen text was,
// is refused at once.
TEST_F(ChosenTest, FifoListOrTextDoesNotBlock) {
  qs::test::ScopedFifo list(dir_ + "/list.txt");
  ASSERT_TRUE(list.ok());
  TQSFileDetails c(false, 0);
  // Starts as a success value, so that tvl_failed below can come from the read alone.
  TVLFileReadMode mode = tvl_txt;
  ASSERT_TRUE(list.ReturnsPromptly<TVLFileReadMode>([&] { return c.ReadChosenFromFile(U(list.path())); }, &mode));
  EXPECT_EQ(mode, tvl_failed);

  const std::string text = Write("t/a.txt", "plain");
  ASSERT_TRUE(c.ToolAddAFile(U(text)));
  // The text must be added while it is a regular file, then removed, because mkfifo fails when the
  // path already exists.
  fs::remove(text);
  qs::test::ScopedFifo fifo(text);
  ASSERT_TRUE(fifo.ok());
  for (bool thorough : {false, true}) {
    bool done = false;
    ASSERT_TRUE(fifo.ReturnsPromptly<bool>([&] {
      bool mixed = false, some8 = false;
      // The lambda's return value just gives the helper a result to hand over; what matters is
      // that the call comes back. The kind then stays 0, unknown, whether or not the check is
      // thorough.
      c.CheckForUnicode(thorough, mixed, some8);
      return true;
    }, &done));
    EXPECT_EQ(c.FileContents(0), 0);
  }
}

// The kind of an archive entry comes from its first 64 KiB, as for files:
// an entry whose damage lies further on still gets its kind, which shows
// that the rest is never expanded.
TEST_F(ChosenTest, KindCheckReadsOnlyAnEntrysStart) {
  fs::create_directories(dir_ + "/z");
  // 200000 bytes reach well past the first 65536. A checksum can be compared after the last byte
  // at the earliest, so the false CRC shows up as an error just when the whole entry is expanded.
  ASSERT_TRUE(test::WriteLyingZip(dir_ + "/z/k.zip", "k.txt", std::string(200000, 'a'), 0x12345678u, std::nullopt));
  TQSFileDetails c(false, 0);
  EXPECT_EQ(c.AddedFolderContents(U(dir_ + "/z"), u"*.txt", false, true), 1);
  bool mixed = false, some8 = false;
  c.CheckForUnicode(true, mixed, some8);
  EXPECT_EQ(c.FileContents(0), fc_ANSI | fc_InArchive);
}

// An entry declaring more than any entry is expanded to is not a text: the
// folder walk leaves it out and counts none of its bytes.
TEST_F(ChosenTest, EntryDeclaringFourGigabytesIsNotAText) {
  fs::create_directories(dir_ + "/h");
  // The entry really holds 4 bytes but declares 4294967280, so the decision has to rest on the
  // declared size, before anything is expanded.
  ASSERT_TRUE(test::WriteLyingZip(dir_ + "/h/huge.zip", "huge.txt", "tiny", std::nullopt, 0xFFFFFFF0u));
  Write("h/plain.txt", "plain");
  TQSFileDetails c(false, 0);
  EXPECT_EQ(c.AddedFolderContents(U(dir_ + "/h"), u"*.txt", false, true), 1);
  EXPECT_EQ(Names(c), (std::vector<std::u16string>{u"plain.txt"}));
  EXPECT_EQ(c.ZipsAdded(), 0);
}

// Folder names that the old joined form trimmed, split or dropped read back
// exactly; a bare name in a plain list lies in the list file's folder.
TEST_F(ChosenTest, EveryFolderNameRoundTripsAndBareNamesUseTheListsFolder) {
  Write("rel.txt", "relative");
  // The line ends in CR LF, so the CR must not become part of the file name.
  const std::string list = Write("list.txt", "rel.txt\r\n");
  TQSFileDetails c(false, 0);
  ASSERT_EQ(c.ReadChosenFromFile(U(list)), tvl_txt);
  ASSERT_EQ(c.FileCount(), 1);
  EXPECT_EQ(c.FullFilename(0), U(dir_ + "/rel.txt"));
  {
    // The list named by a bare relative name: from the working folder.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The working folder belongs to the whole process. It is put back before the results are
    // asserted, so that a failed assertion on them does not leave later tests in a folder about to
    // be deleted.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    TQSFileDetails bare(false, 0);
    const TVLFileReadMode mode = bare.ReadChosenFromFile(u"list.txt");
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_EQ(mode, tvl_txt);
    ASSERT_EQ(bare.FileCount(), 1);
    EXPECT_EQ(bare.FullFilename(0), U(dir_ + "/rel.txt"));
  }
  // An empty name, outer spaces, an inner line feed, a closing CR LF and a leading tab: joining by
  // CR LF and trimming would lose or change each of them.
  const std::vector<std::u16string> folders = {u"", u" a ", u"b\nc", u"d\r\n", u"\te"};
  for (size_t i = 0; i < folders.size(); ++i)
    c.AddedAFile(Rec((u"t" + std::u16string(1, char16_t(u'0' + i)) + u".txt").c_str(), 10 + int64_t(i)), folders[i]);
  ASSERT_EQ(c.FileCount(), 6);

  const std::string saved = dir_ + "/saved.lst";
  ASSERT_TRUE(c.SaveAllChosenToFile(U(saved)));
  {
    // These names need the counted folder block: version 3 in the totals.
    std::ifstream in(saved, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The version field takes bytes 69 to 72, so there must be at least 73 before it is copied
    // out.
    ASSERT_GT(bytes.size(), 73u);
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + 57 + 12, 4);
    EXPECT_EQ(v, 3);
  }
  TQSFileDetails back(false, 0);
  // The same call that reads plain lists recognises the binary form from the file and says so in
  // its result.
  ASSERT_EQ(back.ReadChosenFromFile(U(saved)), tvl_QS_Format);
  ASSERT_EQ(back.FileCount(), c.FileCount());
  EXPECT_EQ(back.Folders(), c.Folders());
  for (int32_t i = 0; i < c.FileCount(); ++i) EXPECT_EQ(back.FullFilename(i), c.FullFilename(i)) << i;
}

// Lists written in the joined form (versions 1 and 2) still read, their
// names trimmed.
TEST_F(ChosenTest, JoinedFolderFormStillReads) {
  TQSFileDetails c(false, 0);
  c.AddedAFile(Rec(u"a.txt", 10), u"/d0");
  c.AddedAFile(Rec(u"b.txt", 20), u"/d1");
  TQSMemoryStream s;
  ASSERT_TRUE(c.SaveToStream(s));
  // Rewrite the folder block of the saved bytes in the joined form.
  std::vector<uint8_t> b = s.Bytes();
  const int32_t two = 2;
  std::memcpy(b.data() + 57 + 12, &two, 4);
  // The leading space must be trimmed, and the closing CR LF must not produce a third, empty
  // folder.
  const std::u16string joined = u" /d0\r\n/d1\r\n";
  // Counts back from the end: 4 bytes of empty notes, then a length field and 8 UTF-16 units, 20
  // bytes. This holds because the list has no notes and its two plain folder names take the joined
  // form when saved.
  const size_t folders_at = b.size() - 4 /* empty notes */ - (4 + 2 * std::u16string(u"/d0\r\n/d1").size());
  b.resize(folders_at);
  const int32_t n = static_cast<int32_t>(joined.size());
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(joined.data()),
           reinterpret_cast<const uint8_t*>(joined.data() + joined.size()));
  // A zero length stands for the empty notes block, which was cut off together with the old folder
  // block.
  b.insert(b.end(), 4, 0);
  TQSMemoryStream old(b);
  TQSFileDetails back(false, 0);
  ASSERT_TRUE(back.ReadFromStream(old));
  EXPECT_EQ(back.Folders(), (std::vector<std::u16string>{u"/d0", u"/d1"}));
  EXPECT_EQ(back.FullFilename(1), u"/d1/b.txt");
}

}  // namespace
