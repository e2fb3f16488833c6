// The factory defaults (see Defaults.h) and their exports. The steps that
// name an export call it, so that its side effects happen as they would for
// any caller (SetMenuItemChecked also sets MenuAltered, SetInstructionsFolder
// normalises the folder, and so on); every other value is written directly.
#include "settings/Defaults.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/tool_names.h"
#include "settings/DefaultsColours.h"
#include "settings/DefaultsShortcuts.h"
#include "settings/SetstoreLog.h"
#include "settings/SetstoreShared.h"
#include "settings/SupportRoutines.h"
#include "setstore7.h"

namespace qs::settings {
namespace {

constexpr int32_t kMaxInt32 = 2147483647;

TSettingsBlockRec* Block() { return SharedSettings ? SharedSettings->pfixed_rec : nullptr; }

// The address of a text field: the block's fields are packed, so texts are
// reached through byte addresses and copied with memcpy.
#define QS_FIELD(block, member) (reinterpret_cast<uint8_t*>(&(block)) + offsetof(TSettingsBlockRec, member))

// Writes a text into a field of `units` UTF-16 units: the field is zeroed and
// at most units - 1 units of the text are copied.
void PutText(uint8_t* field, size_t units, std::u16string_view text) {
  std::memset(field, 0, units * sizeof(char16_t));
  size_t n = text.size() < units - 1 ? text.size() : units - 1;
  std::memcpy(field, text.data(), n * sizeof(char16_t));
}

// The stored text of a field of `units` units (up to its first 0).
std::u16string GetText(const uint8_t* field, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, field + i * sizeof(char16_t), sizeof c);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::u16string FailureText(const std::exception& e) { return qs::rt::PathFromUtf8(e.what()); }

// Runs a step for an export: a failure is logged and kept as this library's
// last failure text, and never leaves the export.
template <class Step>
bool Guarded(const char* export_name, Step step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    SetSetstoreFailure(FailureText(e));
  } catch (...) {
    std::u16string text;
    for (const char* p = export_name; *p; ++p) text += static_cast<char16_t>(*p);
    SetSetstoreFailure(text + u": unexpected failure");
  }
  return false;
}

// Steps 7 to 10 of the whole defaults: the record defaults and the calls
// among them, the menu shortcuts, the popup tags and the concgram record.
void WriteRecordDefaults(TSettingsBlockRec& b) {
  // WordCloudSettings
  b.WordCloudSettings.option3 = 1;
  b.WordCloudSettings.option4 = 1;
  b.WordCloudSettings.value8 = 0.99f;
  b.WordCloudSettings.value12 = 0.913f;
  b.WordCloudSettings.value20 = 9;

  b.IgnoreTagsSpan = 200;

  // WordlistSettings
  b.WordlistSettings.value0 = 1000;
  b.WordlistSettings.value2 = 1;
  b.WordlistSettings.value16 = 100000000;
  b.WordlistSettings.option21 = 1;
  b.WordlistSettings.option22 = 1;
  b.WordlistSettings.option23 = 49;

  b.DetailedConsistencySettings.min_freq = 1;
  b.DetailedConsistencySettings.min_texts = 1;

  // KeywordsDatabaseSettings
  b.KeywordsDatabaseSettings.min_database_freq = 1;
  b.KeywordsDatabaseSettings.min_associate_texts = 5;
  b.KeywordsDatabaseSettings.min_kws_per_text = 5;
  b.KeywordsDatabaseSettings.association_statistic = 2;
  b.KeywordsDatabaseSettings.min_association_strength = 5.0f;
  b.KeywordsDatabaseSettings.min_clump_match_percent = 30;
  b.KeywordsDatabaseSettings.max_followups = 100;
  b.KeywordsDatabaseSettings.max_associates = 200;

  // PlotSettings
  b.PlotSettings.plot_context_hover = 1;
  b.PlotSettings.include_plot_contexts = 1;
  b.PlotSettings.uniform_plot = 1;
  b.PlotSettings.option3 = 1;
  b.PlotSettings.plot_context_length = 100;
  b.PlotSettings.max_plot_contexts = 5000;

  b.ConvertTextFileOptions = 13;

  for (int kind = 0; kind <= 17; ++kind) SetBaseHeadingsWidth(static_cast<uint8_t>(kind), kind == 1 ? 5 : 2);
  SetMaximumPrintFrequency(kMaxInt32);
  SetWordListClusterTag(u"<mwu>");
  SetDisplayWordsPerMillion(2);
  SetTimeLinePlotBaseRounding(1);
  SetMenuItemChecked(177, 1);
  SetMenuItemChecked(80, 1);
  SetMenuItemChecked(46, 1);
  SetConcCharactersForTextOnly(100);
  SetDefaultTextSpecs(u"*.*");

  // TextSettings
  TTextsett_rec32& text = b.TextSettings;
  text.MaxTexts = kMaxInt32;
  PutText(QS_FIELD(b, TextSettings.standard_markers) + 1 * sizeof(TStandardTextMarkerRec), 100,
          ExpandWildcardMarkers(u"auto"));
  const uint32_t lcid = qs::rt::SystemDefaultLCID();
  text.lang.lcid = static_cast<int32_t>(lcid);
  text.lang.font_size = 10;
  PutText(QS_FIELD(b, TextSettings.lang.font_name), 101, u"Segoe UI");
  text.lang.preference = 1;
  text.lang.win_codepage = static_cast<uint16_t>(qs::rt::AnsiCodePageForLCID(lcid));
  text.lang.dos_codepage = 477;
  PutText(QS_FIELD(b, TextSettings.lang.language_name), 51, qs::rt::EnglishLanguageName(lcid));
  text.ignore_tags.start_symbol[0] = u'<';
  text.ignore_tags.end_symbol[0] = u'>';
  text.ClearingDefaultMarkup = 1;
  SetTagVisibility(1);
  SetTagTreatment(1);

  // CollocateScriptSettings: maximum and minimum pairs.
  b.CollocateScriptSettings.max_word_length = kMaxInt32;
  b.CollocateScriptSettings.min_word_length = 1;
  b.CollocateScriptSettings.max_word_freq = kMaxInt32;
  b.CollocateScriptSettings.min_word_freq = 10;
  b.CollocateScriptSettings.max_texts = kMaxInt32;
  b.CollocateScriptSettings.min_texts = 1;
  b.CollocateScriptSettings.max_collocate_total = kMaxInt32;
  b.CollocateScriptSettings.min_collocate_total = 1;
  b.CollocateScriptSettings.max_collocates = kMaxInt32;
  b.CollocateScriptSettings.min_collocates = 5;

  // ConcSaveRec
  TConcSettingsRec32& conc = b.ConcSaveRec;
  conc.AvoidHitsWithin = -1;
  conc.ClusterNMIn = 3;
  conc.ClusterNMax = 3;
  conc.ClusterSettingsToLeft = 5;
  conc.ClusterSettingsToRight = 5;
  conc.ClusterSettingsMinFreq = 5;
  conc.CharactersToSaveOnDisk = 1000;
  conc.CollocHorizons[0] = 5;
  conc.CollocHorizons[1] = 5;
  conc.ContextHorizons[0] = 5;
  conc.ContextHorizons[1] = 5;
  conc.WithCollocates = 1;
  conc.CollocatesStopAt = 2;
  conc.CollocMinLength = 3;
  conc.CollocMinFreq = 5;
  conc.EntriesWantedPerSW = kMaxInt32 - 1;
  conc.sort_keys[0] = 4;
  conc.sort_keys[1] = 6;
  conc.sort_keys[2] = 6;
  conc.tag_display_distance = 200;
  conc.ColouringOptions = 3;

  // KeywordsSettings
  QS_keywords_settings_type32& kw = b.KeywordsSettings;
  kw.min_key_cluster_freq = 2;
  kw.min_link_type_freq = 1;
  kw.min_link_distance = 0;
  kw.max_link_distance = 5;
  kw.max_compute_link_freq = 2000;
  kw.min_link_strength = 3;
  kw.min_text_percent = 5.0f;
  kw.max_p = 0.1f;
  kw.min_freq = 3;
  kw.min_bic = 2.5f;
  kw.min_log_ratio = 1.5f;
  kw.MaxWanted = 1000;
  kw.full_lemma_processing = 1;

  SetAutoSaveMinutes(10);
  SetCutLowCase(0);

  b.CallingTool = qs::rt::kControllerTool;

  // StartupOptions: remember screen position and show status bar.
  b.StartupOptions = TStartupOptionsRec{1, 0, 0, 0, 1};

  b.ConcgramMutualChecks.value16 = 3.0f;
  b.UnexportedValue46720 = 38;

  // CharGramSettings
  TCharGramSettingsRec& cg = b.CharGramSettings;
  cg.option0 = 1;
  cg.option1 = 1;
  cg.option2 = 1;
  cg.value52 = 2;
  cg.value4 = 3;
  cg.value8 = 20;
  cg.value12 = 3;
  cg.value16 = 3;
  cg.value20 = 1;
  cg.value24 = kMaxInt32;
  cg.value28 = 2;
  cg.value32 = kMaxInt32;
  cg.option36 = 1;

  // MovingWindowSettings
  b.MovingWindowSettings.value0 = 1000;
  b.MovingWindowSettings.value4 = 100;
  b.MovingWindowSettings.value12 = 2;
  b.MovingWindowSettings.value16 = 10;

  // WordlistIndexSettings
  TWordlist_index_settings_rec& wi = b.WordlistIndexSettings;
  wi.index_min_freq = 5;
  wi.cluster_settings.min_freq = 3;
  wi.cluster_settings.min_size = 3;
  wi.cluster_settings.max_size = 4;
  wi.cluster_settings.min_texts = 1;
  wi.cluster_settings.no_phrase_frames = 1;
  wi.cluster_settings.max_working_percentage = 50.0f;
  wi.relation_settings.stop_at = 2;
  wi.relation_settings.span = 5;
  wi.relation_settings.min_texts = 1;
  wi.relation_settings.min_joint_freq = 5;
  wi.relation_settings.min_word2_freq = 5;
  for (int i = 0; i < 11; ++i) wi.relation_settings.min_statistic[i] = -999.0f;
  wi.relation_settings.min_statistic[1] = 3.0f;
  wi.relation_settings.min_statistic[2] = 3.0f;
  wi.relation_settings.min_statistic[4] = 3.0f;
  wi.relation_settings.min_statistic[3] = 1.0f;
  wi.relation_settings.min_statistic[5] = 2.0f;
  wi.relation_settings.max_working_percentage = 0.5f;

  PutText(QS_FIELD(b, SplitterEOTMarker), layout::kMarkerUnits, u"[FF]");
  std::memset(QS_FIELD(b, DefaultColumnVisible), 1, sizeof b.DefaultColumnVisible);
  b.CurrentList = 25;
  for (TMatchListSettingsRec& m : b.MatchListSettings) m.match_basis = 0;
  b.WordlistIndexHighFreqNum = 500;
  b.RandomRange = 3;
  b.Randomising = 0;

  // MediaMarkers
  b.MediaMarkers.value1288 = 1.5f;
  b.MediaMarkers.option0 = 1;
  const std::u16string_view extensions[4] = {u".mp4", u".mp3", u".wav", u".avi"};
  for (int i = 0; i < 4; ++i)
    PutText(QS_FIELD(b, MediaMarkers.extensions) + i * 11 * sizeof(char16_t), 11, extensions[i]);
  b.MediaMarkers.value1108 = 10;

  SetViewerAlignMode(1);
  SetShowViewerUnusualLinesToolbar(1);
  SetUpdateCheckFrequency(1);

  // Step 8: the default menu shortcuts, then the current ones from them.
  constexpr auto kCodes = DefaultShortcutCodes();
  std::memcpy(QS_FIELD(b, MenuDefaultShortcuts), kCodes.data(), sizeof b.MenuDefaultShortcuts);
  SetMenuCurrentShortcutsToDefaultValues();

  // Step 9: popup menu tags in use.
  for (int32_t tag : {103, 22, 29, 5}) SetPopupMenuTagInUse(tag, 1);

  // Step 10: the concgram record.
  b.ConcgramSettings.option0 = 1;
  b.ConcgramSettings.option1 = 1;
  b.ConcgramSettings.value8 = 9;
}

}  // namespace

