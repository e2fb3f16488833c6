// The vedivarance holder's services: the view's menu toggles and the menu
// checks after a load, the texts report, the repair of file numbers from a good copy, copying the
// texts to chosen texts, the reference word list with the contextual
// frequency, and the lines and search words prepared for counting.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "line_text_support.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "search_rig.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/TagPositions.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace qs::test {
namespace {

// Registered while globals are initialised, so the environment is in place before the tests run.
// Googletest takes ownership of it; nothing here may delete it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vhs"));

using Services = VedivaranceRig;

std::u16string U16(const std::string& s) { return rt::Utf8ToUtf16(s); }

TEST_F(Services, ToggleFlipsOneElementWritesTheStoreAndTicksTheMenu) {
  NewHolder();
  // Each row pairs a toggle method and a menu tag with the settings byte it touches and the value
  // that byte must then have. Hide tags count up from 117, so 121 is element 4, 0x10.
  // ToggleHidetags also takes 100, which belongs to DisplayOptions, while a tag of the wrong group
  // changes nothing. For colouring, 138 gives 0x01, and both 165 and 7 give 0x02.
  struct Case {
    void (T_WholeHitlinerHolder::*toggle)(int32_t);
    int32_t tag;
    uint8_t settings::TConcSettingsRec32::*set;
    uint8_t bit;  // 0: nothing changes
  } cases[] = {
      {&T_WholeHitlinerHolder::ToggleConcDisplay, 100, &settings::TConcSettingsRec32::DisplayOptions, 0x01},
      {&T_WholeHitlinerHolder::ToggleConcDisplay, 101, &settings::TConcSettingsRec32::DisplayOptions, 0x08},
      {&T_WholeHitlinerHolder::ToggleConcDisplay, 112, &settings::TConcSettingsRec32::DisplayOptions, 0x10},
      {&T_WholeHitlinerHolder::ToggleConcDisplay, 117, &settings::TConcSettingsRec32::DisplayOptions, 0},
      {&T_WholeHitlinerHolder::ToggleHidetags, 100, &settings::TConcSettingsRec32::DisplayOptions, 0x01},
      {&T_WholeHitlinerHolder::ToggleHidetags, 101, &settings::TConcSettingsRec32::HideOptions, 0},
      {&T_WholeHitlinerHolder::ToggleHidetags, 117, &settings::TConcSettingsRec32::HideOptions, 0x01},
      {&T_WholeHitlinerHolder::ToggleHidetags, 121, &settings::TConcSettingsRec32::HideOptions, 0x10},
      {&T_WholeHitlinerHolder::ToggleConcColouringSetting, 138, &settings::TConcSettingsRec32::ColouringOptions, 0x01},
      {&T_WholeHitlinerHolder::ToggleConcColouringSetting, 165, &settings::TConcSettingsRec32::ColouringOptions, 0x02},
      {&T_WholeHitlinerHolder::ToggleConcColouringSetting, 7, &settings::TConcSettingsRec32::ColouringOptions, 0x02},
  };
  for (const Case& c : cases) {
    // The holder's settings, the shared record and the menu tick all start empty, so the whole
    // byte can be compared with the one bit expected, and a stray element in it would show.
    holder->fSettings.DisplayOptions = holder->fSettings.HideOptions = holder->fSettings.ColouringOptions = 0;
    SetConcSaveRec(&holder->fSettings);
    SetMenuItemChecked(c.tag, 0);
    (holder.get()->*c.toggle)(c.tag);
    // The toggle must reach the shared record too, not just the holder's own copy, so it is read
    // back from the store.
    settings::TConcSettingsRec32 shared{};
    GetConcSaveRec(&shared);
    EXPECT_EQ(holder->fSettings.*c.set, c.bit) << c.tag;
    EXPECT_EQ(shared.*c.set, c.bit) << c.tag;
    EXPECT_EQ(GetMenuItemChecked(c.tag) != 0, c.bit != 0) << c.tag;
    // A second toggle takes the element out again.
    (holder.get()->*c.toggle)(c.tag);
    EXPECT_EQ(holder->fSettings.*c.set, 0) << c.tag;
  }
}

TEST_F(Services, MenuChecksAfterALoadFollowTheSettings) {
  NewHolder();
  holder->fSettings.DisplayOptions = 0x19;  // elements 0, 3, 4
  // Element 1 of the hide options belongs to tag 117 + 1 = 118, so 118 must be ticked and 117 not.
  holder->fSettings.HideOptions = 0x02;
  holder->fSettings.ColouringOptions = 0x02;
  holder->fSettings.SWPadded = 1;
  holder->fSettings.Blanking = 0;
  // Tags 181 and 117 start ticked and the others not, so the call has to clear ticks as well as
  // set them.
  for (int32_t tag : {87, 100, 101, 112, 117, 118, 138, 165, 181}) SetMenuItemChecked(tag, tag == 181 || tag == 117);
  holder->CheckMenuItemsAfterLoadFromFile();
  for (int32_t tag : {87, 100, 101, 112, 118, 165}) EXPECT_NE(GetMenuItemChecked(tag), 0) << tag;
  for (int32_t tag : {117, 138, 181}) EXPECT_EQ(GetMenuItemChecked(tag), 0) << tag;
}

TEST_F(Services, SettingsRefreshTakesTheSharedRecordOnlyForTheSettingsCommand) {
  NewHolder();
  Conc([](auto& s) {
    s.CharactersToSaveOnDisk = 77;
    s.PlotFilesBeforeSWs = 1;
    s.CollocHorizons[0] = 3;
    s.CollocHorizons[1] = 60;  // more than the 51 positions to the right
  });
  TCollocateList* colloc = &CollocateListOf(*holder);
  // Kept to show that a command other than the settings one leaves the spans alone, even though
  // the horizons have changed by then.
  const TSpanPositions spans_before = colloc->CollocateSettings.setting_of_spans;
  // One past the settings command stands for any other command: the holder's settings and the
  // collocate spans stay as they were, while the plot's file order already agrees with the shared
  // record.
  holder->UpdateSettingsFromTextbuf(kTagSettingsCommand + 1, &List(), lt_vedivarance);
  EXPECT_NE(holder->fSettings.CharactersToSaveOnDisk, 77);
  EXPECT_TRUE(holder->plot_options.plot_files_before_sws);
  EXPECT_EQ(colloc->CollocateSettings.setting_of_spans, spans_before);
  // Spans are positions around a centre of 50: 3 to the left gives 50 - 3 = 47, and the 60 asked
  // for on the right is cut to 51, giving 50 + 51 = 101.
  holder->UpdateSettingsFromTextbuf(kTagSettingsCommand, &List(), lt_vedivarance);
  EXPECT_EQ(holder->fSettings.CharactersToSaveOnDisk, 77);
  // The collocate list's spans follow the horizons: 3 left, 51 right at most.
  EXPECT_EQ(colloc->CollocateSettings.setting_of_spans, (TSpanPositions{47, 101}));
  // Without tag-file tags there is nothing to update.
  EXPECT_FALSE(holder->TryToUpdateTags());
}

// Three texts, two of them with hits: a.txt has one and b.txt two, which makes the three lines
// checked in SetUp. The files with hits are numbered from 1, a.txt before b.txt, and the tests
// below rely on these numbers and counts.
class TwoTexts : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    a = Text("a.txt", "one cat here and two words more");
    b = Text("b.txt", "cat and cat");
    c = Text("c.txt", "no such animal in this one");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the holder
    // and its lines without checking them again.
    ASSERT_TRUE(Run({a, b, c}, u"cat"));
    ASSERT_EQ(List().Count(), 3);
  }
  std::u16string Name(const fs::path& p) const { return U16(p.string()); }
  fs::path a, b, c;
};

