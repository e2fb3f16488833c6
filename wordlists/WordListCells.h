// Small pieces that the word list and the key-word list share when they
// fill cells, write summaries and look rows up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BaseDataClass.h"
#include "engine/BaseGridRecords.h"
#include "engine/JoinedWordLine.h"

namespace qs {

class TTextoriumholder;

namespace wlcells {

// Decimal text of a number.
std::u16string IntText(int64_t v);
// A numeric cell with no value (kNoNumber).
TNumberDisplayAndSinglesRec NoNumber();
// A numeric cell of a plain value.
TNumberDisplayAndSinglesRec Plain(float value, uint8_t kind = nd_plain);
// count as a share of total: per thousand or per million when the shared
// display switch says so, a percentage otherwise (0 for a total not above 0).
TNumberDisplayAndSinglesRec Share(int64_t count, int32_t total, std::u16string_view label);
// Marks a share cell for colouring when the shared setting asks for it.
void ColourPercentage(TGrid_data_rec& cell);
// Prefix, word and suffix of a row joined.
std::u16string WithAffixes(const TQSBaseListObject& e);
// A phrase frame's word: words with "*" for the word that varies. Its row's
// frequency already counts the clusters joined under it.
bool IsPhraseFrame(std::u16string_view word);
// The frequency a row ranks by in the frequency view: its own with its
// joined rows' (a lemma's forms), but a phrase frame's own alone.
int64_t RankingFrequency(const TQSBaseListObject& e);
// The forms joined under a row (and the row's own first when asked), each
// followed by its frequency in brackets, space-separated.
std::u16string JoinedFormsText(const TQSBaseListObject& head, bool with_head);
// One line per row with joined forms: the row's word with its affixes,
// " -> ", and the joined forms with their affixes separated by ",".
std::vector<std::u16string> LemmaLines(const TQSBaseDataClass& list);
// One line per form joined under the row: the form with its affixes, its
// frequency and the joined entry.
void AddJoinedLines(const TQSBaseDataClass& list, int32_t row, std::vector<TJoinedWordLine>& lines);
// The language name of a holder's text settings ("" without a holder).
std::u16string LanguageNameOf(const TTextoriumholder* h);
// A word and, when given, its affixes as words of a holder's encoding (an
// ordinary UTF-16 holder's without one), released with the object.
class TKeyWords {
 public:
  TKeyWords(const TQSBaseHolder* holder, const std::u16string& w, const std::u16string* prefix,
            const std::u16string* suffix);
  ~TKeyWords();
  TKeyWords(const TKeyWords&) = delete;
  TKeyWords& operator=(const TKeyWords&) = delete;
  void* word = nullptr;
  void* prefix = nullptr;  // nullptr when not given
  void* suffix = nullptr;
};
// The row for which cmp answers 0: by binary search when the rows are in
// the order cmp follows, else one by one; -1 when none.
int32_t FindRow(const TQSBaseDataClass& list, bool sorted_for_cmp,
                const std::function<int(const TQSBaseListObject&)>& cmp);

}  // namespace wlcells
}  // namespace qs