void WriteDefaultColours(TSettingsBlockRec& b) {
  std::memcpy(QS_FIELD(b, PercentColourRanges), kDefaultPercentColours.data(), sizeof b.PercentColourRanges);
  b.ShouldColourPercentages = 1;
  for (int style = 0; style < kColourStyles; ++style) {
    for (int row = 0; row < kColourRows; ++row) {
      b.WordHandling1Colour[style][row] = static_cast<TColour>(DefaultOneColour(style, row));
      const DefaultFourColourRec d = DefaultFourColour(style, row);
      TWordHandling4ColourRec& rec = b.WordHandling4ColourRec[style][row];
      rec.typeface1 = d.typeface;
      rec.typeface2 = d.typeface;
      for (int i = 0; i < 4; ++i) rec.colour[i] = static_cast<TColour>(d.colour[i]);
    }
  }
  std::memcpy(QS_FIELD(b, RulerPlotWordCloudFeatures), kDefaultPlotFeatures.data(),
              sizeof b.RulerPlotWordCloudFeatures);
}

void WriteDefaultFolders() {
  TSettingsBlockRec* b = Block();
  if (b == nullptr) return;
  const std::u16string root = DefaultRootFolder();  // throws without a documents folder

  StoreFolderName(root, QS_FIELD(*b, DefaultTextFolder));
  if (std::optional<std::u16string> temp = qs::rt::PrivateTempFolder()) {
    StoreFolderName(*temp, QS_FIELD(*b, TempZipFolder));
  } else {
    std::memcpy(QS_FIELD(*b, TempZipFolder), QS_FIELD(*b, DefaultTextFolder), sizeof b->TempZipFolder);
  }
  SetInstructionsFolder(GetText(QS_FIELD(*b, DefaultTextFolder), layout::kPathUnits).c_str());

  const std::u16string base = root + u'/';
  for (int tool = 0; tool < layout::kToolCount; ++tool) {
    PutText(QS_FIELD(*b, DefaultFolder) + tool * sizeof b->DefaultFolder[0], layout::kPathUnits,
            base + qs::rt::ToolName(static_cast<uint8_t>(tool)));
  }
  PutText(QS_FIELD(*b, DownloadMediaFolder), layout::kPathUnits, base + u"download");
  PutText(QS_FIELD(*b, DefaultTextFolder), layout::kPathUnits, base + u"text");
}

