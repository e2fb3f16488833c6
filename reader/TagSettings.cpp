// What the tag lists and the tag handler read from the shared settings.
#include <string>

#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "setstore7.h"

namespace qs {
namespace {

std::u16string TextOf(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

}  // namespace

// The tag colours of a colour style are row 8 of its four-colour records
// (colour 0 the tag text, colour 2 its background); the base background is
// colour 2 of row 0.
TTagColourStyle CurrentTagColourStyle() {
  TTagColourStyle s;
  const uint8_t style = GetCurrentTMSStyle();
  s.tag_text = GetWordHandling4Colour(style, 8, 0);
  s.tag_background = GetWordHandling4Colour(style, 8, 2);
  s.base_background = GetWordHandling4Colour(style, 0, 2);
  return s;
}

settings::TIgnore_tag_type ReadUnwantedTagsFromSettings() {
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  return ts.ignore_tags;
}

TTagHandlerSettings ReadTagHandlerSettings() {
  TTagHandlerSettings s;
  s.log_filename = TextOf(GetTheLogFilename());
  s.logging = GetLogging() != 0;
  s.text_selecting_within = GetTextSelectingWithin() != 0;
  for (int e = 1; e <= kSelectEntries; ++e)
    GetTextSelectWithinContext(static_cast<int16_t>(e), &s.within_contexts[e - 1]);
  s.cut_start_of_line = GetCutStartOfTextLine();
  s.tag_modified = GetTagModified() != 0;
  s.tags_wanted = GetTagsWanted();
  s.tags_exclude_modified = GetTagsExcludeModified() != 0;
  s.tags_exclude_wanted = GetTagsExcludeWanted();
  s.tag_translate_modified = GetTagTranslateModified() != 0;
  s.tags_translate_wanted = GetTagsTranslateWanted();
  GetTextSettings(&s.text_settings);
  return s;
}

}  // namespace qs
