// The RTF document writer; see RtfWriter.h.
#include "engine/RtfWriter.h"

#include "engine/ExportText.h"

namespace qs {

// Indexes are 1-based because the table written by Text starts with an empty entry, index 0. The
// high byte is dropped first, so 0x010000FF and 0x000000FF share one entry. New colours are
// appended, so indexes already in the body stay valid.
int32_t TRtfDocument::ColourIndex(uint32_t colour) {
  colour &= 0xFFFFFF;
  for (size_t i = 0; i < colours_.size(); ++i)
    if (colours_[i] == colour) return static_cast<int32_t>(i) + 1;
  colours_.push_back(colour);
  return static_cast<int32_t>(colours_.size());
}

void TRtfDocument::AddRun(std::u16string_view text, int32_t points, uint32_t colour) {
  // The clamp bounds the doubled size: 12 points give 24 half points, 5000 are cut to 1000 and
  // give 2000.
  if (points < 1) points = 1;
  if (points > 1000) points = 1000;
  body_ += "{\\fs" + std::to_string(points * 2) + "\\cf" + std::to_string(ColourIndex(colour)) + " ";
  body_ += RtfEscaped(text);
  body_ += "}";
}

void TRtfDocument::AddTab() { body_ += "\\tab "; }

void TRtfDocument::EndParagraph() {
  body_ += "\\par\r\n";
  ++lines_;
}

// The colour table stands before the body but is complete only after the last run, so the two are
// joined here.
std::string TRtfDocument::Text() const {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Sans;}}\r\n{\\colortbl;";
  for (uint32_t c : colours_) {
    out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
           std::to_string((c >> 16) & 0xFF) + ";";
  }
  out += "}\r\n\\pard\\plain\\f0 ";
  out += body_;
  out += "}\r\n";
  return out;
}

}  // namespace qs
