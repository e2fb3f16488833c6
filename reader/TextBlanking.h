// Mid-word punctuation blanking over a part of a chunk, for passes that walk
// a chunk in stripes (the whole-chunk routines are declared with the tag
// handler, reader/TagHandler.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qs {

// BlankOutMidWordPunctuation for positions from..to-1 only; count is the
// chunk's length (the first and last positions are never blanked).
void BlankOutMidWordPunctuationIn(char16_t* text, const uint16_t* kinds, uint16_t kind_class,
                                  uint16_t surrounding, size_t count, size_t from, size_t to);
void BlankOutMidWordPunctuationIn(char* text, const uint16_t* kinds, uint16_t kind_class,
                                  uint16_t surrounding, size_t count, size_t from, size_t to);

}  // namespace qs
