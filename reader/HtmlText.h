// Two HTML text functions of the list exports: escaping a text for XML and
// HTML cells, and showing tags of a text in a colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

// '"' -> "&quot;", '&' -> "&amp;", '<' -> "&lt;", '>' -> "&gt;"; the
// backslash and characters 160-255 -> "&#" + decimal + ";"; all else as is.
std::u16string HtmlEscaped(std::u16string_view text);

// Each "<...>" becomes <font color = "#RRGGBB">&lt;...&gt;</font>, with the
// colour (red in its low byte) as six hexadecimal digits; a "<" without a
// later ">" ends the replacing and the rest stays as it is.
std::u16string TagsAsColouredHtml(std::u16string_view text, int32_t colour);

}  // namespace qs
