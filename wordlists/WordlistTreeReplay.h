// How TWordlistTree counts a token: the per-token templates that the cut on
// the reading thread (CutChunk) and the replay of the workers' cuts
// (ReplayCuts, CountPlainChunk) share. They run once per running word, so
// they live here, inline, where both callers in WordlistTreeReplay.cpp see
// them whole; include this header only from the tree's counting code.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/BaseHolder.h"
#include "engine/MathsRoutines.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "wordlists/WordListHolderLink.h"
#include "wordlists/WordlistTree.h"

namespace qs {

// The tag number a token is counted with while tags are ignored.
inline constexpr uint16_t kNoTagNumber = 0xFFFF;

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
TWordlistTree::TCountContext<C> TWordlistTree::CountContextFor(C* buf, uint16_t* kinds, const TTextPlaces& places) {
  const settings::TWordlist_settings_rec& ws = *settings_;
  TCountContext<C> x;
  x.buf = buf;
  x.kinds = kinds;
  x.places = &places;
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
  // A unit end that reaches no word of its own (mark-up or a space stood
  // between, or a rule drops the word) ends the last word the index took.
  const bool unit_end = !x.counting && (flags & (kTokenSentenceEnd | kTokenUnitEnd)) != 0;
  if (t.word == nullptr) {
    if (unit_end) WLH.index->MarkLastWord(flags);
    return true;
  }
  if (stop >= 2) return false;
  bool handed_over = false;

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
      // A leading kept tag: "<" ... the ">" that ends the token's leading
      // run of kept tag characters (a kept tag after the word stays out).
      const C* tag = nullptr;
      int32_t tag_units = 0;
      if (t.kept > 0 && live > 0 && word[0] == C('<')) {
        const uint16_t* kinds = x.kinds + (word - x.buf);
        int32_t gt = 0;
        while (gt + 1 < live && (kinds[gt + 1] & 0x0800) != 0) ++gt;
        while (gt > 0 && word[gt] != C('>')) --gt;
        if (gt > 0) {
          tag = word;
          tag_units = std::min(t.kept, live);
          word += gt + 1;
          live -= gt + 1;
          // The word ends where a kept tag after it begins.
          for (int32_t j = 0; j < live; ++j) {
            if ((kinds[gt + 1 + j] & 0x0800) != 0) {
              word[j] = C(0);
              live = j;
              break;
            }
          }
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
        const int64_t place = x.places->At(static_cast<int32_t>(word - x.buf));
        if (!x.counting) {
          // The hint read ahead holds while the word is the spelling as cut.
          const int32_t units = std::min(w_len, live);
          const bool as_cut =
              !rewritten && word == t.word && units == x.index_hint_units && word[units] == C(0);
          WLH.index->HandleAWord(Clearables.valid_type_token_ratio_types, word, tag, t.tag_number, w_len, t.kept,
                                 Clearables.file_number, place, running, Clearables.this_files_entries, flags,
                                 as_cut ? units : -1, x.index_hint, as_cut ? x.index_type : nullptr);
          handed_over = true;
        } else {
          const int32_t units = std::min(w_len, live);
          const bool plain = !rewritten && word == t.word && units == t.taken;
          AddAToken(word, units, tag, tag_units, t.tag_number, t.kept, file_bytes_done + place, plain ? hint : nullptr,
                    slot);
        }
      }
    }
  }
  if (unit_end && !handed_over) WLH.index->MarkLastWord(flags);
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
    const int64_t place = x.places->At(static_cast<int32_t>(word - x.buf));
    const int32_t units = std::min(w_len, live);
    const bool plain = !rewritten && units == t.taken;
    // A number replaced by "#" comes with the key of "#" (see CutChunk).
    const bool number_sign = rewritten && t.number && !x.numbers_included && units == 1 && word[0] == C('#');
    AddAToken<C, false>(word, units, static_cast<const C*>(nullptr), 0, uint16_t{0}, 0, file_bytes_done + place,
                        plain || number_sign ? &hint : nullptr, nullptr);
  }
  if (window_full) EndOfSTTRChunk();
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

}  // namespace qs
