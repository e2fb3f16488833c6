// Fuzz target: a vedivarance run over arbitrary text. The first byte picks
// the run: 8-bit or UTF-16 holder, tags ignored and kept in lines, exclusion
// or context words in use, avoid-hits check, a sentence stop level; the
// second the characters kept per line; the rest is the text, read from a
// file as a tool reads it, searched for words, wildcards and a phrase.
#include <cstddef>
#include <cstdint>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "reader/TagHandler.h"
#include "setstore7.h"
#include "tests/fuzz/fuzz_input_file.h"
#include "tests/fuzz/fuzz_settings.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  SetAllDefaults();
  qs::rt::SetCurrentTool(1);
  qs::rt::SetRunWithoutErrorMessages(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  static const fuzz::InputFile file("text.txt");
  if (size < 2 || !file.Write(data + 2, size - 2)) return 0;
  const uint8_t how = data[0];
  rt::SetStopState(0);
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  const bool tags = how & 2;
  ts.ignore_tags.start_symbol[0] = tags ? u'<' : 0;
  ts.ignore_tags.end_symbol[0] = tags ? u'>' : 0;
  ts.standard_markers[1].auto_process = (how & 64) ? 1 : 0;
  SetTextSettings(&ts);
  SetIgnoreTagsSpan(tags ? 100 : 0);
  settings::TConcSettingsRec32 c{};
  GetConcSaveRec(&c);
  c.CharactersToSaveOnDisk = static_cast<uint16_t>(data[1] * 4);
  c.WithExclusion = (how & 4) ? 1 : 0;
  c.WithContext = (how & 8) ? 1 : 0;
  c.AvoidHitsWithin = (how & 16) ? 2 : -1;
  c.ContextStopAt = (how & 32) ? 2 : 0;
  c.ContextHorizons[0] = 3;
  c.ContextHorizons[1] = 4;
  SetConcSaveRec(&c);

  THitlinerTextTagHandler th(0x0409, 1252, ts.ignore_tags);
  th.RefreshFromSettings(nullptr);
  T_WholeHitlinerHolder holder(nullptr, nullptr, nullptr, lt_vedivarance, false, false, &th, nullptr);
  holder.SetUnicode(how & 1);
  TSharedChosenFilesClass texts(false, nullptr, 1);
  if (!texts.ToolAddAFile(file.Path16())) return 0;
  TSearchWordItems sw(0x0409);
  sw.AddedSearchWords(u"a/the/x*/b?/a b/<p>");
  TContextWordItems context(0x0409);
  context.AddedSearchWords(u"c/d*");
  TExclusionWordItems exclusion(0x0409);
  exclusion.AddedSearchWords(u"e/f");
  TVedivaranceRunRec run{.texts = texts, .search_words = sw, .context_words = &context, .exclusion_words = &exclusion};
  holder.MakeVedivarance(run);
  // Every line is read whole.
  TVedivaranceList& list = holder.VedivaranceList();
  size_t sum = 0;
  for (int32_t r = 0; r < list.Count(); ++r)
    if (const TVedivaranceEntry* e = list.VedivaranceEntry(r)) sum += e->LineAsString().size();
  static volatile size_t sink = 0;
  sink = sink + sum;
  return 0;
}
