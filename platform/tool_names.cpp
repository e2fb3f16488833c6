// The table of tools behind tool_names.h.
#include "platform/tool_names.h"

namespace qs::rt {
namespace {

struct ToolTexts {
  std::u16string name;
  std::u16string program;
  std::u16string abbreviation;
};

const ToolTexts& Entry(uint8_t tool) {
  // Never destroyed: a library unloaded at process exit may still ask for a
  // tool's name after this library's static objects are gone.
  static const ToolTexts* const kTools = new ToolTexts[kToolCount]{
      {u"Word lists", u"wordlists", u""},
      {u"Vedivarances", u"vedivarances", u""},
      {u"Keywords", u"keywords", u""},
      {u"Character n-grams", u"chargrams", u"CNG"},
      {u"Word co-occurrences", u"cooccurrences", u"WCO"},
      {u"Text viewer", u"textviewer", u"TV"},
      {u"Text splitter", u"textsplitter", u"TS"},
      {u"Text converter", u"textconverter", u"TC"},
      {u"Text chooser", u"textchooser", u"TCH"},
      {u"Media downloader", u"mediadownloader", u"MD"},
      {u"Word clouds", u"wordclouds", u"WCL"},
      {u"Script API", u"corpusapi", u""},
      {u"Tag lists", u"taglists", u"TL"},
      {u"Languages", u"languages", u"LANG"},
      {u"Update checker", u"updatechecker", u""},
      {u"Settings", u"settings", u"SET"},
      {u"Controller", u"quillo7", u""},
      {u"", u"", u""},
  };
  return tool < kToolCount ? kTools[tool] : kTools[kNoTool];
}

}  // namespace

const std::u16string& ToolName(uint8_t tool) { return Entry(tool).name; }
const std::u16string& ShortToolFilename(uint8_t tool) { return Entry(tool).program; }
const std::u16string& ToolNameAbbreviation(uint8_t tool) { return Entry(tool).abbreviation; }

}  // namespace qs::rt
