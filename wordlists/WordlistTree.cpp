#include "wordlists/WordlistTree.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/BaseHolder.h"
#include "engine/MathsRoutines.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "platform/user_filter_library.h"
#include "setstore7.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListHolderLink.h"
#include "wordlists/WordlistChunkWorkers.h"
#include "wordlists/WordListEndThreads.h"

namespace qs {

namespace {

constexpr uint8_t kStopListKind = 2;
constexpr uint16_t kNoTagNumber = 0xFFFF;

template <class C>
size_t StrLen(const C* s) {
  size_t n = 0;
  while (s[n] != C(0)) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- parent

TWordlistParentTree::TWordlistParentTree(const TWordlistTreeHost& AWLH, const TOne_text_stats_rec& AnOverall_Stats)
    : TGeneral_Tree(nullptr), fOverall_Stats(AnOverall_Stats), WLH(AWLH) {
  if (WLH.holder != nullptr && WLH.holder->LCID() != 0) fLCID = WLH.holder->LCID();
  ftemp_stats = TOne_text_stats_rec{};
}

TWordlistParentTree::~TWordlistParentTree() {
  if (canUserFilter) rt::CloseLibraryFunction();
}

void TWordlistParentTree::SetTreeInUnicode(bool value) { TGeneral_Tree::SetTreeInUnicode(value); }

// ---------------------------------------------------------------- tree

TWordlistTree::TWordlistTree(const TWordlistTreeHost& AWLH, const TOne_text_stats_rec& AnOverall_Stats,
                             std::vector<int64_t> AByte_divisions)
    : TWordlistParentTree(AWLH, AnOverall_Stats) {
  running_words_ = WLH.running_words != nullptr ? WLH.running_words : &own_running_words_;
  if (WLH.wordlist_settings != nullptr) {
    settings_ = WLH.wordlist_settings;
  } else {
    GetWordlistSettings(&own_settings_);
    settings_ = &own_settings_;
  }
  settings::TTextsett_rec32 shared_text{};
  GetTextSettings(&shared_text);
  tag_treatment = shared_text.tag_treatment <= uint8_t{wltt_tagged_only} ? shared_text.tag_treatment : uint8_t{wltt_ignore_tags};
  ATextHasTags = false;
  byte_divisions = std::move(AByte_divisions);
  if (byte_divisions.empty()) byte_divisions.push_back(INT64_MAX);
  has_affixes = false;
  settings::TWordlist_settings_rec shared_wl{};
  GetWordlistSettings(&shared_wl);
  wordlist_case_sensitivity = CaseSensitive(shared_wl);

  // The user filter library: bound once for the run, released with the tree.
  canUserFilter = false;
  if (GetUseUserFilter(0) != 0) {
    const char16_t* name = GetUserDLLFileName();
    if (name != nullptr && name[0] != 0) {
      canUserFilter = rt::FindLibraryFunction(name, QS_USER_FILTER_FUNCTION_NAME);
    }
  } else {
    rt::CloseLibraryFunction();
  }

  const bool using_stoplist = WLH.holder != nullptr && WLH.holder->Using_Stoplist;
  fcontinuous_stoplist_processing = using_stoplist && ((GetStopListSettings(0) >> 8) & 0xFF) != 0;
  ftemp_stats.sttr_basis = TypeTokenBasis(*settings_);
  exact_word_length_ = GetExactWordLength() != 0;

  uint16_t cp = WLH.holder != nullptr ? WLH.holder->CodePage() : 0;
  if (cp == 0) cp = static_cast<uint16_t>(rt::AnsiCodePageForLCID(fLCID));
  table_.Reset(false, fLCID, cp, static_cast<int32_t>(std::min<size_t>(byte_divisions.size(), INT32_MAX)));
  CompareFunctionOfObject = [this](const void* a, const void* b) -> int32_t {
    return table_.Compare(*static_cast<const Wordlist_tree_rec*>(a), *static_cast<const Wordlist_tree_rec*>(b));
  };
  SetTreeInUnicode(false);
  Seed_Tree();
  threads_ = WordlistThreads();
}

TWordlistTree::~TWordlistTree() {
  table_.SetMemoryRunner(nullptr);
  workers_.reset();
  // The items are the type table's and go with it: the nodes are dropped
  // without visiting each item.
  ForgetAllNodes();
}

void TWordlistTree::SetTreeInUnicode(bool value) {
  if (!value && table_.Unicode()) {
    // A tree goes from 8-bit to UTF-16 once. One that holds only its seeds
    // starts again in 8-bit; one that holds UTF-16 words stays UTF-16.
    if (TypeCount() == 0) {
      ++types_epoch_;  // the types the workers know of go
      TGeneral_Tree::Clear();
      table_.Reset(false, fLCID, table_.CodePage(), table_.Divisions());
      table_.SetTagsMode(ATextHasTags);
      already_converted_to_Unicode = false;
      TWordlistParentTree::SetTreeInUnicode(false);
      SeedWith(false);
    } else {
      value = true;
    }
  }
  TWordlistParentTree::SetTreeInUnicode(value);
  if (value && !table_.Unicode()) ConvertItemsToUnicode();
  general_seedfunct = [this]() { SeedWith(table_.Unicode()); };
}

void TWordlistTree::ConvertItemsToUnicode() {
  if (already_converted_to_Unicode || table_.Unicode()) return;
  already_converted_to_Unicode = true;
  temp_codepage = table_.CodePage();
  table_.ConvertToUnicode();
}

void TWordlistTree::ChangeUnicodeSettingTo(bool NewIsUnicode) {
  // The chunks read before a switch are counted before it (the reader tells
  // of UTF-16 text at every chunk; only the first time changes the tree).
  if (!NewIsUnicode || !table_.Unicode()) CountQueuedChunks();
  if (NewIsUnicode) {
    if (WLH.index != nullptr) WLH.index->ConvertToUnicode();
    ConvertItemsToUnicode();
    if (WLH.word_list != nullptr) WLH.word_list->ConvertEntriesToUnicode(table_.CodePage());
  } else if (WLH.index != nullptr && WLH.holder != nullptr && WLH.holder->TextTagHandler != nullptr) {
    NewIsUnicode = WLH.holder->TextTagHandler->Use_Unicode();
  }
  if (WLH.holder != nullptr) {
    WLH.holder->SetUnicode(NewIsUnicode);
    SetTreeInUnicode(WLH.holder->Unicode());
  } else {
    SetTreeInUnicode(NewIsUnicode);
  }
}

bool TWordlistTree::IsASeed(const void* a) {
  return a != nullptr && static_cast<const Wordlist_tree_rec*>(a)->seed;
}

void TWordlistTree::SeedWith(bool unicode) {
  for (int k = 0; k < kSeedKeyCount; ++k) {
    Wordlist_tree_rec* rec;
    if (unicode) {
      const char16_t* key = SeedKeysW[k];
      const auto n = static_cast<uint32_t>(StrLen(key));
      rec = table_.Create<char16_t>(key, n, key, n, 0, true);
    } else {
      const char* key = SeedKeysA[k];
      const auto n = static_cast<uint32_t>(StrLen(key));
      rec = table_.Create<char>(key, n, key, n, 0, true);
    }
    current.this_ = rec;
    Add_One(current);
  }
}

void TWordlistTree::Seed_Tree() { SeedWith(table_.Unicode()); }

void TWordlistTree::Clear() {
  ++types_epoch_;  // the types the workers know of go
  ForgetAllNodes();  // the items go with the type table: none is visited
  table_.Clear();
  table_.SetTagsMode(ATextHasTags);
  rows_by_word_.clear();
}

void TWordlistTree::Do_Deleting(anything_ptr& item) {
  if (item == nullptr) return;
  auto* rec = static_cast<Wordlist_tree_rec*>(item->this_);
  item->this_ = nullptr;
  if (rec != nullptr) rec->released = true;  // its memory is the type table's
}

void TWordlistTree::Do_Found_Match(anything_ptr& item) {
  if (item != nullptr && item->this_ != nullptr) FoundAgain(*static_cast<Wordlist_tree_rec*>(item->this_));
}

// ---------------------------------------------------------------- texts

void TWordlistTree::StartText(int32_t file_number) {
  Clearables = TWLTree_rec{};
  Clearables.file_number = file_number;
  ftemp_stats = TOne_text_stats_rec{};
  ftemp_stats.sttr_basis = TypeTokenBasis(*settings_);
}

void TWordlistTree::AddUnitLength(int32_t count, int kind) {
  if (count <= 0 || kind < kUnitSentence || kind > kUnitSection) return;
  AddRunningStat(UnitStats(ftemp_stats, kind), count);
  AddRunningStat(UnitStats(fOverall_Stats, kind), count);
}

void TWordlistTree::CloseOpenUnits() {
  auto& c = Clearables.wd_contagems;
  for (int kind : {kUnitSentence, kUnitParagraph, kUnitSection}) {
    AddUnitLength(std::max(0, c[0] - c[static_cast<size_t>(kind)]), kind);
  }
}

void TWordlistTree::AddSTTRWindow(double types) {
  AddRunningStat(ftemp_stats.sttr, types);
  AddRunningStat(fOverall_Stats.sttr, types);
}

void TWordlistTree::EndOfSTTRChunk() {
  AddSTTRWindow(Clearables.valid_type_token_ratio_types);
  Clearables.token_counter = 0;
  Clearables.valid_type_token_ratio_types = 0;
  Clearables.run_ws_atTokenStart = *running_words_;
}

bool TWordlistTree::InContinuousStopList(const void* word, bool unicode) const {
  if (word == nullptr) return false;
  return FoundInTheList(rt::CurrentTool(), word, unicode ? -1 : 0, kStopListKind) != nullptr;
}

void TWordlistTree::HandleMarker(int32_t slot, bool& in_heading, uint8_t& flags) {
  auto& c = Clearables.wd_contagems;
  // No end markers of the unit that a start slot opens in this text.
  auto no_ends = [&](int32_t start_slot) {
    return Arr_OfTextMarkersFound[static_cast<size_t>(start_slot + 1 - 14)] == 0;
  };
  switch (slot) {
    case 14:  // sentence start
      if (no_ends(14)) {
        rt::MaybeYield();
        if (!in_heading) AddUnitLength(c[0] - c[1], kUnitSentence);
      }
      c[1] = c[0];
      break;
    case 15:  // sentence end
      flags |= kTokenSentenceEnd;
      rt::MaybeYield();
      if (!in_heading) AddUnitLength(c[0] - c[1], kUnitSentence);
      c[1] = c[0];
      break;
    case 16:  // paragraph start
      if (no_ends(16)) {
        rt::MaybeYield();
        AddUnitLength(c[0] - c[2], kUnitParagraph);
      }
      c[2] = c[0];
      break;
    case 17:  // paragraph end
      flags |= kTokenUnitEnd;
      AddUnitLength(c[0] - c[2], kUnitParagraph);
      c[2] = c[0];
      break;
    case 18:  // heading start
      in_heading = true;
      if (no_ends(18)) {
        rt::MaybeYield();
        AddUnitLength(c[0] - c[3], kUnitHeading);
      }
      c[3] = c[0];
      break;
    case 19:  // heading end
      flags |= kTokenUnitEnd;
      AddUnitLength(c[0] - c[3], kUnitHeading);
      c[3] = c[0];
      in_heading = false;
      break;
    case 20:  // section start
      if (no_ends(20)) {
        rt::MaybeYield();
        AddUnitLength(c[0] - c[4], kUnitSection);
      }
      c[4] = c[0];
      break;
    case 21:  // section end
      flags |= kTokenUnitEnd;
      AddUnitLength(c[0] - c[4], kUnitSection);
      c[4] = c[0];
      break;
    default:
      break;
  }
}

bool TWordlistTree::Processed_Buffer(void* buf, uint16_t* wchar_types, int32_t len_in_characters,
                                     int32_t start_of_buffer, bool is_Unicode) {
  if (buf != nullptr && wchar_types != nullptr && len_in_characters > 0) {
    const int32_t len = len_in_characters;
    wchar_types[len] = 0;  // the token that reaches the end stops at the terminator
    if (is_Unicode) {
      if (!table_.Unicode()) {
        ConvertItemsToUnicode();
        TGeneral_Tree::SetTreeInUnicode(true);
      }
      CutChunk(static_cast<char16_t*>(buf), wchar_types, len, start_of_buffer, 2);
    } else if (!table_.Unicode()) {
      CutChunk(static_cast<char*>(buf), wchar_types, len, start_of_buffer, 1);
    } else {
      // An 8-bit chunk for a tree that holds UTF-16 words: widened byte by
      // byte (the kinds stay aligned), positions still counted in bytes.
      const rt::CodePageMap* map = rt::GetCodePageMap(table_.CodePage());
      const auto* bytes = static_cast<const uint8_t*>(buf);
      widened_.resize(static_cast<size_t>(len) + 1);
      for (int32_t i = 0; i < len; ++i) {
        widened_[static_cast<size_t>(i)] = map != nullptr ? map->to_utf16[bytes[i]] : static_cast<char16_t>(bytes[i]);
      }
      widened_[static_cast<size_t>(len)] = 0;
      CutChunk(widened_.data(), wchar_types, len, start_of_buffer, 1);
    }
  }
  fOverall_Stats.types = TypeCount();
  return true;
}

inline void TWordlistTree::SetDivisionOf(int64_t position) {
  // Positions rise through a text: try the division of the last token first.
  int32_t d = last_division_;
  if (d < 0 || static_cast<size_t>(d) >= byte_divisions.size() || position >= byte_divisions[static_cast<size_t>(d)] ||
      (d > 0 && position < byte_divisions[static_cast<size_t>(d) - 1])) {
    d = last_division_ = CorrectDivision(byte_divisions, position);
  }
  Clearables.division_num = d >= 0 && d < table_.Divisions() ? d : -1;
}

template <class C>
TWordlistTree::TCountContext<C> TWordlistTree::CountContextFor(C* buf, uint16_t* kinds, int32_t start_of_buffer,
                                                               int unit_bytes) {
  const settings::TWordlist_settings_rec& ws = *settings_;
  TCountContext<C> x;
  x.buf = buf;
  x.kinds = kinds;
  x.start_of_buffer = start_of_buffer;
  x.unit_bytes = unit_bytes;
  x.basis = TypeTokenBasis(ws);
  x.min_len = MinWordLength(ws);
  x.max_len = MaxWordLength(ws);
  exact_word_length_ = GetExactWordLength() != 0;
  x.numbers_included = WLH.holder == nullptr || WLH.holder->TextSettings().numbers_included != 0;
  x.counting = WLH.index == nullptr;
  return x;
}

template <class C>
inline bool TWordlistTree::TokenRulesKeep(TCountContext<C>& x, C* word, bool number, int32_t w_len, int32_t* live,
                                          bool* rewritten) {
  auto& c = Clearables.wd_contagems;
  const bool as_number = number && !x.numbers_included;
  if (as_number) {
    --c[0];
    ++Clearables.numbers_removed_count;
  }
  *rewritten = RewriteToken(word, as_number, w_len, x.max_len, exact_word_length_, live);
  if (w_len >= x.min_len) return true;
  if (!as_number) --c[0];  // a number already left the unit length
  --*running_words_;
  return false;
}

template <class C>
bool TWordlistTree::CountToken(TCountContext<C>& x, const TCutToken<C>& t, const TSpellingKey* hint,
                               Wordlist_tree_rec** slot, int32_t stop) {
  auto& c = Clearables.wd_contagems;
  int32_t& running = *running_words_;
  uint8_t flags = t.flags;
  // A token counts in the unit lengths before the marker that ends it is
  // measured, even when a rule below then drops it.
  if (t.word != nullptr) ++c[0];
  if (t.marker_slot != 0) HandleMarker(t.marker_slot, x.in_heading, flags);
  if (t.word == nullptr) return true;
  if (stop >= 2) return false;

  C* word = t.word;
  int32_t w_len, live;
  UnblankToken(x.buf, x.kinds, t, &w_len, &live);
  ++running;

  bool window_full = false;
  if (fcontinuous_stoplist_processing && InContinuousStopList(word, sizeof(C) == 2)) {
    --c[0];  // a running word, but not in the tree, the units or the window
  } else {
    window_full = ++Clearables.token_counter == x.basis;
    // The spelling hashed with the cut is the key only while no character
    // of the token was replaced ("#" for a number, "+" for a cut long word).
    bool rewritten = false;
    if (TokenRulesKeep(x, word, t.number, w_len, &live, &rewritten)) {
      if (w_len < kWordLengthSlots) ++ftemp_stats.word_lengths[w_len];
      // A leading kept tag: "<" ... the last ">" of the token.
      const C* tag = nullptr;
      int32_t tag_units = 0;
      if (t.kept > 0 && live > 0 && word[0] == C('<')) {
        int32_t gt = live - 1;
        while (gt > 0 && word[gt] != C('>')) --gt;
        if (gt > 0) {
          tag = word;
          tag_units = std::min(t.kept, live);
          word += gt + 1;
          live -= gt + 1;
          if (!ATextHasTags) {
            ATextHasTags = true;
            table_.SetTagsMode(true);
            // Spellings resolved before may resolve otherwise now.
            if (x.slots != nullptr) std::fill(x.slots, x.slots + x.slot_count, nullptr);
          }
          has_affixes = true;
        }
      }
      const bool dropped_untagged =
          tag_treatment == wltt_tagged_only && ATextHasTags && (tag == nullptr || t.kept == 0);
      if (!dropped_untagged) {
        const int64_t offset = static_cast<int64_t>(word - x.buf) * x.unit_bytes;
        if (!x.counting) {
          // The hint read ahead holds while the word is the spelling as cut.
          const int32_t units = std::min(w_len, live);
          const bool as_cut =
              !rewritten && word == t.word && units == x.index_hint_units && word[units] == C(0);
          WLH.index->HandleAWord(Clearables.valid_type_token_ratio_types, word, tag, t.tag_number, w_len, t.kept,
                                 Clearables.file_number, offset + x.start_of_buffer, running,
                                 Clearables.this_files_entries, flags, as_cut ? units : -1, x.index_hint,
                                 as_cut ? x.index_type : nullptr);
        } else {
          const int32_t units = std::min(w_len, live);
          const bool plain = !rewritten && word == t.word && units == t.taken;
          AddAToken(word, units, tag, tag_units, t.tag_number, t.kept, file_bytes_done + x.start_of_buffer + offset,
                    plain ? hint : nullptr, slot);
        }
      }
    }
  }
  // The window closes once its closing token has been dealt with.
  if (window_full) EndOfSTTRChunk();
  return true;
}

template <class C>
__attribute__((always_inline)) inline void TWordlistTree::CountPlainToken(TCountContext<C>& x, const TCutToken<C>& t, const TSpellingKey& hint) {
  auto& c = Clearables.wd_contagems;
  int32_t& running = *running_words_;
  C* const word = t.word;
  const int32_t w_len = t.taken;
  int32_t live = t.taken;
  ++c[0];
  ++running;
  const bool window_full = ++Clearables.token_counter == x.basis;
  bool rewritten = false;
  if (TokenRulesKeep(x, word, t.number, w_len, &live, &rewritten)) {
    if (w_len < kWordLengthSlots) ++ftemp_stats.word_lengths[w_len];
    const int64_t offset = static_cast<int64_t>(word - x.buf) * x.unit_bytes;
    const int32_t units = std::min(w_len, live);
    const bool plain = !rewritten && units == t.taken;
    // A number replaced by "#" comes with the key of "#" (see CutChunk).
    const bool number_sign = rewritten && t.number && !x.numbers_included && units == 1 && word[0] == C('#');
    AddAToken<C, false>(word, units, static_cast<const C*>(nullptr), 0, uint16_t{0}, 0,
                        file_bytes_done + x.start_of_buffer + offset, plain || number_sign ? &hint : nullptr,
                        nullptr);
  }
  if (window_full) EndOfSTTRChunk();
}

template <class C>
void TWordlistTree::CutChunk(C* buf, uint16_t* kinds, int32_t len, int32_t start_of_buffer, int unit_bytes) {
  TCountContext<C> x = CountContextFor(buf, kinds, start_of_buffer, unit_bytes);
  int32_t stop = rt::StopState();

  // Tokens are cut a batch at a time, two batches ahead of the one being
  // counted, with the cache key of each plain spelling (the word as cut,
  // with no prefix). While the current batch is counted, each token counted
  // asks memory for the cache slot of a token two batches on and for the
  // type record named by the slot (asked for one batch ago) of a token one
  // batch on: the scattered reads of rare words arrive while other tokens
  // are counted, and only a few are under way at a time, which is what lets
  // the memory system keep every one of them. Counting looks every token up
  // again, so a type made meanwhile or a key that turns out different (a
  // number, a long word, a tag) costs nothing but the early read.
  constexpr int kBatch = 32;
  TCutToken<C> batches[3][kBatch];
  TSpellingKey hint_sets[3][kBatch];
  int counts[3] = {0, 0, 0};
  const bool counting = x.counting;
  // Words going to an index are read ahead in the index's own look-up the
  // same way.
  TWordlistIndexHandOver* const index = counting ? nullptr : WLH.index;
  uint64_t index_hints[3][kBatch];
  // The division counts are written when a type is seen in another division
  // than last time, which happens only with several divisions.
  const bool fetch_divisions = table_.Divisions() > 1;
  // Tokens without a marker or tag characters take CountPlainToken when no
  // rule of CountToken that it leaves out can apply in this chunk.
  const bool lean = counting && !fcontinuous_stoplist_processing &&
                    (tag_treatment == wltt_ignore_tags || tag_treatment == wltt_tag_as_prefix);
  // With numbers replaced, a number is counted as "#": its key is made once
  // here, so that the reading ahead asks for the type of "#" (nearly always
  // at hand) rather than for the spelling as cut, which is never stored.
  const uint16_t plain_tag = tag_treatment == wltt_ignore_tags ? kNoTagNumber : uint16_t{0};
  static constexpr C kNumberSign[2] = {C('#'), C(0)};
  const bool numbers_replaced = counting && !x.numbers_included;
  const TSpellingKey number_key = TWordTypeTable::KeyOf<C>(kNumberSign, 1, nullptr, 0, plain_tag);
  int32_t i = 0;
  bool more = true;
  TBlockCutter<C> cutter(buf, kinds, len);
  auto cut = [&](int b) {
    int n = 0;
    while (n < kBatch && more && (more = cutter.Next(&i, batches[b][n]))) ++n;
    // The keys are made once the whole batch is cut: a word's 16-byte load
    // right after the cutter wrote its terminator would wait for that store.
    for (int k = 0; k < n; ++k) {
      const TCutToken<C>& cut = batches[b][k];
      if (counting && cut.word != nullptr) {
        const uint16_t tag = tag_treatment == wltt_ignore_tags ? kNoTagNumber : cut.tag_number;
        if (numbers_replaced && cut.number && tag == plain_tag) {
          hint_sets[b][k] = number_key;
          continue;
        }
        const auto units = static_cast<uint32_t>(cut.taken);
        // 16 bytes can be read from a word that starts that far before the
        // chunk's terminator.
        hint_sets[b][k] = cut.word + kWordHeadBytes / sizeof(C) <= buf + len + 1
                              ? TWordTypeTable::PlainKeyOfPadded<C>(cut.word, units, tag)
                              : TWordTypeTable::KeyOf<C>(cut.word, units, nullptr, 0, tag);
      } else if (index != nullptr && cut.word != nullptr) {
        index_hints[b][k] = index->WordHint(cut.word, cut.taken);
      }
    }
    counts[b] = n;
  };
  cut(0);
  cut(1);
  for (int cur = 0; counts[cur] > 0; cur = (cur + 1) % 3) {
    const int next = (cur + 1) % 3;
    const int after = (cur + 2) % 3;
    counts[after] = 0;
    if (more) cut(after);
    const int n = counts[cur];
    TCutToken<C>* batch = batches[cur];
    const TSpellingKey* hints = hint_sets[cur];
    for (int k = 0; k < n; ++k) {
      if (counting) {
        // One step of the reading ahead per token counted, so that only a
        // few reads are under way at a time: the slot of the k-th token two
        // batches on, and the record named by the slot (read one batch ago)
        // of the k-th token of the next batch, with the copy of a long word.
        if (k < counts[after] && batches[after][k].word != nullptr) table_.PrefetchSlot(hint_sets[after][k].hash);
        if (k < counts[next] && batches[next][k].word != nullptr) {
          bool unknown = false;
          const TCutToken<C>& ahead = batches[next][k];
          if (const Wordlist_tree_rec* rec = table_.FirstSlotType(hint_sets[next][k].hash, &unknown)) {
            __builtin_prefetch(rec);
            if (fetch_divisions || static_cast<size_t>(ahead.taken) * sizeof(C) > kWordHeadBytes) {
              __builtin_prefetch(reinterpret_cast<const uint8_t*>(rec) + sizeof(Wordlist_tree_rec));
            }
          } else if (unknown && !(numbers_replaced && ahead.number)) {
            // A new type is entered in the index of types by word.
            table_.PrefetchWordIndex(TWordTypeTable::WordHash(ahead.word, static_cast<uint32_t>(ahead.taken)));
          }
        }
      } else if (index != nullptr) {
        if (k < counts[after] && batches[after][k].word != nullptr) index->PrefetchSlot(index_hints[after][k]);
        if (k < counts[next] && batches[next][k].word != nullptr) index->PrefetchRecord(index_hints[next][k]);
        if (batch[k].word != nullptr) {
          x.index_hint = index_hints[cur][k];
          x.index_hint_units = batch[k].taken;
        }
      }
      const TCutToken<C>& t = batch[k];
      if (lean && stop < 2 && t.word != nullptr && t.marker_slot == 0 && (t.blanked | t.kept) == 0) {
        CountPlainToken(x, t, hints[k]);
      } else if (!CountToken(x, t, &hints[k], nullptr, stop)) {
        return;
      }
    }
    // The host is given its turn once a batch (a stop request can only
    // arrive then): a stop ends the chunk after this batch's last token.
    stop = rt::MaybeYield();
  }
}

// ---------------------------------------------------------------- threads

void TWordlistTree::AddChunkRunningWords(int32_t running_before) {
  const int32_t grown = RunningWords() - running_before;
  ftemp_stats.tokens += grown;
  ftemp_stats.running_words_used.count += grown;
  fOverall_Stats.tokens += grown;
  fOverall_Stats.running_words_used.count += grown;
}

bool TWordlistTree::CountsInParallel() const { return threads_ > 1 && LeavesReaderPassesToChunks(); }

bool TWordlistTree::LeavesReaderPassesToChunks() const { return !fcontinuous_stoplist_processing; }

bool TWordlistTree::NothingQueued() const { return !workers_ || workers_->Empty(); }

void TWordlistTree::StartWorkers() {
  if (workers_) return;
  // The calling thread reads and counts; the others cut. One chunk per
  // worker and one more in flight keep every worker busy while the calling
  // thread counts the oldest (each chunk's memory is recycled).
  const int32_t workers = std::max(threads_ - 1, 1);
  workers_ = std::make_unique<TChunkWorkers>(workers, std::min(workers + 1, kMostQueuedChunks));
  if (WLH.index != nullptr) WLH.index->AllowThreads();
  // The table's fresh memory is made ready on the workers, off the thread
  // that counts.
  table_.SetMemoryRunner([w = workers_.get()](std::function<void()> task) { w->RunAside(std::move(task)); });
}

void TWordlistTree::SwapSpareChunkMemory(const std::function<void(TChunkBuffers&)>& swap, bool sized) {
  if (!CountsInParallel()) return;
  StartWorkers();
  workers_->SwapSpareBuffers(swap, sized);
}

bool TWordlistTree::RunPartsOnWorkers(size_t n, const std::function<void(size_t)>& part) {
  if (!workers_) return false;
  workers_->RunParts(n, part);
  return true;
}

bool TWordlistTree::QueueChunk(void* buf, uint16_t* wchar_types, int32_t len_in_characters, int32_t start_of_buffer,
                               bool is_Unicode, bool upper, uint32_t lcid, uint16_t code_page,
                               const TTagsFoundArray& found, const std::function<void(TChunkBuffers&)>* hand_over,
                               const TWordCharacterPass* word_characters) {
  StartWorkers();
  while (workers_->FrontDone()) CountFrontChunk();
  while (workers_->Full()) {
    if (!workers_->WaitFront()) {
      if (rt::MaybeYield() >= 2) CancelForStop();
      continue;
    }
    CountFrontChunk();
  }
  std::unique_ptr<TChunkJob> job = workers_->FreeJob();
  const int32_t len = std::max(len_in_characters, 0);
  job->unicode_in = is_Unicode;
  // The tree holds UTF-16 words by the time this chunk is counted when it
  // does now or a chunk before it is UTF-16.
  job->unicode_out = is_Unicode || table_.Unicode() || workers_->AnyQueuedUnicode();
  job->has_kinds = buf != nullptr && wchar_types != nullptr && len > 0;
  job->len = len;
  job->start_of_buffer = start_of_buffer;
  job->text = queued_text_;
  job->markers_found = found;
  // The worker may hand this chunk's spellings the types it learnt from
  // the job's earlier chunks while the table keeps its shape: not in tags
  // mode (a spelling's type may depend on its tag then), and not when the
  // chunk is cut for another encoding than the table's.
  NoteTypesShape();
  job->types_epoch = types_epoch_;
  job->types_cache.reset();
  if (WLH.index == nullptr && !table_.TagsMode() && !ATextHasTags && job->unicode_out == table_.Unicode()) {
    if (!types_cache_ || types_cache_->Epoch() != types_epoch_) types_cache_ = std::make_shared<TSharedTypeCache>(types_epoch_);
    job->types_cache = types_cache_;
  }
  job->word_characters = word_characters != nullptr ? *word_characters : TWordCharacterPass{};
  job->index = WLH.index;
  TCutRules& r = job->rules;
  r.numbers_included = WLH.holder == nullptr || WLH.holder->TextSettings().numbers_included != 0;
  r.exact_word_length = GetExactWordLength() != 0;
  r.min_len = MinWordLength(*settings_);
  r.max_len = MaxWordLength(*settings_);
  r.tag_treatment = tag_treatment;
  r.upper = upper;
  r.lcid = lcid;
  r.code_page = code_page;
  r.table_code_page = table_.CodePage();
  // Room after the text and the kinds: the terminator and the zeros that
  // end the last token, and the cutter's 16-unit reads.
  constexpr size_t kPad = 32;
  const auto n = static_cast<size_t>(len);
  if (job->has_kinds && hand_over != nullptr && *hand_over) {
    // The reader's memory goes with the job (the pointers stay valid); the
    // reader reads its next chunk into the job's old buffers.
    const bool new_job = workers_->LastJobWasNew();
    (*hand_over)(job->buffers);
    job->text_in = buf;
    job->kinds_in = wchar_types;
    // A new job brought no buffers: the reader gets sized ones at once
    // (on large pages) rather than growing the empty ones page by page.
    if (new_job) {
      TChunkBuffers sized = workers_->NewJobBuffers(job->buffers);
      (*hand_over)(sized);
    }
  } else if (job->has_kinds) {
    if (is_Unicode) {
      const auto* w = static_cast<const char16_t*>(buf);
      job->text_w.assign(w, w + n);
      job->text_w.resize(n + kPad, u'\0');
    } else {
      const auto* a = static_cast<const char*>(buf);
      job->text_a.assign(a, a + n);
      job->text_a.resize(n + kPad, '\0');
    }
    job->kinds.assign(wchar_types, wchar_types + n);
    job->kinds.resize(n + kPad, 0);
    job->text_in = is_Unicode ? static_cast<void*>(job->text_w.data()) : static_cast<void*>(job->text_a.data());
    job->kinds_in = job->kinds.data();
  }
  workers_->Submit(std::move(job));
  return rt::StopState() < 2;
}

void TWordlistTree::CountFrontChunk() {
  std::unique_ptr<TChunkJob> job = workers_->PopFront();
  NoticeStop(read_through_);  // a stop asked for while reading
  CountJob(*job);
  // A stop asked for while this job was counted (by the host's yield, or
  // by the notice of a text's end).
  NoticeStop(job->step && job->text_end ? job->text : job->text - 1);
  workers_->Recycle(std::move(job));
}

bool TWordlistTree::CountQueuedChunks() {
  try {
    while (workers_ && !workers_->Empty()) {
      if (!workers_->WaitFront()) {
        if (rt::MaybeYield() >= 2) CancelForStop();
        continue;
      }
      CountFrontChunk();
    }
  } catch (...) {
    DropQueuedChunks();
    throw;
  }
  const bool whole = !stop_seen_;
  // Behind the reading, the end step of each text asks for it.
  if (!behind_texts_) stop_seen_ = false;
  return whole;
}

void TWordlistTree::DropQueuedChunks() {
  if (!workers_) return;
  if (behind_texts_ && worker_failure_.empty()) {
    workers_->CancelText(queued_text_);
    return;
  }
  workers_->DropAll();
  stop_seen_ = false;
}

void TWordlistTree::QueueStep(std::function<void()> step, bool text_end) {
  if (NothingQueued()) {
    NoticeStop(read_through_);
    step();
    NoticeStop(text_end ? queued_text_ : queued_text_ - 1);
    return;
  }
  std::unique_ptr<TChunkJob> job = std::make_unique<TChunkJob>();
  job->step = std::move(step);
  job->text = queued_text_;
  job->text_end = text_end;
  workers_->Submit(std::move(job));
}

void TWordlistTree::NoteTypesShape() {
  const auto shape = static_cast<uint8_t>((table_.Unicode() ? 1 : 0) | (table_.TagsMode() || ATextHasTags ? 2 : 0));
  if (shape == types_shape_) return;
  types_shape_ = shape;
  ++types_epoch_;
}

void TWordlistTree::NoticeStop(int32_t keep_through) {
  if (behind_texts_ && keep_through_ < 0 && rt::StopState() >= 2) keep_through_ = keep_through;
}

void TWordlistTree::CancelForStop() {
  if (!workers_) return;
  if (behind_texts_) {
    NoticeStop(read_through_);
    workers_->CancelTextsAfter(keep_through_);
  } else {
    workers_->CancelAll();
  }
}

bool TWordlistTree::TakeStopSeen() {
  const bool seen = stop_seen_;
  stop_seen_ = false;
  return seen;
}

void TWordlistTree::CountJob(TChunkJob& job) {
  if (job.step) {
    job.step();
    return;
  }
  if (job.error) {
    try {
      std::rethrow_exception(job.error);
    } catch (const std::exception& e) {
      worker_failure_ = e.what();
    } catch (...) {
      worker_failure_ = "unknown failure";
    }
    if (worker_failure_.empty()) worker_failure_ = "failure";
    throw TChunkWorkerFailure(worker_failure_);
  }
  SetArrayOfTagsFound(job.markers_found);
  // As on one thread: a chunk met after a stop request is not counted,
  // unless its text was to be kept (see NoticeStop).
  const bool finish = behind_texts_ && keep_through_ >= 0 && job.text <= keep_through_;
  if ((rt::StopState() >= 2 && !finish) || job.cancelled.load(std::memory_order_relaxed)) {
    stop_seen_ = true;
    return;
  }
  const int32_t before = RunningWords();
  if (job.has_kinds) {
    if (job.unicode_in && !table_.Unicode()) {
      ConvertItemsToUnicode();
      TGeneral_Tree::SetTreeInUnicode(true);
    }
    if (job.unicode_out != table_.Unicode()) throw std::logic_error("a chunk was cut for another encoding");
    // The types the worker handed over hold only in the shape it knew.
    NoteTypesShape();
    if (job.slots.size() != job.keys.size() || job.types_epoch != types_epoch_) {
      job.slots.assign(job.keys.size(), nullptr);
    }
    if (job.unicode_out) {
      const int unit_bytes = job.unicode_in ? 2 : 1;
      if (!CountPlainChunk<char16_t>(job, unit_bytes, finish)) ReplayCuts<char16_t>(job, unit_bytes, finish);
    } else {
      if (!CountPlainChunk<char>(job, 1, finish)) ReplayCuts<char>(job, 1, finish);
    }
    // The slots now hold the types of this shape (a switch to tags mode
    // during the chunk gives a new one, which the worker's cache is not).
    NoteTypesShape();
    job.counted_epoch = job.types_epoch == types_epoch_ ? types_epoch_ : 0;
  }
  fOverall_Stats.types = TypeCount();
  AddChunkRunningWords(before);
}

template <class C>
void TWordlistTree::ReplayCuts(TChunkJob& job, int unit_bytes, bool finish) {
  C* buf = job.Text<C>();
  TCountContext<C> x = CountContextFor(buf, job.kinds_in, job.start_of_buffer, unit_bytes);
  x.slots = job.slots.data();
  x.slot_count = static_cast<int32_t>(job.slots.size());
  // A chunk to finish (its text was read whole) is counted through a stop.
  int32_t stop = finish ? 0 : rt::StopState();
  const size_t n = job.cuts.size();
  size_t extra = 0;  // the next of job.extras
  // Most cuts are a plain word met before in the chunk: they are counted
  // here directly, as CountToken would count them, when nothing makes the
  // word more than its spelling (no marker, no tag characters, and tags
  // ignored or, as prefixes, none numbered), no stop was asked for, and it
  // is long enough (the worker left shorter ones without a spelling number).
  const bool ignore_tags = tag_treatment == wltt_ignore_tags;
  const bool direct = x.counting && !fcontinuous_stoplist_processing &&
                      (ignore_tags || tag_treatment == wltt_tag_as_prefix);
  const bool counting = x.counting;
  // Words going to the index take a direct path too, as CountToken would
  // hand them over: a plain word (no marker, no tag characters) long enough,
  // neither a number to be replaced nor a word to be shortened, whose
  // spelling the worker hashed as it stands.
  const bool index_direct = !counting && !fcontinuous_stoplist_processing;
  const bool drops_untagged = tag_treatment == wltt_tagged_only;
  const int32_t max_len = x.max_len;
  const bool exact_length = exact_word_length_;
  const size_t index_spellings = job.index_hints.size();
  if (!counting) index_types_.assign(index_spellings, nullptr);  // a chunk's spellings are its own
  const int64_t chunk_position = file_bytes_done + x.start_of_buffer;
  if (chunk_counts_.size() < job.slots.size()) chunk_counts_.resize(job.slots.size());
  chunk_held_.clear();
  TChunkTypeCount* const held = chunk_counts_.data();
  Wordlist_tree_rec* const* const slots = job.slots.data();
  const TCutRecord* const cuts = job.cuts.data();
  const int32_t file_number = Clearables.file_number;
  const int32_t basis = x.basis;
  const int32_t min_len = x.min_len;
  const bool numbers_removed = !x.numbers_included;
  auto& word_lengths = ftemp_stats.word_lengths;

  // The running counters of the direct path live here (a store to a type
  // record could otherwise be a store to any of them) and are written back
  // before anything else reads them.
  auto& units = Clearables.wd_contagems;
  int32_t running, units0, token_counter, window_types, window_start, removed, files_entries, division;
  // The positions between which the direct path's division holds
  // (lo > hi: look it up at the next token).
  int64_t division_lo = INT64_MAX, division_hi = INT64_MIN;
  auto load = [&] {
    running = *running_words_;
    units0 = units[0];
    token_counter = Clearables.token_counter;
    window_types = Clearables.valid_type_token_ratio_types;
    window_start = Clearables.run_ws_atTokenStart;
    removed = Clearables.numbers_removed_count;
    files_entries = Clearables.this_files_entries;
    division = Clearables.division_num;
    division_lo = INT64_MAX;
    division_hi = INT64_MIN;
  };
  auto store = [&] {
    *running_words_ = running;
    units[0] = units0;
    Clearables.token_counter = token_counter;
    Clearables.valid_type_token_ratio_types = window_types;
    Clearables.run_ws_atTokenStart = window_start;
    Clearables.numbers_removed_count = removed;
    Clearables.this_files_entries = files_entries;
    Clearables.division_num = division;
  };
  load();
  // After a token counted on a direct path: the window it closed, and the
  // host's turn once 32 tokens, as on one thread.
  const auto end_direct_token = [&](bool window_full, size_t k) {
    if (window_full) {
      AddSTTRWindow(window_types);
      token_counter = 0;
      window_types = 0;
      window_start = running;
    }
    if ((k & 31) == 31) {
      store();
      stop = finish ? (rt::MaybeYield(), 0) : rt::MaybeYield();
    }
  };
  // Whether the counters were written back and CountToken may have moved
  // them since (then they are not written back again on a failure).
  bool stored = false;
  // What the chunk holds back of a spelling is asked for some tokens
  // ahead; the type record of a spelling not yet met in the chunk, or the
  // cache slot of a new one, a few tokens ahead.
  constexpr size_t kAhead = 12;
  try {
    for (size_t k = 0; k < n; ++k) {
      if (!counting) {
        ReadIndexAhead(job, k);
      } else if (k + 2 * kAhead < n) {
        const int32_t ahead = cuts[k + 2 * kAhead].local;
        if (ahead >= 0) __builtin_prefetch(&held[ahead]);
      }
      if (counting && k + kAhead < n) {
        const int32_t ahead = cuts[k + kAhead].local;
        if (ahead >= 0 && held[ahead].run_w < 0) {
          if (const Wordlist_tree_rec* rec = slots[ahead]) {
            __builtin_prefetch(rec);
          } else {
            table_.PrefetchSlot(job.keys[static_cast<size_t>(ahead)].hash);
          }
        }
      }
      const TCutRecord& r = cuts[k];
      if (index_direct && r.local >= 0 && static_cast<size_t>(r.local) < index_spellings &&
          (r.bits & (TCutRecord::kSlotMask | TCutRecord::kExtras)) == 0 && stop < 2 && r.taken >= min_len &&
          !(r.Number() && numbers_removed) && (r.taken <= max_len || exact_length) &&
          !(drops_untagged && ATextHasTags) && buf[r.at + r.taken] == C(0)) {
        ++units0;
        ++running;
        const bool window_full = ++token_counter == basis;
        if (r.taken < kWordLengthSlots) ++word_lengths[r.taken];
        const int64_t position = static_cast<int64_t>(r.at) * unit_bytes + x.start_of_buffer;
        const auto l = static_cast<size_t>(r.local);
        // A spelling handed over before in the chunk is counted from the
        // index's record of it; else the word goes with the worker's hint
        // while it is the spelling the worker hashed.
        void*& known = index_types_[l];
        if (known == nullptr ||
            !WLH.index->HandleKnownWord(window_types, known, file_number, position, running, r.Flags())) {
          const bool as_cut = static_cast<int32_t>(job.spellings[l].second) == r.taken;
          WLH.index->HandleAWord(window_types, buf + r.at, nullptr, r.tag_number, r.taken, 0, file_number, position,
                                 running, files_entries, r.Flags(), as_cut ? r.taken : -1,
                                 as_cut ? job.index_hints[l] : 0, as_cut ? &known : nullptr);
        }
        end_direct_token(window_full, k);
        continue;
      }
      if (direct && r.local >= 0 && (r.bits & (TCutRecord::kSlotMask | TCutRecord::kExtras)) == 0 && stop < 2 &&
          r.taken >= min_len && (ignore_tags || r.tag_number == 0)) {
        TChunkTypeCount& e = held[r.local];
        // A spelling holding occurrences back has its type (its slot stays
        // while it holds them); else the type the chunk resolved, if any.
        Wordlist_tree_rec* rec = e.run_w >= 0 ? nullptr : slots[r.local];
        if (e.run_w >= 0 || rec != nullptr) {
          const int64_t position = chunk_position + static_cast<int64_t>(r.at) * unit_bytes;
          if (position >= division_hi || position < division_lo) [[unlikely]] {
            SetDivisionOf(position);
            division = Clearables.division_num;
            const int32_t d = last_division_;
            if (d >= 0 && static_cast<size_t>(d) < byte_divisions.size()) {
              division_hi = byte_divisions[static_cast<size_t>(d)];
              division_lo = d > 0 ? byte_divisions[static_cast<size_t>(d) - 1] : INT64_MIN;
            } else {
              division_lo = INT64_MAX;
              division_hi = INT64_MIN;
            }
            // What is held back was met in one division.
            if (division != chunk_division_) {
              FoldChunkCounts();
              chunk_division_ = division;
              if (e.run_w < 0 && rec == nullptr) rec = slots[r.local];
            }
          }
          ++units0;
          ++running;
          const bool window_full = ++token_counter == basis;
          if (r.Number() && numbers_removed) {
            --units0;
            ++removed;
          }
          if (r.taken < kWordLengthSlots) ++word_lengths[r.taken];
          ++window_types;
          if (e.run_w >= 0) [[likely]] {
            // Met before in this chunk: in this text already, and the
            // window test against the occurrence held here.
            ++e.count;
            window_types -= static_cast<int32_t>(window_start < e.run_w);
            e.run_w = running;
          } else {
            // The first time in this chunk: counted into the record, as
            // FoundAgain does.
            if (rec->run_w < 0) FoldChunkCount(~rec->run_w, *rec);
            ++rec->f;
            if (division >= 0 && division < table_.Divisions()) CountInDivision(*rec, division);
            if (rec->file_number < file_number) {
              ++files_entries;
              rec->file_number = file_number;
              ++rec->n_files;
            } else {
              window_types -= static_cast<int32_t>(window_start < rec->run_w);
            }
            rec->run_w = ~r.local;
            e.run_w = running;
            e.count = 0;
            chunk_held_.emplace_back(r.local, rec);
          }
          end_direct_token(window_full, k);
          continue;
        }
      }
      TCutToken<C> t;
      t.word = r.at >= 0 ? buf + r.at : nullptr;
      t.taken = r.taken;
      if (r.HasExtras() && extra < job.extras.size()) {
        t.blanked = job.extras[extra].blanked;
        t.kept = job.extras[extra].kept;
        ++extra;
      }
      t.tag_number = r.tag_number;
      t.number = r.Number();
      t.flags = r.Flags();
      t.marker_slot = r.MarkerSlot();
      const bool local = r.local >= 0;
      const auto l = static_cast<size_t>(local ? r.local : 0);
      if (!counting) TakeIndexHint(x, job, k);
      store();
      stored = true;
      const bool had_tags = ATextHasTags;
      const bool counted = CountToken(x, t, local ? &job.keys[l] : nullptr, local ? &job.slots[l] : nullptr, stop);
      // Entering tags mode, the chunk's spellings are resolved again.
      if (ATextHasTags != had_tags) FoldChunkCounts();
      load();
      stored = false;
      if (!counted) break;
      // The host's turn once 32 tokens, as on one thread.
      if ((k & 31) == 31) stop = finish ? (rt::MaybeYield(), 0) : rt::MaybeYield();
    }
  } catch (...) {
    if (!stored) store();
    FoldChunkCounts();
    throw;
  }
  store();
  FoldChunkCounts();
  rt::MaybeYield();
}

void TWordlistTree::ReadIndexAhead(const TChunkJob& job, size_t k) {
  const size_t n = job.cuts.size();
  const size_t hints = job.index_hints.size();
  // As CutChunk reads ahead for the index: for spellings not yet handed
  // over in this chunk the slot two steps on, the record one step on.
  constexpr size_t kAhead = 16;
  const auto unknown = [&](size_t at) {
    const int32_t l = job.cuts[at].local;
    return l >= 0 && static_cast<size_t>(l) < hints && index_types_[static_cast<size_t>(l)] == nullptr ? l : -1;
  };
  if (k + 2 * kAhead < n) {
    if (const int32_t l = unknown(k + 2 * kAhead); l >= 0) WLH.index->PrefetchSlot(job.index_hints[static_cast<size_t>(l)]);
  }
  if (k + kAhead < n) {
    const int32_t l = job.cuts[k + kAhead].local;
    if (l >= 0 && static_cast<size_t>(l) < hints) {
      // A spelling handed over before: its record, which the index counts.
      if (const void* known = index_types_[static_cast<size_t>(l)]) {
        __builtin_prefetch(known, 1);
      } else {
        WLH.index->PrefetchRecord(job.index_hints[static_cast<size_t>(l)]);
      }
    }
  }
}

template <class C>
void TWordlistTree::TakeIndexHint(TCountContext<C>& x, const TChunkJob& job, size_t k) {
  const size_t hints = job.index_hints.size();
  // The hint holds for the word as the worker shaped it (CountToken hands
  // it over only when the word is still that spelling).
  const int32_t l = job.cuts[k].local;
  if (l >= 0 && static_cast<size_t>(l) < hints) {
    const auto at = static_cast<size_t>(l);
    x.index_hint = job.index_hints[at];
    x.index_hint_units = static_cast<int32_t>(job.spellings[at].second);
    x.index_type = &index_types_[at];
  } else {
    x.index_hint_units = -1;
    x.index_type = nullptr;
  }
}

namespace {

// How many of the n values at v are greater than limit.
inline int32_t CountAbove(const int32_t* v, int32_t n, int32_t limit) {
  int32_t above = 0;
  int32_t k = 0;
#if defined(__SSE2__)
  const __m128i lim = _mm_set1_epi32(limit);
  __m128i sum = _mm_setzero_si128();
  for (; k + 4 <= n; k += 4) {
    // Each lane greater than the limit adds -1.
    sum = _mm_add_epi32(sum, _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)), lim));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  above = -(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#endif
  for (; k < n; ++k) above += v[k] > limit ? 1 : 0;
  return above;
}

}  // namespace

template <class C>
bool TWordlistTree::CountPlainChunk(TChunkJob& job, int unit_bytes, bool finish) {
  const size_t spellings = job.occurrences.size();
  const auto n = static_cast<int32_t>(job.earlier.size());
  const bool markers_alone = !job.word_cuts.empty();
  if (!job.plain_words || n == 0 || (markers_alone ? job.word_cuts.size() : job.cuts.size()) != job.earlier.size() ||
      job.slots.size() != spellings ||
      job.keys.size() != spellings || job.spellings.size() != spellings || job.first_at.size() != spellings ||
      job.last_at.size() != spellings || job.word_hashes.size() != spellings) {
    return false;
  }
  // As ReplayCuts counts its plain words directly (the rules it leaves out
  // cannot apply), and while a type is its spelling's alone: outside tags
  // mode the chunk's distinct spellings are distinct types.
  if (WLH.index != nullptr || fcontinuous_stoplist_processing ||
      (tag_treatment != wltt_ignore_tags && tag_treatment != wltt_tag_as_prefix) || ATextHasTags ||
      table_.TagsMode() || job.rules.min_len != MinWordLength(*settings_) || (!finish && rt::StopState() >= 2)) {
    return false;
  }
  C* const buf = job.Text<C>();
  const TCountContext<C> x = CountContextFor(buf, job.kinds_in, job.start_of_buffer, unit_bytes);
  // The cut of the k-th word (from 0).
  const TCutRecord* const all_cuts = job.cuts.data();
  const int32_t* const word_cuts = job.word_cuts.data();
  const auto cut = [&](int32_t k) -> const TCutRecord& { return all_cuts[markers_alone ? word_cuts[k] : k]; };

  // The chunk's words by byte division (positions rise through a text):
  // the ordinal each division's words end before, and the division.
  const int64_t chunk_position = file_bytes_done + x.start_of_buffer;
  auto position = [&](int32_t k) { return chunk_position + static_cast<int64_t>(cut(k).at) * unit_bytes; };
  division_parts_.clear();
  for (int32_t from = 0; from < n;) {
    SetDivisionOf(position(from));
    const int32_t d = last_division_;
    int32_t to = n;
    if (d >= 0 && static_cast<size_t>(d) < byte_divisions.size()) {
      const int64_t limit = byte_divisions[static_cast<size_t>(d)];
      int32_t lo = from + 1, hi = n;  // the first word at or past the limit
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (position(mid) < limit) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      to = lo;
    }
    division_parts_.emplace_back(to, Clearables.division_num);
    from = to;
  }
  // Now as after the chunk's last word.
  SetDivisionOf(position(n - 1));
  const bool one_division = division_parts_.size() == 1;
  const int32_t division = Clearables.division_num;
  const bool in_division = one_division && division >= 0 && division < table_.Divisions();

  // Each spelling's type, in the order of first occurrence (so new types
  // are made in the order one thread makes them), takes the chunk's
  // occurrences at once. Its first occurrence's window test needs the
  // type's last occurrence before the chunk: it goes into `earlier` as an
  // ordinal relative to the chunk (INT32_MIN: new in this text, so new in
  // any window).
  const int32_t file_number = Clearables.file_number;
  const int32_t base = *running_words_;
  const uint16_t tag = tag_treatment == wltt_ignore_tags ? kNoTagNumber : uint16_t{0};
  static constexpr C kEmpty[1] = {C(0)};
  int32_t* const earlier = job.earlier.data();
  Wordlist_tree_rec** const slots = job.slots.data();
  const uint32_t* const word_hashes = job.word_hashes.data();
  int32_t new_in_text = 0;
  // The types lie scattered, as do the slots of the spellings looked up: a
  // spelling's slots are asked for far ahead, and its type, once its slot
  // has arrived, nearer.
  // Most spellings come resolved by the worker and take little time here,
  // so the distances are long.
  constexpr size_t kSlotsAhead = 32, kTypeAhead = 16;
  for (size_t l = 0; l < spellings; ++l) {
    if (l + kSlotsAhead < spellings && slots[l + kSlotsAhead] == nullptr) {
      table_.PrefetchSlot(job.keys[l + kSlotsAhead].hash);
      table_.PrefetchWordIndex(word_hashes[l + kSlotsAhead]);
    }
    if (l + kTypeAhead < spellings) {
      const Wordlist_tree_rec* ahead = slots[l + kTypeAhead];
      if (ahead == nullptr) ahead = table_.FirstSlotType(job.keys[l + kTypeAhead].hash);
      if (ahead != nullptr) __builtin_prefetch(ahead, 1);
    }
    Wordlist_tree_rec* rec = slots[l];
    if (rec == nullptr) {
      const C* w = buf + job.spellings[l].first;
      const uint32_t units = job.spellings[l].second;
      rec = table_.Find<C>(w, units, kEmpty, 0, tag, job.keys[l]);
      if (rec == nullptr) {
        // A spelling whose type the worker found has no word hash here (its
        // slot was emptied when the table changed shape).
        const uint32_t word_hash = word_hashes[l] != 0 ? word_hashes[l] : TWordTypeTable::WordHash<C>(w, units);
        rec = table_.Create<C>(w, units, kEmpty, 0, tag, false, job.keys[l].hash, word_hash);
        // Not met yet: counted below as a type's first occurrence is.
        rec->f = 0;
        rec->n_files = 0;
        rec->file_number = file_number - 1;
      }
      slots[l] = rec;
    }
    int32_t& first = earlier[job.first_at[l] - 1];
    if (rec->file_number < file_number) {
      ++new_in_text;
      rec->file_number = file_number;
      ++rec->n_files;
      first = INT32_MIN;
    } else {
      first = rec->run_w - base;
    }
    const int32_t occurrences = job.occurrences[l];
    rec->f += occurrences;
    if (in_division) CountInDivision(*rec, division, occurrences);
    rec->run_w = base + job.last_at[l];
  }
  if (!one_division) {
    // Each division's occurrences of each spelling, in order: those of every
    // division but the last counted word by word, the rest at once.
    division_left_.assign(job.occurrences.begin(), job.occurrences.end());
    division_seen_.assign(spellings, 0);
    int32_t from = 0;
    for (size_t p = 0; p + 1 < division_parts_.size(); ++p) {
      const auto [to, d] = division_parts_[p];
      for (int32_t k = from; k < to; ++k) ++division_seen_[static_cast<size_t>(cut(k).local)];
      for (size_t l = 0; l < spellings; ++l) {
        const int32_t seen = division_seen_[l];
        if (seen == 0) continue;
        if (d >= 0 && d < table_.Divisions()) CountInDivision(*slots[l], d, seen);
        division_left_[l] -= seen;
        division_seen_[l] = 0;
      }
      from = to;
    }
    const int32_t d = division_parts_.back().second;
    if (d >= 0 && d < table_.Divisions()) {
      for (size_t l = 0; l < spellings; ++l) CountInDivision(*slots[l], d, division_left_[l]);
    }
  }

  // The windows: a word is new in its window unless its type's previous
  // occurrence lies after the window's start.
  int32_t counter = Clearables.token_counter;
  int32_t window_types = Clearables.valid_type_token_ratio_types;
  int32_t window_start = Clearables.run_ws_atTokenStart;
  const int32_t basis = x.basis;
  for (int32_t j = 0; j < n;) {
    const int32_t room = basis - counter;  // words until the window is full
    const int32_t end = room > 0 && room <= n - j ? j + room : n;
    window_types += (end - j) - CountAbove(earlier + j, end - j, window_start - base);
    counter += end - j;
    j = end;
    if (counter == basis) {
      AddSTTRWindow(window_types);
      counter = 0;
      window_types = 0;
      window_start = base + j;
    }
  }
  Clearables.token_counter = counter;
  Clearables.valid_type_token_ratio_types = window_types;
  Clearables.run_ws_atTokenStart = window_start;

  // The markers, in order, each with the unit length as it stands there (a
  // marker's own word counted, numbers left out).
  if (!job.markers.empty()) {
    auto& units = Clearables.wd_contagems;
    const int32_t units0 = units[0];
    bool in_heading = x.in_heading;
    uint8_t flags = 0;
    for (const TChunkJob::TMarkerAt& m : job.markers) {
      units[0] = units0 + m.words - (x.numbers_included ? 0 : m.numbers);
      HandleMarker(m.slot, in_heading, flags);
    }
    units[0] = units0;
  }
  const int32_t removed = x.numbers_included ? 0 : job.numbers;
  *running_words_ = base + n;
  Clearables.wd_contagems[0] += n - removed;
  Clearables.numbers_removed_count += removed;
  Clearables.this_files_entries += new_in_text;
  for (size_t s = 0; s < job.lengths.size(); ++s) ftemp_stats.word_lengths[s] += job.lengths[s];
  ++plain_chunks_;
  rt::MaybeYield();
  return true;
}

void TWordlistTree::FoldChunkCount(int32_t local, Wordlist_tree_rec& rec) {
  TChunkTypeCount& e = chunk_counts_[static_cast<size_t>(local)];
  rec.f += e.count;
  if (chunk_division_ >= 0 && chunk_division_ < table_.Divisions()) CountInDivision(rec, chunk_division_, e.count);
  rec.run_w = e.run_w;
  e.run_w = -1;
  e.count = 0;
}

void TWordlistTree::FoldChunkCounts() {
  // The records lie scattered: ask for a few ahead of the one folded.
  constexpr size_t kAhead = 8;
  const size_t n = chunk_held_.size();
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(chunk_held_[k + kAhead].second);
    Wordlist_tree_rec* rec = chunk_held_[k].second;
    if (rec->run_w < 0) FoldChunkCount(~rec->run_w, *rec);
  }
  chunk_held_.clear();
}

template <class C>
const C* TWordlistTree::TagDisplayText(uint16_t tag_number, int32_t* units) {
  *units = 0;
  TTextTagHandler* handler = WLH.holder != nullptr ? WLH.holder->TextTagHandler : nullptr;
  if (handler == nullptr || tag_number == 0 || tag_number > handler->ArrayOfTagfileTags().size()) return nullptr;
  if (tag_text_known_.size() <= tag_number) {
    tag_text_known_.resize(tag_number + 1u, 0);
    tag_text_w_.resize(tag_number + 1u);
    tag_text_a_.resize(tag_number + 1u);
  }
  if (!tag_text_known_[tag_number]) {
    const TTagDisplay d = handler->TagToDisplay(tag_number - 1, WLH.holder->ReplaceTagsWithDescriptions);
    tag_text_w_[tag_number] = d.text;
    tag_text_a_[tag_number] = d.textA;
    tag_text_known_[tag_number] = 1;
  }
  if constexpr (sizeof(C) == 2) {
    *units = static_cast<int32_t>(tag_text_w_[tag_number].size());
    return tag_text_w_[tag_number].c_str();
  } else {
    *units = static_cast<int32_t>(tag_text_a_[tag_number].size());
    return tag_text_a_[tag_number].c_str();
  }
}

template <class C, bool held>
__attribute__((always_inline)) inline bool TWordlistTree::AddAToken(C* word, int32_t word_units, const C* tag, int32_t tag_units, uint16_t tag_number,
                              int32_t kept, int64_t position, const TSpellingKey* plain_key,
                              Wordlist_tree_rec** slot) {
  SetDivisionOf(position);
  const uint16_t number = tag_treatment == wltt_ignore_tags ? kNoTagNumber : tag_number;

  const C* tag_text = nullptr;
  int32_t tag_text_units = 0;
  if (tag_number != 0 && tag_treatment != wltt_ignore_tags) tag_text = TagDisplayText<C>(tag_number, &tag_text_units);
  if (tag_text == nullptr && tag != nullptr) {
    tag_text = tag;
    tag_text_units = tag_units;
  }
  static constexpr C kEmpty[1] = {C(0)};
  const C* w = word;
  int32_t wu = std::max(word_units, 0);
  const C* p = kEmpty;
  int32_t pu = 0;
  switch (tag_treatment) {
    case wltt_tag_as_prefix:
      if (tag_text != nullptr) {
        p = tag_text;
        pu = tag_text_units;
      }
      break;
    case wltt_tag_as_word:
      w = tag_text != nullptr ? tag_text : kEmpty;
      wu = tag_text != nullptr ? tag_text_units : 0;
      break;
    case wltt_tagged_only:
      if (kept == 0 || tag_number == 0) return false;
      if (tag_text != nullptr) {
        p = tag_text;
        pu = tag_text_units;
      }
      break;
    default:
      break;
  }

  ++Clearables.valid_type_token_ratio_types;
  const bool plain = w == word && pu == 0;
  // A spelling already resolved in this chunk (counted on another thread).
  if (!plain) slot = nullptr;
  if (slot != nullptr && *slot != nullptr) {
    FoundAgain<held>(**slot);
    return false;
  }
  const TSpellingKey key = plain_key != nullptr && plain
                               ? *plain_key
                               : TWordTypeTable::KeyOf<C>(w, static_cast<uint32_t>(wu), p, static_cast<uint32_t>(pu), number);
  Wordlist_tree_rec* rec = table_.Find<C>(w, static_cast<uint32_t>(wu), p, static_cast<uint32_t>(pu), number, key);
  if (rec != nullptr) {
    if (slot != nullptr) *slot = rec;
    FoundAgain<held>(*rec);
    return false;
  }
  rec = table_.Create<C>(w, static_cast<uint32_t>(wu), p, static_cast<uint32_t>(pu), number, false);
  if (slot != nullptr) *slot = rec;
  rec->f = 1;
  rec->n_files = 1;
  rec->file_number = Clearables.file_number;
  rec->run_w = *running_words_;
  if (Clearables.division_num >= 0) CountInDivision(*rec, Clearables.division_num);
  ++Clearables.this_files_entries;
  return true;
}

template <bool held>
inline void TWordlistTree::FoundAgain(Wordlist_tree_rec& item) {
  // Occurrences held back by the chunk being replayed come first.
  if constexpr (held) {
    if (item.run_w < 0) [[unlikely]] FoldChunkCount(~item.run_w, item);
  }
  ++item.f;
  if (Clearables.division_num >= 0 && Clearables.division_num < table_.Divisions()) {
    CountInDivision(item, Clearables.division_num);
  }
  if (item.file_number < Clearables.file_number) {
    ++Clearables.this_files_entries;
    item.file_number = Clearables.file_number;
    ++item.n_files;
  } else {
    // Already seen in this window: not a new type of it (without a branch,
    // which would go either way for most words).
    Clearables.valid_type_token_ratio_types -= static_cast<int32_t>(Clearables.run_ws_atTokenStart < item.run_w);
  }
  item.run_w = *running_words_;
}

// ---------------------------------------------------------------- order

namespace {

// Rows a thread makes at least when the walk makes rows in parts.
constexpr size_t kLeastRowsPerPart = 4096;
// Tree nodes a thread makes at least when the tree is rebuilt in parts.
constexpr size_t kLeastNodesPerPart = 8192;

// Writes each page of n bytes at p once, stopping early when stop becomes
// true. The memory is taken but not yet in use: nothing reads the zero
// written before the memory is written whole.
void TouchPages(char* p, size_t n, const std::atomic<bool>& stop) {
  constexpr size_t kSlice = 64 * 4096;
  for (size_t at = 0; at < n; at += kSlice) {
    if (stop.load(std::memory_order_relaxed)) return;
    rt::TouchLarge(p + at, std::min(kSlice, n - at));
  }
}

// A row's data from its type: the counts, the dispersion over the byte
// divisions (scratch holds their frequencies), copies of the word and the
// prefix, an empty suffix. Touches nothing but the type and the row.
void FillRow(TWordlistEntry& e, Wordlist_tree_rec& item, const void* word, uint32_t word_units, bool unicode,
             int32_t divisions, std::vector<int32_t>& scratch) {
  auto copy = [unicode](const void* p, uint32_t n) -> void* {
    if (unicode) return NewWordW(std::u16string_view(static_cast<const char16_t*>(p), n));
    return NewWordA(std::string_view(static_cast<const char*>(p), n));
  };
  e.data.n_texts = item.n_files;
  e.data.freq = item.f;
  FlushDivisionCount(item);
  scratch.assign(item.division_freqs, item.division_freqs + divisions);
  e.data.dispersion = DispersionValue(scratch);
  e.data.word = copy(word, word_units);
  e.data.prefix = copy(item.prefixo_or_tag, item.prefix_units);
  e.data.suffix = copy(nullptr, 0);  // type suffixes are always empty
}

// Whether a row of this type gets the category of its tag.
bool HasTagCategory(const TWordlistTreeHost& host, const Wordlist_tree_rec& item) {
  TTextTagHandler* handler = host.holder != nullptr ? host.holder->TextTagHandler : nullptr;
  const uint16_t tag = item.tag_number_1Based;
  return handler != nullptr && tag != 0 && tag <= handler->ArrayOfTagfileTags().size();
}

// Gives a row just added to the host's list the category of its tag.
void SetTagCategory(const TWordlistTreeHost& host, const Wordlist_tree_rec& item, int32_t row) {
  TQSWordList* list = host.word_list;
  const uint16_t tag = item.tag_number_1Based;
  TTextTagHandler* handler = host.holder->TextTagHandler;
  const TTagDisplay d = handler->TagToDisplay(tag - 1, host.holder->ReplaceTagsWithDescriptions);
  TQSEntryPrivate category;
  category.category = d.text;
  category.colour = static_cast<uint32_t>(d.foreground);
  category.tag_number = tag;
  list->SetACategoryAndColourAndTagnumber(row, tag, category);
}

// Adds a made row to the host's list, with the category of its tag.
void AppendRow(const TWordlistTreeHost& host, const Wordlist_tree_rec& item, std::unique_ptr<TWordlistEntry> e) {
  TQSWordList* list = host.word_list;
  list->WidenFreqRange(item.f);
  const int32_t row = list->Add(std::move(e));
  if (HasTagCategory(host, item)) SetTagCategory(host, item, row);
}

}  // namespace

int32_t TWordlistTree::CompareItems(const void* a, const void* b) const {
  const auto& x = *static_cast<const Wordlist_tree_rec*>(a);
  const auto& y = *static_cast<const Wordlist_tree_rec*>(b);
  auto cmp = [&](const void* p, uint32_t pn, const void* q, uint32_t qn) {
    return rt::CompareWithLocale(fLCID, table_.AsString(p, pn), table_.AsString(q, qn));
  };
  int r = cmp(x.w, x.w_units, y.w, y.w_units);
  if (!ATextHasTags) {
    if (r != 0) return r;
    r = cmp(x.prefixo_or_tag, x.prefix_units, y.prefixo_or_tag, y.prefix_units);
    return r;  // suffixes are always empty
  }
  if (r == 0 && x.tag_number_1Based != 0 && y.tag_number_1Based != 0 && x.tag_number_1Based != y.tag_number_1Based) {
    return x.tag_number_1Based < y.tag_number_1Based ? -1 : 1;
  }
  return r;
}

// ---------------------------------------------------------------- walk

void TWordlistTree::FlushDivisionCounts() {
  for (Wordlist_tree_rec* t : table_.Types()) FlushDivisionCount(*t);
}

void TWordlistTree::SettleTree() {
  // Every type is a tree item (seeds are inserted as they are made), so a
  // tree with as many nodes as types is complete.
  if (static_cast<size_t>(counter) == table_.Types().size()) return;
  TTreeArrayOfPointer items;
  TypesInTreeOrder(items);
}

void TWordlistTree::TypesInTreeOrder(TTreeArrayOfPointer& items) {
  table_.TypesInOrder(items, threads_);
  if (static_cast<size_t>(counter) != items.size()) RebuildInParts(items);
}

void TWordlistTree::RebuildInParts(const TTreeArrayOfPointer& items) {
  // The nodes in parts on the threads when the types are many.
  const size_t parts = EndPartsFor(items.size(), threads_, kLeastNodesPerPart);
  RebuildFromSorted(items, parts, [this](size_t count, const std::function<void(size_t)>& task) {
    RunEndParts(count, count, threads_, [&](size_t k, size_t, size_t) { task(k); });
  });
}

void TWordlistTree::StartSortKeysAhead() {
  if (threads_ > 1) table_.StartKeysAhead(threads_ - 1);
}

void TWordlistTree::WalkIntoRows() {
  // With rows made in parts, fresh memory is touched on a thread of its own
  // while the last chunks are counted and the types are put in order: first
  // the tree's nodes, then the row pool's room for as many rows as there
  // are types, so that neither waits for fresh pages when it is written.
  // The thread leaves the nodes when the tree is built, and stops where it
  // is when the rows begin.
  struct Toucher {
    std::atomic<bool> tree_begins{false}, tree_left{false}, rows_begin{false};
    std::thread thread;
    void LeaveTree() {
      tree_begins = true;
      if (thread.joinable()) tree_left.wait(false);
    }
    void Stop() {
      tree_begins = true;
      rows_begin = true;
      if (thread.joinable()) thread.join();
    }
    ~Toucher() { Stop(); }
  } toucher;
  if (threads_ > 1 && WLH.word_list != nullptr && !canUserFilter &&
      static_cast<size_t>(TypeCount()) >= 2 * kLeastRowsPerPart) {
    // Room for the types still to come from the chunks being counted.
    const size_t types = table_.Types().size();
    const std::pair<char*, size_t> nodes = ReserveRebuildNodes(types + types / 8);
    std::vector<TWordlistEntry::FreshRowMemory> rows = TWordlistEntry::ReserveRows(types);
    try {
      toucher.thread = std::thread([&toucher, nodes, rows = std::move(rows)] {
        TouchPages(nodes.first, nodes.second, toucher.tree_begins);
        toucher.tree_left = true;
        toucher.tree_left.notify_all();
        for (const TWordlistEntry::FreshRowMemory& m : rows) TouchPages(m.at, m.bytes, toucher.rows_begin);
      });
    } catch (const std::system_error&) {
      // No thread: the tree and the rows touch their pages themselves.
    }
  }
  StartSortKeysAhead();
  CountQueuedChunks();
  TTreeArrayOfPointer items;
  table_.TypesInOrder(items, threads_);
  toucher.LeaveTree();
  if (static_cast<size_t>(counter) != items.size()) RebuildInParts(items);
  toucher.Stop();
  if (WLH.word_list != nullptr) {
    const size_t most = std::min<size_t>(static_cast<size_t>(WLH.word_list->Count()) + items.size(), INT32_MAX);
    WLH.word_list->SetCapacity(static_cast<int32_t>(most));
    // Each row added appends to the frequency order: room for all at once.
    WLH.word_list->fFreqNums.reserve(most);
  }
  rows_by_word_.clear();
  // Without a user filter every row stands for its own type: the rows are
  // made in parts on several threads and added in order.
  const size_t parts =
      WLH.word_list != nullptr && !canUserFilter ? EndPartsFor(items.size(), threads_, kLeastRowsPerPart) : 1;
  if (parts > 1) {
    RowsInParts(items, parts);
    return;
  }
  // The records lie scattered in memory: ask for a few ahead of the one
  // being turned into a row.
  constexpr size_t kAhead = 8;
  anything node;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k + kAhead < items.size()) {
      const auto* ahead = static_cast<const uint8_t*>(items[k + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + sizeof(Wordlist_tree_rec));
    }
    node.this_ = items[k];
    anything_ptr item = &node;
    Do_In_Order(item);
  }
  rows_by_word_.clear();
}

