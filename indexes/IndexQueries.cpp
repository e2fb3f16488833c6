// Questions about single words of an open index: the places of a word or a
// phrase, a word's type number, the selected words, lemma look-ups and the
// plain-text export of text and sentence lengths.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/SafeResultFileStream.h"
#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"

namespace qs {
namespace {

// Appends a number to a list of lines: a new line when the list is empty or
// its last line is longer than 200 characters, else the last line goes on
// (after a "," when it ends in a digit).
void AddNumberLine(std::vector<std::u16string>& lines, long long value) {
  // The length is tested before the number is added, so a line of exactly 200 characters still
  // takes one more and ends slightly longer.
  if (lines.empty() || lines.back().size() > 200) lines.emplace_back();
  std::u16string& last = lines.back();
  if (!last.empty() && last.back() >= u'0' && last.back() <= u'9') last += u',';
  last += QSNum(value);
}

// Returns views into s, so the caller's text must outlive them. Runs of spaces and spaces at
// either end give no empty words: "  of  the " gives "of" and "the". Only the plain space
// separates; a tab stays inside its word.
std::vector<std::u16string_view> SplitAtSpaces(std::u16string_view s) {
  std::vector<std::u16string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == u' ') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != u' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Visits the tokens of one type by following the links in the token file: the type record gives
// the first place and each token record gives the next. Only first_token_place and freq of the
// type are used, so its word may already have been released.
template <class Visit>
void TIndexHandler::WalkChain(const TIndexTypeRec& t, Visit&& visit) {
  if (!fTokenFileStream) return;
  const int64_t n = fTokenFileStream->RecordsNow();
  int64_t place = t.first_token_place;
  int64_t previous = -1;
  // The chain is trusted only while places rise and stay inside the file, and for at most freq
  // steps, so damaged links cannot loop for ever. With freq 3 and places 5, 9, 4 only 5 and 9 are
  // visited.
  for (int32_t steps = 0; steps < t.freq && place >= 0 && place < n && place > previous; ++steps) {
    rt::MaybeYield();
    TTokensFileRec rec{};
    fTokenFileStream->ReadTokenRec(place, rec);
    visit(place, rec);
    previous = place;
    place = rec.next_known_token;
  }
}

// Offers WalkChain without a template, because its body is visible in this source file only.
// Places arrive in rising order.
void TIndexHandler::ForEachPlaceOf(const TIndexTypeRec& type,
                                   const std::function<void(int64_t, const TTokensFileRec&)>& visit) {
  WalkChain(type, visit);
}

// The caller gets a new word and must release it with DisposeWord, as Find does.
void* TIndexHandler::WordInHolderEncoding(std::u16string_view word) const {
  return word_holder_.NewWordFromString(word);
}

void TIndexHandler::SetupSortedWords() {
  // The sorted list holds pointers to the tree's own records, so it is usable only as long as
  // those records stay in place. It must be sorted with the same CompareWords that Find searches
  // with.
  std::vector<const TIndexTypeRec*>& sorted = TypeIndexTree.SortedWords.items;
  sorted.assign(TypeIndexTree.Records().begin(), TypeIndexTree.Records().end());
  std::sort(sorted.begin(), sorted.end(), [this](const TIndexTypeRec* a, const TIndexTypeRec* b) {
    return word_holder_.CompareWords(a->w, b->w) < 0;
  });
  TypeIndexTree.sorted_built = true;
}

// Binary search over the sorted words, which are built at the first call. The result is a position
// in SortedWords, not a type number; -1 means the word is absent.
int32_t TIndexHandler::Find(std::u16string_view word) {
  if (!TypeIndexTree.sorted_built) SetupSortedWords();
  void* w = WordInHolderEncoding(word);
  const std::vector<const TIndexTypeRec*>& sorted = TypeIndexTree.SortedWords.items;
  int64_t lo = 0, hi = static_cast<int64_t>(sorted.size()) - 1;
  int32_t found = -1;
  while (lo <= hi) {
    rt::MaybeYield();
    const int64_t mid = lo + (hi - lo) / 2;
    const int c = word_holder_.CompareWords(sorted[static_cast<size_t>(mid)]->w, w);
    if (c == 0) {
      found = static_cast<int32_t>(mid);
      // Leaves the loop instead of returning, so that the temporary word is released below on both
      // outcomes.
      break;
    }
    if (c < 0) lo = mid + 1; else hi = mid - 1;
  }
  DisposeWord(w);
  return found;
}

const void* TIndexHandler::WordFromWordType(uint32_t n) const {
  const TIndexTypeRec* r = PointerFromWordType(n);
  // This is the record's own word and not a copy, so callers must not dispose of it.
  return r ? r->w : nullptr;
}

std::u16string TIndexHandler::WidestringFromPointer(const void* w) const {
  if (!w) return {};
  return word_holder_.WordAsString(w);
}

int32_t TIndexHandler::CurrentTokenIndexSize() const {
  return fTokenFileStream ? static_cast<int32_t>(fTokenFileStream->RecordsNow()) : 0;
}

TTokensFileRec TIndexHandler::IndexTokenRecFromN(int64_t i) {
  TTokensFileRec rec{};
  // Unlike the queries that return an empty result without a token file, this one throws, since a
  // record of zeros could be taken for a real token.
  if (!fTokenFileStream) throw std::runtime_error("Index Seek problem");
  fTokenFileStream->ReadTokenRec(i, rec);
  return rec;
}

// ---- places --------------------------------------------------------------------------------

TTokenRecAndPlaceList TIndexHandler::ListOfAllContextsToAWord(std::u16string_view word) {
  TTokenRecAndPlaceList list;
  const int32_t p = Find(word);
  if (p < 0) return list;
  // A copy of the type record is walked, so the walk does not depend on the sorted list staying
  // unchanged.
  const TIndexTypeRec t = *TypeIndexTree.SortedWords[static_cast<size_t>(p)];
  WalkChain(t, [&](int64_t place, const TTokensFileRec& rec) {
    list.push_back({static_cast<int32_t>(place), rec});
  });
  return list;
}

// Token records number the texts from 1 while the jump list counts from 0, hence the subtraction.
void TIndexHandler::AddListOfAllContextsTo(std::u16string_view word, THitlinerJumpToList& list) {
  for (const TTokenAndPlaceRec& r : ListOfAllContextsToAWord(word))
    list.Add(r.data.file_number - 1, r.data.file_byte_position);
}

uint32_t TIndexHandler::WordNumberFromWord(std::u16string_view word) {
  const int32_t p = Find(word);
  // A missing word gives 0xFFFFFFFF, which callers must test for before masking, because the mask
  // turns it into an ordinary-looking number.
  return p < 0 ? 0xFFFFFFFFu : TypeIndexTree.SortedWords[static_cast<size_t>(p)]->word_type_num;
}

// A phrase is found where its words follow one another in one text: no word
// but the last may end its text.
THitlinerJumpToList TIndexHandler::AllContextsOf(std::u16string_view phrase) {
  THitlinerJumpToList result;
  const std::vector<std::u16string_view> words = SplitAtSpaces(phrase);
  // A candidate is compared within a single read, so a phrase with more words than one read can
  // hold finds nothing.
  if (words.empty() || words.size() > static_cast<size_t>(kMaxTokensInOneRead) || !fTokenFileStream) return result;
  std::vector<uint32_t> numbers;
  // The mask strips the marker bits, as is done for the tokens below. An unknown word becomes the
  // mask value itself, so it matches only a token that carries that very number.
  for (std::u16string_view w : words) numbers.push_back(WordNumberFromWord(w) & kTypeNumberMask);
  // Only the places of the first word are candidates, and each costs one read, so a phrase that
  // opens with a very common word is the slow case.
  const TTokenRecAndPlaceList places = ListOfAllContextsToAWord(words[0]);
  const bool logging = rt::RuntimeLog().Keeping();
  if (logging)
    rt::AddToLogFile(std::u16string(words[0]) + u" has " + QSNum(static_cast<long long>(places.size())) +
                         u" contexts: ",
                     false);
  const auto k = static_cast<int32_t>(words.size());
  TTokensFileRecArray recs;
  for (size_t i = 0; i < places.size(); ++i) {
    rt::MaybeYield();
    const TTokenAndPlaceRec& p = places[i];
    if (logging) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%.6x,", static_cast<unsigned>(p.data.file_byte_position));
      rt::AddToLogFile(std::u16string(buf, buf + std::strlen(buf)), i + 1 == places.size());
    }
    // Reads the candidate and the words after it; a place where this fails is passed over and the
    // search goes on.
    if (!fTokenFileStream->ReadSeveralTextOrderRecs(p.index_place, k, recs)) continue;
    bool match = true;
    for (int32_t j = 0; j < k && match; ++j) {
      match = (recs[j].word_type_number & kTypeNumberMask) == numbers[static_cast<size_t>(j)];
      // The first word matches by construction, but its marker still has to be tested: without
      // this, the last word of one text and the first of the next would count as a phrase.
      if (j + 1 < k && (recs[j].word_type_number & kMarkerEndOfText) != 0) match = false;
    }
    if (match) result.Add(p.data.file_number - 1, p.data.file_byte_position);
  }
  return result;
}

// Gives one entry for each occurrence, not for each text: a word found twice in text 3 and once in
// text 5 gives 3, 3, 5. The numbers count from 1.
std::vector<int32_t> TIndexHandler::TextsOfWord(const std::u16string& word) {
  std::vector<int32_t> texts;
  for (const TTokenAndPlaceRec& r : ListOfAllContextsToAWord(word)) texts.push_back(r.data.file_number);
  return texts;
}

// ---- selected words and lemmas ----------------------------------------------------------

void TIndexHandler::AddToItemsToProcess(const void* entry_word, bool unicode) {
  // Without a main holder a fixed code page, and below a fixed locale, stand in for its settings.
  const uint16_t cp = fMae ? fMae->CodePage() : 1252;
  const std::u16string text = TQSBaseHolder::DataPointerToString(entry_word, cp, unicode);
  const uint32_t lcid = fMae ? static_cast<uint32_t>(fMae->TextSettings().lang.lcid) : 0x0409;
  // Stored in upper case, so anything compared with these items must be upper-cased under the same
  // locale.
  ItemsToProcess.push_back(rt::UpperCased(lcid, text));
}

std::u16string TIndexHandler::ProcessSelectionName() const {
  switch (process_selection) {
    case ipt_all: return idxtexts::kAll;
    // A single selected word is shown as itself; none or several get the general label.
    case ipt_selected: return ItemsToProcess.size() == 1 ? ItemsToProcess[0] : std::u16string(idxtexts::kSelected);
    case ipt_text_file: return idxtexts::kTextFile;
    default: return idxtexts::kOther;
  }
}

int32_t TIndexHandler::AddHeadWordToExtras(bool unicode, const void* word, int64_t) {
  const uint16_t cp = fMae ? fMae->CodePage() : 1252;
  const int32_t p = Find(TQSBaseHolder::DataPointerToString(word, cp, unicode));
  // Turns the sorted position into the word's type number; a negative result of Find is passed on
  // as it is.
  return p < 0 ? p : static_cast<int32_t>(TypeIndexTree.SortedWords[static_cast<size_t>(p)]->word_type_num);
}

int32_t TIndexHandler::AddVariantToExtras(bool unicode, const void* word, int32_t, int32_t) {
  const uint16_t cp = fMae ? fMae->CodePage() : 1252;
  // Returns the position in the sorted words, whereas AddHeadWordToExtras returns a type number,
  // so the two results must not be mixed.
  return Find(TQSBaseHolder::DataPointerToString(word, cp, unicode));
}

// ---- export --------------------------------------------------------------------------------

bool TIndexHandler::ExportData(const std::u16string& file_name, int32_t text_stats_type, std::u16string_view word) {
  using namespace idxtexts;
  if (!fTokenFileStream || !fTypeFileStream) return false;
  // A failed block read below throws, and so do some library calls; the handler at the end turns
  // both into a message and False.
  try {
    const uint32_t lcid = fMae ? static_cast<uint32_t>(fMae->TextSettings().lang.lcid) : 0x0409;
    std::vector<std::u16string> positions;
    int64_t found = 0;
    // The word is looked for in the type file itself, record by record, and not through Find. When
    // the offsets cannot be read, the export goes on without the word's positions.
    if (!word.empty() && fTypeFileStream->ReadOffsets()) {
      const std::u16string wanted = rt::UpperCased(lcid, word);
      for (int32_t i = 0; i < fTypeFileStream->TypeEntries(); ++i) {
        TIndexTypeRec t{};
        if (!fTypeFileStream->ReadTypeRecInto(i, t)) break;
        const bool same = rt::UpperCased(lcid, WidestringFromPointer(t.w)) == wanted;
        // Each record read brings its own word, which is released here whether it matched or not.
        // The walk below needs only the numbers in t.
        DisposeWord(t.w);
        t.w = nullptr;
        if (!same) continue;
        // No text has the number -1, so the first token visited opens a heading.
        int32_t text = -1;
        WalkChain(t, [&](int64_t, const TTokensFileRec& rec) {
          if (rec.file_number != text) {
            text = rec.file_number;
            positions.push_back(fStats ? fStats->EntryFullFilename(text - 1) : std::u16string());
            positions.push_back(kBytePositions);
            // The empty line takes the numbers; without it AddNumberLine would append the first
            // position to the heading.
            positions.emplace_back();
          }
          AddNumberLine(positions, rec.file_byte_position);
          ++found;
        });
        break;
      }
    }
    std::vector<std::u16string> texts, sentences;
    int64_t n_texts = 0, n_sentences = 0, in_text = 0, in_sentence = 0;
    const int64_t n = fTokenFileStream->RecordsNow();
    TTokensFileRecArray recs;
    for (int64_t i = 0; i < n; i += kMaxTokensInOneRead) {
      rt::MaybeYield();
      const auto run = static_cast<int32_t>(std::min<int64_t>(kMaxTokensInOneRead, n - i));
      if (!fTokenFileStream->ReadSeveralTextOrderRecs(i, run, recs)) throw std::runtime_error("Index Seek problem");
      for (int32_t j = 0; j < run; ++j) {
        const uint32_t m = recs[j].word_type_number;
        // Counted before the markers are tested, because a marker sits on the last token of its
        // unit: a text of 5 tokens is closed by its fifth and gives 5. The counters live outside
        // the block loop, so units may cross blocks.
        ++in_text;
        ++in_sentence;
        // The end of a text also ends its sentence.
        const bool text_end = (m & kMarkerEndOfText) != 0;
        if (text_end) {
          AddNumberLine(texts, in_text);
          ++n_texts;
          in_text = 0;
        }
        if (text_stats_type == 1 && (text_end || (m & kMarkerSentenceEnd) != 0)) {
          AddNumberLine(sentences, in_sentence);
          ++n_sentences;
          in_sentence = 0;
        }
      }
    }
    // Tokens after the last end marker still count as a text, and likewise as a sentence below.
    if (in_text > 0) {
      AddNumberLine(texts, in_text);
      ++n_texts;
    }
    if (text_stats_type == 1 && in_sentence > 0) {
      AddNumberLine(sentences, in_sentence);
      ++n_sentences;
    }
    std::vector<std::u16string> out;
    out.push_back(QSFormat(kNmanyTexts, {QSNum(n_texts)}));
    out.push_back(std::u16string(kWordLengths) + u":");
    out.insert(out.end(), texts.begin(), texts.end());
    if (found > 0) {
      out.push_back(rt::UpperCased(lcid, word) + u": " + QSFormat(kNmanyEntriesFound, {QSNum(found)}));
      out.insert(out.end(), positions.begin(), positions.end());
    }
    if (text_stats_type == 1) {
      out.push_back(QSFormat(kNManyX, {QSNum(n_sentences), kSentences}));
      out.push_back(std::u16string(kWordLengths) + u":");
      out.insert(out.end(), sentences.begin(), sentences.end());
    }
    // The text goes out as UTF-16 units just as they lie in memory, 2 bytes each, headed by a byte
    // order mark so that a reader can tell the encoding.
    std::u16string body(1, u'\xFEFF');
    for (const std::u16string& line : out) body += line + u"\r\n";
    auto f = TSafeResultFileStream::Create(file_name);
    // Commit is reached only after the whole body has been written.
    return f && f->WriteBuffer(body.data(), body.size() * 2) && f->Commit();
  } catch (const std::exception&) {
    rt::Fail(QSFormat(kFailedToReadX, {TokenOrderFilename}));
    return false;
  }
}

}  // namespace qs