void WriteAllDefaults() {
  TSettingsBlockRec* b = Block();
  if (b == nullptr) return;
  // Step 1: every byte 0.
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  // Step 2.
  SetWordListDispersionDivisions(8);
  b->TagPreferences.first_option = 1;
  b->KeypressMode[1] = 1;
  std::memset(QS_FIELD(*b, CarryoutProcedureTagBoolean), 1, sizeof b->CarryoutProcedureTagBoolean);
  std::memset(QS_FIELD(*b, ClipboardSettings), 1, sizeof b->ClipboardSettings);
  // Step 3: the temporary folder, when there is one.
  if (std::optional<std::u16string> temp = qs::rt::PrivateTempFolder()) SetTempPathFolder(temp->c_str());
  // Step 4: the colours.
  ResetToDefaultColours(7);
  // Step 5.
  b->AskWhetherToSaveRunConcData = 0;
  b->AskWhetherToSaveModifiedData = 1;
  // Step 6: the folders. Without a documents folder (no home folder: cron,
  // containers) they stay empty and the failure is kept, but the rest of the
  // defaults is still written: a block that stopped here would name no
  // language and no run could use it.
  std::optional<std::u16string> no_folders;
  try {
    WriteDefaultFolders();
  } catch (const std::exception& e) {
    no_folders = FailureText(e);
  }
  // Steps 7-10.
  WriteRecordDefaults(*b);
  if (no_folders) throw std::runtime_error(qs::rt::PathToUtf8(*no_folders));
}

