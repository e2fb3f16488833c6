// Classified texts and a line builder for the vedivarance tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "vedivarance/LineText.h"

namespace qs::test {

// A UTF-16 text with the kinds the reader would give it, ending in two kind
// words of 0 and a zero character, as a chunk does.
struct LineSource {
  std::u16string text;
  std::vector<uint16_t> kinds;
  explicit LineSource(std::u16string t) : text(std::move(t)), kinds(text.size() + 2, 0) {
    rt::GetCharKindsW(text.data(), text.size(), kinds.data());
    text.push_back(u'\0');
    text.push_back(u'\0');
  }
  size_t size() const { return kinds.size() - 2; }
  LineSource& Kind(size_t from, size_t to, uint16_t kind) {  // inclusive
    for (size_t i = from; i <= to; ++i) kinds[i] = kind;
    return *this;
  }
  LineSource& Char(size_t at, char16_t c) {
    text[at] = c;
    return *this;
  }
  TContextLineParams Params(int64_t hit, int32_t hit_length, int32_t n = 1000) const {
    TContextLineParams p;
    p.text = text.data();
    p.kinds = kinds.data();
    p.kinds_count = static_cast<int64_t>(kinds.size());
    p.wide = true;
    p.hit_index = hit;
    p.hit_length = hit_length;
    p.characters_to_save = n;
    return p;
  }
};

// A built line: its text (without the padding), kinds and positions 0..101.
struct BuiltLine {
  TContextLine line;
  std::vector<uint16_t> kinds;
  std::vector<TSortInfoRec> positions = std::vector<TSortInfoRec>(kSpanPositions);
  std::u16string Text() const {
    if (!line.line) return {};
    return std::u16string(static_cast<const char16_t*>(line.line.get()), static_cast<size_t>(line.length));
  }
  std::u16string Word(int32_t position) const {
    const TSortInfoRec& r = positions[static_cast<size_t>(position)];
    if (r.coll_length <= 0) return {};
    return Text().substr(static_cast<size_t>(line.midpoint + r.start_position), static_cast<size_t>(r.coll_length));
  }
};

inline BuiltLine BuildLine(const TContextLineParams& p, int32_t lo = 0, int32_t hi = 101, bool sw_tag = false) {
  BuiltLine b;
  BuildContextLine(p, b.kinds, b.line);
  TLineScanState st;
  if (b.line.line)
    ComputeSortPositions(b.kinds.data(), b.line.midpoint, b.line.blanks, b.line.length, p.hit_length, lo, hi, sw_tag,
                         b.positions.data(), st);
  return b;
}

// A hit of `word` (its first occurrence at or after `from`) in a source.
inline int64_t Find(const LineSource& s, std::u16string_view word, size_t from = 0) {
  return static_cast<int64_t>(s.text.find(word, from));
}

}  // namespace qs::test

namespace qs::test {

// A UTF-16 line record for a hit of hit_chars at `hit` in `text`, as the
// search builds it: text, midpoint and positions 45..55.
inline THitlinerEntryRec MakeLineRecAt(const std::u16string& text, int64_t hit, int32_t hit_chars,
                                       int32_t word_num = 0) {
  LineSource s(text);
  BuiltLine b = BuildLine(s.Params(hit, hit_chars), 45, 55);
  THitlinerEntryRec rec;
  rec.base.hit_characters = hit_chars;
  rec.base.word_num = word_num;
  rec.base.midpoint = b.line.midpoint;
  rec.base.conc_line_chars = b.line.length;
  StoreSortPositions(b.positions.data(), 45, 55, rec);
  rec.conc_line = std::move(b.line.line);
  return rec;
}

// The same for `word` in `text` (its first occurrence), with its file and
// byte position.
inline THitlinerEntryRec MakeLineRec(const std::u16string& text, std::u16string_view word, int32_t file_number = 1,
                                     int32_t word_num = 0) {
  const int64_t hit = Find(LineSource(text), word);
  THitlinerEntryRec rec = MakeLineRecAt(text, hit, static_cast<int32_t>(word.size()), word_num);
  rec.base.ExtraHitlinerEntryDatNum = kExtraHitlinerEntryDatNum;
  rec.base.filename_num_original = file_number;
  rec.base.byte_position = static_cast<uint32_t>(hit * 2);
  return rec;
}

}  // namespace qs::test
