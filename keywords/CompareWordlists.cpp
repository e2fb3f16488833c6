// Two word-list files compared by the keywords computation, for a word-list
// holder; see CompareWordlistsByKeyWords in WholeKeywordsHolder.h.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "keywords/WholeKeywordsHolder.h"
#include "engine/ExportText.h"
#include "platform/encodings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs {

namespace {

// Runs the keywords computation on two word-list files and puts the outcome into a word-list
// holder's own keywords list. A temporary keywords holder does the computing; its rows, settings
// and statistics are then copied, because it is destroyed on return. The copy comes first, since
// the note and the column headings are made on the receiving list. Two global states, the
// fast-processing setting and the busy flag, are put back by local guards on every way out.
constexpr uint8_t kWordlistsTool = 0;
// The two frequency columns, whose headings receive the names of the compared files.
constexpr int32_t kFrequencyColumn = 2;
constexpr int32_t kReferenceFrequencyColumn = 5;

std::u16string BareName(const std::u16string& name) {
  // The folder is cut off before the dot is looked for, so a dot in a folder name does no harm:
  // /a.b/news.txt becomes news. A name whose last dot comes first, such as .list, is kept whole.
  const size_t slash = name.find_last_of(u"/\\");
  std::u16string bare = slash == std::u16string::npos ? name : name.substr(slash + 1);
  const size_t dot = bare.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) bare.resize(dot);
  return bare;
}

std::u16string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // Local time, written into a structure of its own and not into the library's shared one.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return rt::Utf8ToUtf16(buf);
}

std::u16string DiceNote(const TKeyWordList& list) {
  // Room for the fixed text and three integers of full length. The coefficient is added afterwards
  // through the program's own number formatting.
  char buf[160];
  std::snprintf(buf, sizeof buf, "Dice coefficient (%d and %d words considered, minimum frequency %d): ",
                list.wds_considered_for_Dice[0], list.wds_considered_for_Dice[1],
                static_cast<int>(list.KWSettings.min_freq));
  return rt::Utf8ToUtf16(buf) + FormattedWithDecimals(list.DiceCoefficient, 3);
}

// The rows, settings and statistics of `from` become those of `to`; the
// words are copied into `to`'s holder, which stays the list's holder.
void TakeKeyWordList(const TKeyWordList& from, TKeyWordList& to) {
  to.ClearButNotGridHeadings();
  TQSBaseHolder* h = to.Holder();
  // Sized for every source row; missing rows are skipped below, so the list may end up shorter.
  to.SetCapacity(from.Count());
  for (int32_t i = 0; i < from.Count(); ++i) {
    const TKeyWordEntry* e = from.KeyWordRow(i);
    if (e == nullptr) continue;
    // The words are made anew from text because the source rows keep their own, possibly in
    // another encoding.
    to.Add(std::make_unique<TKeyWordEntry>(&to, e->data, h->NewWordFromString(e->MainWordOnly()),
                                           h->NewWordFromString(e->MainWordPrefix()),
                                           h->NewWordFromString(e->MainWordSuffix()), e->notes));
  }
  to.KWSettings = from.KWSettings;
  to.n_actually_obtained = from.n_actually_obtained;
  to.wds_considered_for_Dice = from.wds_considered_for_Dice;
  to.DiceCoefficient = from.DiceCoefficient;
  TQSStatsList* src = from.KWStats();
  TQSStatsList* dst = to.KWStats();
  if (src == nullptr || dst == nullptr) return;
  // Emptied first, so that a repeated comparison replaces the statistics and does not add to them.
  dst->ClearButNotGridHeadings();
  for (int32_t i = 0; i < src->Count(); ++i)
    if (const TStatsEntry* s = src->Entry(i))
      dst->Add(std::make_unique<TStatsEntry>(s->DataFormatted(), dst, false));
  dst->Overall_stats = src->Overall_stats;
}

}  // namespace

TQSComputeResultRec CompareWordlistsByKeyWords(T_WholeWordlistHolder& holder, const std::u16string& Wordlist1Filename,
                                               const std::u16string& WordList2Filename,
                                               TKWHandlingAmount Ahandle_amount) {
  // Declared first and so destroyed last: the busy flag drops after the temporary holder is gone
  // and the setting is restored, also when an exception leaves the function.
  struct BusyOff {
    ~BusyOff() { GlobalBusyDontShowData() = false; }
  } busy_off;
  // Minimal processing while comparing (no plots), restored afterwards.
  const uint8_t minimal = GetFastMinimalProcessing(kWordlistsTool);
  SetFastMinimalProcessing(kWordlistsTool, 1);
  struct Restore {
    uint8_t value;
    ~Restore() { SetFastMinimalProcessing(kWordlistsTool, value); }
  } restore{minimal};
  auto kw = std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, holder.Using_Stoplist,
                                                    holder.Using_Lemmalist, holder.TextTagHandler,
                                                    holder.TextTranslateTagHandler);
  // The computation takes a list of files; here it has one, with the second word list as the
  // reference.
  const std::vector<std::u16string> names{Wordlist1Filename};
  const TQSComputeResultRec result =
      kw->ComputeKWs(names, WordList2Filename, u"", 0, Ahandle_amount, lt_keywords, false);
  // After a failure the holder's list, notes and headings stay as they were, and the caller learns
  // of it from the result.
  if (result.OK && kw->KWs() != nullptr) {
    TKeyWordList& mine = holder.KeywordsList();
    TakeKeyWordList(*kw->KWs(), mine);
    holder.MainNotes().push_back(NowText() + u"\t" + DiceNote(mine));
    if (TGridHeading* g = mine.GridHeadings().Get(kFrequencyColumn)) g->text = u"Freq. in " + BareName(Wordlist1Filename);
    if (TGridHeading* g = mine.GridHeadings().Get(kReferenceFrequencyColumn))
      g->text = u"Freq. in " + BareName(WordList2Filename);
  }
  return result;
}

// Hands the holder class a pointer to the comparison, so this must run before a comparison is
// asked for through that class.
void InstallWordlistComparer() { T_WholeWordlistHolder::SetWordlistComparer(&CompareWordlistsByKeyWords); }

}  // namespace qs