void TWordlistTree::Do_In_Order(anything_ptr& node) {
  if (node == nullptr || node->this_ == nullptr) return;
  auto& item = *static_cast<Wordlist_tree_rec*>(node->this_);
  if (item.released) return;
  const settings::TWordlist_settings_rec& ws = *settings_;
  const int32_t max_texts = WLH.holder != nullptr ? WLH.holder->TextSettings().MaxTexts : INT32_MAX;
  // Seeds are never rows, whatever the limits.
  if (item.seed || item.f < MinFrequency(ws) || item.f > MaxFrequency(ws) || item.n_files < MinTexts(ws) ||
      item.n_files > max_texts) {
    Do_Deleting(node);
    return;
  }
  TQSWordList* list = WLH.word_list;
  if (list == nullptr) return;
  if (!canUserFilter) {
    AddRow(item, item.w, item.w_units);
    return;
  }
  const bool unicode = table_.Unicode();
  bool raised = false;
  const void* r = rt::CallUserWordFilter(item.w, fLCID, unicode, &raised);
  if (r == nullptr) {
    Do_Deleting(node);
    return;
  }
  const void* word = item.w;
  uint32_t units = item.w_units;
  if (r != item.w) {
    const size_t n = unicode ? StrLen(static_cast<const char16_t*>(r)) : StrLen(static_cast<const char*>(r));
    if (n != units || std::memcmp(r, item.w, n * (unicode ? 2 : 1)) != 0) {
      word = r;
      units = static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX));
    }
  }
  // A word that already has a row (made for an earlier word that the filter
  // replaced by it, or for it itself) takes only this frequency.
  std::u16string key = table_.AsString(word, units);
  auto found = rows_by_word_.find(key);
  if (found != rows_by_word_.end()) {
    if (TWordlistEntry* row = list->WordRow(found->second)) {
      row->data.freq += item.f;
      list->WidenFreqRange(row->data.freq);
    }
    return;
  }
  const int32_t row = static_cast<int32_t>(list->Count());
  AddRow(item, word, units);
  rows_by_word_.emplace(std::move(key), row);
}