TEST_F(TwoTexts, TheReportListsHitsWordsAndTextsWithout) {
  const fs::path opened = Text("result.cnc", "x");
  holder->OpenedFilename = Name(opened);
  holder->CopyFilenameDetailsToNotepad(u"", false);
  const std::u16string name = holder->FileInfoFilename();
  std::ifstream in(rt::Utf16ToUtf8(name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xFE);
  std::u16string text;
  // Starts behind the two-byte mark and joins each pair low byte first. The casts to uint8_t
  // matter where char is signed: a byte above 0x7F would otherwise be extended with ones and spoil
  // the high half.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  // Numbering starts again at (1) for the texts without hits. "hit" follows its number, 1 hit but
  // 2 hits, while "texts" stays plural even for 1.
  const std::u16string expected = u"vedivarancing \"cat\"\r\n2 texts contain \"cat\"\r\n(1) " + Name(a) +
                                  u"\t7 words\t1 hit\r\n(2) " + Name(b) + u"\t3 words\t2 hits\r\n" +
                                  u"1 texts do not contain \"cat\"\r\n(1) " + Name(c) + u"\t6 words\r\n";
  EXPECT_EQ(text, expected);
  // The report is named in a later note.
  EXPECT_NE(holder->MainNotes().back().find(name), std::u16string::npos);
}

TEST_F(Services, ARunWritesTheTextsReportWhenTheSettingsAskForIt) {
  const fs::path a = Text("a.txt", "one cat here"), c = Text("c.txt", "no such animal");
  const fs::path opened = Text("result.cnc", "x");
  // The reports beside the opened file: none until the setting is on.
  auto reports = [&] {
    int n = 0;
    for (const auto& f : fs::directory_iterator(dir))
      if (f.path() != opened && f.path() != a && f.path() != c) ++n;
    return n;
  };
  // The value of the setting doubles as the number of reports expected. Off has to come first,
  // since a report written by the other round would stay in the folder and be counted.
  for (const uint8_t on : {0, 1}) {
    SetPostProcessSaveFilenames(on);
    NewHolder();
    holder->OpenedFilename = U16(opened.string());
    ASSERT_TRUE(Run({a, c}, u"cat"));
    EXPECT_EQ(reports(), on) << int{on};
  }
  // The setting is not part of the holder, so a new holder would not reset it; it is switched off
  // again for the tests that follow.
  SetPostProcessSaveFilenames(0);
  // The report is named in a later note.
  EXPECT_NE(holder->MainNotes().back().find(U16(dir.string())), std::u16string::npos);
}

// The report goes into the tool's folder, made when it is missing; where it
// cannot be made, the failure names the report and why.
TEST_F(TwoTexts, TheReportMakesItsFolderOrSaysWhyItCannot) {
  rt::SetCurrentTool(1);
  // With neither an opened file nor a last opened folder to go by, the report falls back to the
  // tool's default folder, which is what this test varies.
  holder->OpenedFilename.clear();
  SetLastOpenedFolder(1, u"");
  // Two levels are missing, so making just the last folder would not be enough.
  const fs::path folder = dir / "new" / "deeper";
  SetDefaultFolder(1, U16(folder.string()).c_str());
  holder->CopyFilenameDetailsToNotepad(u"", false);
  EXPECT_EQ(holder->file_details_report_failure, u"");
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A plain file takes the name of the parent folder, so "sub" cannot be made beneath it, whatever
  // rights the test runs with.
  Text("blocked", "a file where the folder should be");
  const fs::path blocked = dir / "blocked" / "sub";
  SetDefaultFolder(1, U16(blocked.string()).c_str());
  // Emptied first, so that the message compared below can come from this call alone.
  rt::ClearFailureMessage();
  holder->CopyFilenameDetailsToNotepad(u"", false);
  const std::u16string failure = holder->file_details_report_failure;
  EXPECT_EQ(rt::FailureMessage(), failure);
  EXPECT_NE(failure.find(u"the report of the texts " + U16(blocked.string()) + u"/"), std::u16string::npos)
      << rt::Utf16ToUtf8(failure);
  EXPECT_NE(failure.find(u"could not make its folder: "), std::u16string::npos) << rt::Utf16ToUtf8(failure);
  SetDefaultFolder(1, u"");
}

TEST_F(TwoTexts, ExistingTextsAreCopiedToChosenTexts) {
  // Copying takes the texts with hits that still exist on disk, so c.txt is left out and the count
  // is 2. Each call replaces what chosen held: after a.txt is removed the count is 1, not 3. With
  // no text left to copy the result is false and the list ends up empty.
  TSharedChosenFilesClass chosen(false, nullptr, 1);
  EXPECT_TRUE(holder->CopyFilenamesToChosenTexts(chosen));
  EXPECT_EQ(chosen.FileCount(), 2);
  fs::remove(a);
  EXPECT_TRUE(holder->CopyFilenamesToChosenTexts(chosen));
  ASSERT_EQ(chosen.FileCount(), 1);
  EXPECT_EQ(chosen.GetFullFileDetails(0).short_name, u"b.txt");
  fs::remove(b);
  EXPECT_FALSE(holder->CopyFilenamesToChosenTexts(chosen));
  EXPECT_EQ(chosen.FileCount(), 0);
}

TEST_F(TwoTexts, FileNumbersAreRepairedFromAGoodCopy) {
  // The first result becomes the good copy. Moving it out leaves holder null, and the run below
  // fills it with a second result from the same texts, which is then damaged.
  std::unique_ptr<T_WholeHitlinerHolder> good = std::move(holder);
  ASSERT_TRUE(Run({a, b, c}, u"cat"));
  THitlinerFilenamelist& files = holder->TextFilesWithSearchWord();
  // The damaged copy lost a.txt's name.
  files.Entry(0)->SetFullFilename(u"LOST_FILENAME.TXT");
  List().Dud_CNC_Filenames_found = true;
  // A line the good copy does not know keeps its number.
  for (int32_t r = 0; r < List().Count(); ++r)
    if (Line(r).base.filename_num_original == 2) {
      List().MutableHitlinerData(r)->base.byte_position += 1000;
      break;
    }
  // Lines are matched with those of the good copy, and the file list is put in order on the way:
  // the entry with the lost name goes, b.txt moves up to the first place, and a.txt is added
  // behind it.
  holder->RepairFileNumbersFrom(*good);
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.GetAFullFilename(0, false), Name(b));
  EXPECT_EQ(files.GetAFullFilename(1, false), Name(a));  // a copy of the good entry
  // Line numbers count from 1 in the new list order, so the a.txt line changes from 1 to 2 and the
  // b.txt line that was matched from 2 to 1.
  for (int32_t r = 0; r < List().Count(); ++r) {
    const THitlinerEntryRec& l = Line(r);
    const std::u16string text = List().VedivaranceEntry(r)->LineAsString();
    if (l.base.byte_position >= 1000) {
      EXPECT_EQ(l.base.filename_num_original, 2);  // unchanged
    } else if (text.find(u"one cat") != std::u16string::npos) {
      EXPECT_EQ(l.base.filename_num_original, 2);
    } else {
      EXPECT_EQ(l.base.filename_num_original, 1);
    }
  }
  EXPECT_FALSE(List().Dud_CNC_Filenames_found);
  EXPECT_EQ(files.OriginalFilenumbers.size(), 2u);
  // A good file that cannot be read repairs nothing.
  holder->RepairFileNumbersFromGoodFile(Name(dir / "absent.cnc"));
  EXPECT_EQ(files.Count(), 2);
}

