// A small RTF 1.x document writer for the list exports: one font, a colour
// table made of the colours used, runs of text in a size and a colour, and
// paragraph ends. The document is 7-bit: only bytes 0x20-0x7E, CR and LF
// (text goes through RtfEscaped).
//
//   {\rtf1\ansi\ansicpg1252\deff0\uc1{\fonttbl{\f0\fswiss Sans;}}
//   {\colortbl;\red0\green0\blue0;...}\n
//   \pard\plain\f0 {\fs24\cf1 text}... \par\n ... }
//
// Colours are 32-bit values with red in the low byte; sizes are points
// (written as half points, \fsN).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

class TRtfDocument {
 public:
  // A run of text in the size (points) and colour.
  void AddRun(std::u16string_view text, int32_t points, uint32_t colour);
  // A tab (cell end) in the size and colour of the last run.
  void AddTab();
  // Ends the paragraph (one line of the document).
  void EndParagraph();
  // Paragraph ends so far.
  int32_t Lines() const { return lines_; }
  // The whole document.
  std::string Text() const;
  // The body alone, for building in pieces (Text() wraps it).
  const std::string& Body() const { return body_; }

 private:
  int32_t ColourIndex(uint32_t colour);
  std::vector<uint32_t> colours_;
  std::string body_;
  int32_t lines_ = 0;
};

}  // namespace qs