void TWordlistTree::AddRow(Wordlist_tree_rec& item, const void* word, uint32_t word_units) {
  auto e = std::make_unique<TWordlistEntry>(WLH.word_list, WLH.holder);
  FillRow(*e, item, word, word_units, table_.Unicode(), table_.Divisions(), division_scratch_);
  AppendRow(WLH, item, std::move(e));
}

void TWordlistTree::RowsInParts(const TTreeArrayOfPointer& items, size_t parts) {
  // The same rows as Do_In_Order makes without a user filter: the limits
  // are checked and the rows filled on the threads; the calling thread
  // takes the rows' memory from the row pool (which is its own), and adds
  // the rows to the list in order, all at once.
  const settings::TWordlist_settings_rec& ws = *settings_;
  const int32_t max_texts = WLH.holder != nullptr ? WLH.holder->TextSettings().MaxTexts : INT32_MAX;
  const int32_t min_f = MinFrequency(ws), max_f = MaxFrequency(ws), min_texts = MinTexts(ws);
  const bool unicode = table_.Unicode();
  const int32_t divisions = table_.Divisions();
  const size_t n = items.size();
  // Per type: its row's memory, and whether a row was made there (1), with
  // its tag's category (2), or not (0).
  enum : uint8_t { kNoRow = 0, kRow = 1, kRowWithCategory = 2 };
  std::unique_ptr<void*[]> memory(new void*[n]);
  std::unique_ptr<uint8_t[]> made(new uint8_t[n]());
  std::unique_ptr<TQSBaseListObject*[]> rows(new TQSBaseListObject*[n]);
  // Per part: the range of the rows' frequencies, and whether a row gets
  // its tag's category. The calling thread then reads no type.
  std::vector<int32_t> lowest(parts, INT32_MAX), highest(parts, INT32_MIN);
  std::vector<uint8_t> any_category(parts, 0);
  size_t allocated = 0;
  auto give_back = [&] {
    for (size_t k = 0; k < allocated; ++k) {
      if (made[k] != kNoRow)
        delete static_cast<TWordlistEntry*>(memory[k]);
      else
        TWordlistEntry::operator delete(memory[k], sizeof(TWordlistEntry));
    }
    allocated = 0;
  };
  try {
    // Memory for every type (without reading the types here); what the
    // limits leave unused goes back to the pool below.
    for (; allocated < n; ++allocated) memory[allocated] = TWordlistEntry::operator new(sizeof(TWordlistEntry));
    // A failure in a part is thrown here once every part has ended; the
    // rows the parts made are then given back.
    RunEndParts(n, parts, threads_, [&](size_t part, size_t first, size_t last) {
      std::vector<int32_t> scratch;
      int32_t low = INT32_MAX, high = INT32_MIN;
      constexpr size_t kAhead = 8;
      for (size_t k = first; k < last; ++k) {
        if (k + kAhead < last) {
          const auto* ahead = static_cast<const uint8_t*>(items[k + kAhead]);
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + 64);
          __builtin_prefetch(ahead + sizeof(Wordlist_tree_rec));
        }
        if (items[k] == nullptr) continue;
        auto& item = *static_cast<Wordlist_tree_rec*>(items[k]);
        if (item.released) continue;
        // Seeds are never rows, whatever the limits.
        if (item.seed || item.f < min_f || item.f > max_f || item.n_files < min_texts || item.n_files > max_texts) {
          item.released = true;  // as Do_Deleting
          continue;
        }
        auto* e = ::new (memory[k]) TWordlistEntry(WLH.word_list, WLH.holder);
        made[k] = kRow;
        FillRow(*e, item, item.w, item.w_units, unicode, divisions, scratch);
        low = std::min(low, item.f);
        high = std::max(high, item.f);
        if (HasTagCategory(WLH, item)) {
          made[k] = kRowWithCategory;
          any_category[part] = 1;
        }
      }
      lowest[part] = low;
      highest[part] = high;
    });
  } catch (...) {
    give_back();
    throw;
  }
  TQSWordList* list = WLH.word_list;
  for (size_t part = 0; part < parts; ++part) {
    if (lowest[part] <= highest[part]) {
      list->WidenFreqRange(lowest[part]);
      list->WidenFreqRange(highest[part]);
    }
  }
  // The rows in order, side by side; the memory no row took goes back.
  size_t count = 0;
  for (size_t k = 0; k < n; ++k) {
    if (made[k] != kNoRow)
      rows[count++] = static_cast<TWordlistEntry*>(memory[k]);
    else
      TWordlistEntry::operator delete(memory[k], sizeof(TWordlistEntry));
  }
  int32_t row = 0;
  try {
    row = list->AddRows(rows.get(), count);
  } catch (...) {
    for (size_t i = 0; i < count; ++i) delete rows[i];
    throw;
  }
  if (row < 0 || std::find(any_category.begin(), any_category.end(), 1) == any_category.end()) return;
  for (size_t k = 0; k < n && row < list->Count(); ++k) {
    if (made[k] == kNoRow) continue;
    if (made[k] == kRowWithCategory) SetTagCategory(WLH, *static_cast<const Wordlist_tree_rec*>(items[k]), row);
    ++row;
  }
}

}  // namespace qs