#undef QS_FIELD

}  // namespace qs::settings

using qs::settings::Block;

extern "C" {

SETSTORE7_API void SetAllDefaults(void) {
  if (Block() == nullptr) {
    qs::settings::ReportNoBlock("SetAllDefaults");
    return;
  }
  qs::settings::Guarded("SetAllDefaults", [] { qs::settings::WriteAllDefaults(); });
}

SETSTORE7_API void SetAllFoldersToDefault(void) {
  if (Block() == nullptr) {
    qs::settings::ReportNoBlock("SetAllFoldersToDefault");
    return;
  }
  qs::settings::Guarded("SetAllFoldersToDefault", [] { qs::settings::WriteDefaultFolders(); });
}

SETSTORE7_API uint8_t ResetToDefaultColours(uint8_t /*style*/) {
  TSettingsBlockRec* b = Block();
  if (b == nullptr) {
    qs::settings::ReportNoBlock("ResetToDefaultColours");
    return 0;
  }
  qs::settings::WriteDefaultColours(*b);
  return 1;
}

SETSTORE7_API int32_t GetWordHandling1ColourDEFAULT(uint8_t style, uint8_t row) {
  return static_cast<int32_t>(qs::settings::DefaultOneColour(style, row));
}

SETSTORE7_API void GetWordHandling4ColourRecAndTypefaceDEFAULT(uint8_t style, uint8_t row, void* buffer) {
  if (buffer == nullptr) return;
  qs::settings::TWordHandling4ColourRec rec{};  // a style above 12 gives zeros
  if (style < qs::settings::kColourStyles) {
    const qs::settings::DefaultFourColourRec d = qs::settings::DefaultFourColour(style, row);
    for (int i = 0; i < 4; ++i) rec.colour[i] = static_cast<qs::settings::TColour>(d.colour[i]);
    rec.typeface1 = d.typeface;
    rec.typeface2 = d.typeface;
  }
  // Only the colours and typeface bytes: the caller's last two bytes stay.
  std::memcpy(buffer, &rec, offsetof(qs::settings::TWordHandling4ColourRec, reserved18));
}

}  // extern "C"
