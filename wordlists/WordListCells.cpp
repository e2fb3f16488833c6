// Shared cell and look-up pieces of the word lists; see WordListCells.h.
#include "wordlists/WordListCells.h"

#include <iterator>
#include <string>

#include "engine/MathsRoutines.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"

namespace qs::wlcells {

// Builds the numeric records, texts and look-ups that list classes put into cells and rows. A
// numeric record carries its kind beside its value, and ColourPercentage reads both, so it has to
// run after the numbers are set. The text functions read a row's word, affixes and joined entries
// without changing them. Nothing is kept between calls except in TKeyWords, which holds its words
// until it is destroyed.
std::u16string IntText(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

TNumberDisplayAndSinglesRec NoNumber() { return Plain(kNoNumber); }

TNumberDisplayAndSinglesRec Plain(float value, uint8_t kind) {
  TNumberDisplayAndSinglesRec r;
  r.number_type = kind;
  r.value = value;
  return r;
}

TNumberDisplayAndSinglesRec Share(int64_t count, int32_t total, std::u16string_view label) {
  const uint8_t d = GetDisplayWordsPerMillion();
  TNumberDisplayAndSinglesRec r;
  // Any other switch value falls back to a percentage, so the kind is one that ColourPercentage
  // accepts. 5 of 200 is then 2.5.
  r.number_type = (d == nd_per_thousand || d == nd_per_million) ? d : static_cast<uint8_t>(nd_percent);
  r.count = static_cast<float>(count);
  r.total = total;
  r.number_label = std::u16string(label);
  r.value = AsPercentOrPPMOfTotal(r.count, total, r.number_type);
  return r;
}

void ColourPercentage(TGrid_data_rec& cell) {
  const uint8_t kind = cell.numbers.number_type;
  if (kind != nd_percent && kind != nd_per_thousand && kind != nd_per_million) return;
  if (cell.numbers.value == kNoNumber || !GetShouldColourPercentages()) return;
  cell.colour_percentages = true;
  // A negative float has no defined conversion to an unsigned integer, so it becomes 0 first. The
  // cast then drops the fraction: 2.9 is coloured as 2.
  const float v = cell.numbers.value < 0 ? 0.0f : cell.numbers.value;
  cell.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(v)));
}

std::u16string WithAffixes(const TQSBaseListObject& e) {
  return e.MainWordPrefix() + e.MainWordOnly() + e.MainWordSuffix();
}

bool IsPhraseFrame(std::u16string_view word) {
  // Both characters are needed: "a * of" is a frame, while "*" alone or "a*b" is not.
  return word.find(u' ') != std::u16string_view::npos && word.find(u'*') != std::u16string_view::npos;
}

int64_t RankingFrequency(const TQSBaseListObject& e) {
  const int64_t own = e.MainWordFrequency();
  if (!e.HasJoined() || IsPhraseFrame(e.MainWordOnly())) return own;
  return own + e.TotalJoinedFrequency();
}

std::u16string JoinedFormsText(const TQSBaseListObject& head, bool with_head) {
  std::u16string text;
  // Without joined forms the text is empty even when the head was asked for. With them it reads
  // like "go[10] goes[4]", the trailing space being cut at the end.
  if (!head.HasJoined()) return text;
  if (with_head) text += head.MainWordOnly() + u"[" + IntText(head.MainWordFrequency()) + u"] ";
  for (const TQSBaseListObject* j : head.JoinedEntries())
    if (j) text += j->MainWordOnly() + u"[" + IntText(j->MainWordFrequency()) + u"] ";
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

std::vector<std::u16string> LemmaLines(const TQSBaseDataClass& list) {
  std::vector<std::u16string> lines;
  for (int32_t r = 0; r < list.Count(); ++r) {
    const TQSBaseListObject* e = list.Get(r);
    if (!e || !e->HasJoined()) continue;
    std::u16string line = WithAffixes(*e) + u" -> ";
    bool first = true;
    for (const TQSBaseListObject* j : e->JoinedEntries()) {
      if (!j) continue;
      if (!first) line += u",";
      line += WithAffixes(*j);
      // Cleared only once a form has been written, so a null entry at the start leaves no stray
      // comma.
      first = false;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void AddJoinedLines(const TQSBaseDataClass& list, int32_t row, std::vector<TJoinedWordLine>& lines) {
  for (TJoinedWordLine& line : list.JoinedWordData(row)) lines.push_back(std::move(line));
}

std::u16string LanguageNameOf(const TTextoriumholder* h) {
  if (!h) return {};
  const auto& name = h->TextSettings_Language().language_name;
  size_t n = 0;
  while (n < std::size(name) && name[n]) ++n;
  return std::u16string(name, n);
}

TKeyWords::TKeyWords(const TQSBaseHolder* holder, const std::u16string& w, const std::u16string* p,
                     const std::u16string* s) {
  TQSBaseHolder fallback;
  const TQSBaseHolder& h = holder ? *holder : fallback;
  word = h.NewWordFromString(w);
  if (p) prefix = h.NewWordFromString(*p);
  if (s) suffix = h.NewWordFromString(*s);
}

TKeyWords::~TKeyWords() {
  DisposeWord(word);
  DisposeWord(prefix);
  DisposeWord(suffix);
}

int32_t FindRow(const TQSBaseDataClass& list, bool sorted_for_cmp,
                const std::function<int(const TQSBaseListObject&)>& cmp) {
  // The flag is taken on trust: with rows in another order than cmp follows, a row that is there
  // can be missed. The walk below works in any order and gives the first match.
  if (sorted_for_cmp) return list.BinarySearch(cmp);
  for (int32_t r = 0; r < list.Count(); ++r)
    if (const TQSBaseListObject* e = list.Get(r); e && cmp(*e) == 0) return r;
  return -1;
}

}  // namespace qs::wlcells