TEST_F(TwoTexts, ContextualFrequencyAgainstAReferenceWordList) {
  // A reference list: THE 30, CAT 20, SAT 10 (ranks 0, 1, 2).
  const std::u16string ref = U16((dir / "ref.lst").string());
  // The word list is made and saved with tool 0 current, and the tool is set back to 1 before the
  // lines are worked on again.
  rt::SetCurrentTool(0);
  {
    T_WholeWordlistHolder w(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
    w.WordList().AddWordRow(u"THE", 30, 1);
    w.WordList().AddWordRow(u"CAT", 20, 1);
    w.WordList().AddWordRow(u"SAT", 10, 1);
    // Saved in the order CAT, SAT, THE, so the ranks used below come from the frequencies and not
    // from the rows: by row, "the" would count 2 instead of 0.
    w.WordList().DoAlphabeticalAscendingSort();
    ASSERT_TRUE(w.SaveToFile(ref, 0, 0, 0));
  }
  rt::SetCurrentTool(1);
  TVedivaranceList& list = List();
  const int32_t plain = list.AddLine(MakeLineRec(u"the cat sat", u"cat"));
  const int32_t half = list.AddLine(MakeLineRec(u"on the", u"the"));
  // Words with a capital are left out of the average. Were they looked up, three words the list
  // lacks would give a large value and not 0.
  const int32_t capitals = list.AddLine(MakeLineRec(u"Only Capitals Here", u"Here"));
  const int32_t punctuated = list.AddLine(MakeLineRec(u"\"the, (cat)... 42", u"cat"));
  auto cf = [&](int32_t row) { return list.ContextualFrequency(*list.VedivaranceEntry(row)); };
  // This line gives 1 before and after loading, so it is the others that show the reference list
  // at work.
  EXPECT_EQ(cf(plain), 1);  // no reference list yet
  EXPECT_FALSE(holder->LoadedAReferenceCorpusWordlist(U16((dir / "absent.lst").string())));
  EXPECT_EQ(holder->ReferenceCorpusWordlist(), nullptr);
  ASSERT_TRUE(holder->LoadedAReferenceCorpusWordlist(ref));
  EXPECT_EQ(holder->ReferenceCorpusWordlistFilename, ref);
  EXPECT_EQ(cf(plain), 1);          // (0 + 1 + 2) / 3
  // "on" is not in the reference list and counts as 1003, "the" as 0. Halves go to the even
  // neighbour, so 501.5 becomes 502 here, while 0.5 becomes 0 for the punctuated line.
  EXPECT_EQ(cf(half), 502);         // (1003 + 0) / 2 = 501.5, to the even neighbour
  EXPECT_EQ(cf(capitals), 0);       // nothing counted
  // "the" and "cat" trimmed of what is not a letter: 0.5 goes to 0; "42" holds no letter.
  EXPECT_EQ(cf(punctuated), 0);
  // Sort key 27 orders the lines by it.
  list.Set1Sort(0, 27);
  list.SetSortLevelsInUse(1);
  list.SetSortAscending(0, true);
  // The lines from the run are sorted along with the four added here. Rows can move, so plain,
  // half, capitals and punctuated no longer name their lines, and the check below goes by
  // neighbouring rows instead.
  list.CompleteResort(-1);
  for (int32_t r = 1; r < list.Count(); ++r) EXPECT_LE(cf(r - 1), cf(r)) << r;
}

TEST_F(Services, SearchWordAsFoundAndLinesForCounting) {
  NewHolder();
  THitlinerEntryRec rec = MakeLineRec(u"the <b>cats</b> sat", u"cats");
  // Offsets from 0, with the end not included: 4 to 15 covers "<b>cats</b>", 11 characters, from
  // which the tags are then taken out.
  rec.base.sw_starts = 4;
  rec.base.sw_finishes = 15;
  TSearch_word_format_rec wildcard;
  // A search word with a wildcard is shown as the line has it, "cats". Without one, the typed form
  // is given with its tags removed, so the result is "cat" although the line has "cats".
  wildcard.typed = u"ca*";
  wildcard.second = u"ca";
  EXPECT_EQ(holder->FoundSearchWordAsString(rec, wildcard), u"cats");
  TSearch_word_format_rec plain;
  plain.typed = plain.second = u"<i>cat</i>";
  EXPECT_EQ(holder->FoundSearchWordAsString(rec, plain), u"cat");
  // Positions past the line are cut to it.
  rec.base.sw_finishes = 400;
  const std::u16string whole = holder->WordAsString(rec.conc_line.get());
  EXPECT_EQ(holder->FoundSearchWordAsString(rec, wildcard), u"cats" + whole.substr(15));
  // With a lemma list in use the search word's second form is given, even for a wildcard.
  holder->Using_Lemmalist = true;
  EXPECT_EQ(holder->FoundSearchWordAsString(rec, wildcard), u"ca");
  holder->Using_Lemmalist = false;

  List().AddLine(MakeLineRec(u"a Cat sat", u"Cat"));
  const std::u16string line = List().VedivaranceEntry(0)->LineAsString();
  const int32_t length = static_cast<int32_t>(line.size());
  // A record with no line text at all, unlike a line that is merely short.
  THitlinerEntryRec empty;
  List().AddLine(std::move(empty));
  // The same record is used for all the calls on purpose: a call that returns 0 must leave the
  // text of the call before it in place.
  THitlinerEntryRec copy;
  // Without case sensitivity the copy is put in capitals, so "Cat" and "cat" count as one word.
  // The length returned is that of the line in both modes.
  holder->fSettings.CollocatesCaseSensitive = 0;
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, 0, copy), length);
  EXPECT_EQ(holder->WordAsString(copy.conc_line.get()), rt::UpperCased(0x0409, line));
  holder->fSettings.CollocatesCaseSensitive = 1;
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, 0, copy), length);
  EXPECT_EQ(holder->WordAsString(copy.conc_line.get()), line);
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, 1, copy), 0);
  EXPECT_EQ(holder->WordAsString(copy.conc_line.get()), line);  // left as it was
  // Row 5 is past the two lines held, and gives 0 just as an empty line does.
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, 5, copy), 0);
}

}  // namespace
}  // namespace qs::test
