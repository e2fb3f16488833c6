// The keywords run: the reference corpus, the study files and archives, the
// batch zip and the plots step; see WholeKeywordsHolder.h.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/BaseStream.h"
#include "engine/Progress.h"
#include "engine/UserNotice.h"
#include "keywords/KWLinks.h"
#include "keywords/KWPlot.h"
#include "keywords/KeyWordsOfOneList.h"
#include "keywords/KWWorkbook.h"
#include "keywords/KeywordsTexts.h"
#include "keywords/StoredResultFileCheck.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "results/ResultFileHeader.h"
#include "results/ResultNotes.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace qs {

namespace {

// Runs a keywords computation: one reference word list is loaded, then study word lists, from
// plain files or from zip archives, are compared with it one after another. ComputeKWs drives the
// run and keeps its state in a local TKeywordsRunState, which LoadReferenceCorpus must fill before
// a study list is handled. ProcessStudyFile and ProcessedZipEntries read the lists in their own
// ways and meet in ComputedOneList, which packs a job for ComputeOneKeyWordList. That job carries
// the plots step as a callback. The counters in the run state limit the loops, feed the progress
// display and are copied to last_counters_ for the notes.
constexpr int32_t kMaxListsInARun = 100000;
constexpr uint8_t kWordlistsTool = 0;
constexpr size_t kMaxStudyNamesText = 222;
constexpr size_t kMaxPathText = 260;
constexpr int32_t kFoundPercentWarning = 50;
constexpr int32_t kStudyNamesListed = 200;

// An empty name counts as missing without asking the file system. The date is written only on
// success, so a caller must give its variable a starting value.
bool FileExists(const std::u16string& name, double* date = nullptr) {
  rt::FoundFile f;
  if (name.empty() || !rt::FileDetails(name, &f)) return false;
  if (date != nullptr) *date = f.date_time;
  return true;
}

template <size_t N>
void PutFixed(char16_t (&field)[N], const std::u16string& text, size_t max) {
  // The whole field is cleared before copying, so a shorter text leaves nothing of a longer one
  // behind it. Since at most N - 1 units are copied, the last unit stays zero and ends the text
  // even when it had to be cut.
  std::memset(field, 0, sizeof field);
  const size_t n = std::min({text.size(), max, N - 1});
  std::memcpy(field, text.data(), n * sizeof(char16_t));
}

std::u16string FilePart(const std::u16string& name) {
  // Both kinds of separator are accepted, so "C:\lists\a.lst" and "/lists/a.lst" both give
  // "a.lst". A name that ends in a separator gives an empty text.
  const size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

std::u16string BareName(const std::u16string& name) {
  std::u16string bare = FilePart(name);
  // Only the last extension is removed, so "a.b.lst" becomes "a.b". A dot in first place is no
  // extension here: ".lst" stays whole instead of becoming empty.
  const size_t dot = bare.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) bare.resize(dot);
  return bare;
}

// The study names as one text: the first name, then names 2 to 201 after ",".
std::u16string StudyFilesText(const std::vector<std::u16string>& fnames) {
  if (fnames.empty()) return {};
  std::u16string text = fnames[0];
  std::u16string rest;
  // Index 0 is already in the text, so the bound is inclusive: indexes 1 to 200 add up to 200
  // further names.
  for (size_t i = 1; i < fnames.size() && i <= static_cast<size_t>(kStudyNamesListed); ++i) {
    if (!rest.empty()) rest += u",";
    rest += fnames[i];
  }
  if (!rest.empty()) text += u"," + rest;
  return text;
}

std::u16string CountText(double n) { return IntToU16(static_cast<long long>(n)); }

}  // namespace

// Made and ended here, where the run's workbook type is complete.
TKeywordsRunState::TKeywordsRunState() = default;
TKeywordsRunState::~TKeywordsRunState() = default;

std::unique_ptr<T_WholeWordlistHolder> T_WholeKeywordsHolder::NewStudyHolder() {
  // A fresh holder for each study list keeps one list's words and settings out of the next. It
  // shares this holder's tag handlers and list switches but gets no callbacks.
  return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, Using_Stoplist,
                                                 Using_Lemmalist, TextTagHandler, TextTranslateTagHandler);
}

// ---- the reference corpus ----------------------------------------------------------------------

bool T_WholeKeywordsHolder::LoadReferenceCorpus(TKeywordsRunState& run, const std::vector<std::u16string>& fnames,
                                                const std::u16string& ref_corpus_name) {
  auto ref = std::make_unique<T_WholeWordlistHolder>(fOnGetCentreOfMainForm, nullptr, nullptr, lt_wordlist,
                                                     Using_Stoplist, Using_Lemmalist, TextTagHandler,
                                                     TextTranslateTagHandler);
  // Reset before reading, so that a failed load leaves 0 and not an earlier locale.
  run.counters.reference_locale = 0;
  LibraryProgress().ProgressLongMessage(ref_corpus_name);
  // The list type is looked at only after a successful read. A readable result file of another
  // type is refused just like an unreadable one.
  const bool read = ref->ReadWholeFromFile(ref_corpus_name, kWordlistsTool).first && ref->ListType() == lt_wordlist;
  if (!read) {
    // A run without error messages stores the reason as a failure text. Otherwise the user gets a
    // notice, chosen by asking whether the file is missing, then whether its header marks it as a
    // word-list file that could not be used, and last whether it is no word list at all.
    if (rt::RunWithoutErrorMessages()) {
      rt::Fail(kwtexts::FailedToRead(ref_corpus_name));
    } else if (!FileExists(ref_corpus_name)) {
      NoticeToUser(kwtexts::FailedToFind(ref_corpus_name));
    } else if (IsStoredResultFileForTool(ref_corpus_name, kWordlistsTool)) {
      NoticeToUser(kwtexts::FailedToRead(ref_corpus_name));
    } else {
      NoticeToUser(kwtexts::NotAValidFile(ref_corpus_name));
    }
    return false;
  }
  // From here this holder takes its text settings, Unicode state and LCID from the reference list,
  // so they are in place before the study lists are compared.
  SetTextSettings(ref->TextSettings());
  run.counters.reference_locale = static_cast<uint32_t>(ref->TextSettings().lang.lcid);
  TQSBaseHolder::SetUnicode(ref->Unicode());
  CheckReferenceListSortedAlphabetically(ref->WordList());
  fKWList->GetRunningWordsIntoSettings(ref.get(), kw_reference);
  SetLCID(ref->LCID());
  // The reference holder stays alive with its word list until the run ends:
  // the list's words and comparisons belong to it.
  run.reference_list = &ref->WordList();
  // Moving the unique_ptr hands over ownership without moving the holder itself, so the list
  // pointer taken just before stays valid.
  run.reference_holder = std::move(ref);
  // These names go into the settings record only after a successful load. PutFixed cuts them to
  // the field, so a long list of study names may end in the middle of a name.
  PutFixed(fKWList->KWSettings.study_file_names, StudyFilesText(fnames), kMaxStudyNamesText);
  PutFixed(fKWList->KWSettings.ReferenceCorpus, ref_corpus_name, kMaxPathText);
  return true;
}

// ---- one study list ------------------------------------------------------------------------------

bool T_WholeKeywordsHolder::ComputedOneList(TKeywordsRunState& run, const std::u16string& name,
                                            T_WholeWordlistHolder& study, double file_date, TBatchMode ABatchMode,
                                            TKWHandlingAmount Ahandle_amount, bool can_warn_about_consistency) {
  // Counted before the computation, so a list that was read but could not be compared still uses
  // up a number. The first list read gets file number 1.
  ++run.counters.study_files_read;
  // The language in the keywords settings follows the study list at hand and so can change from
  // list to list within a run.
  fKWList->KWSettings.lang = study.TextSettings_Language();
  TOneKeyWordListJob job;
  job.file_name = name;
  job.file_number = run.counters.study_files_read;
  job.kw_list = fKWList;
  job.run = &run;
  job.ref_corpus_and_KW_mismatch = &ref_corpus_and_KW_mismatch;
  // The plots step is passed as a callback because it belongs to this holder, while the moment to
  // call it lies within the computation of one list.
  job.plots_step = [this](TBatchMode m) { ComputePlotsAfterKeyWords(m); };
  job.can_warn_about_consistency = can_warn_about_consistency;
  job.handle_amount = Ahandle_amount;
  job.file_date = file_date;
  job.batch_mode = ABatchMode;
  job.study = &study;
  // Borrowed from the run state, whose reference_holder owns it. LoadReferenceCorpus must have
  // succeeded before this method is called.
  job.reference = run.reference_list;
  job.holder = this;
  if (!ComputeOneKeyWordList(job)) return false;
  // Reached only after a successful computation, so names_made and lists_made grow together, one
  // entry per list made.
  run.names_made.push_back(FilePart(std::u16string(fKWList->KWSettings.source_text_name)));
  ++run.counters.lists_made;
  return true;
}

void T_WholeKeywordsHolder::ProcessStudyFile(TKeywordsRunState& run, const std::u16string& name,
                                             TBatchMode ABatchMode, TKWHandlingAmount Ahandle_amount,
                                             bool can_warn_about_consistency) {
  // At least 1, because it is the divisor of the percentage below.
  const int32_t total = std::max(1, fTotalFilesToProcess);
  if (script_flag) HandleScriptProgress(run.counters.study_files_read, fTotalFilesToProcess);
  // The product is formed in 64 bits, as a large file count times 100 could overflow 32 bits. With
  // 3 lists read out of 8 the result is 300 / 8 = 37, the fraction being dropped.
  if (ABatchMode == 0)
    LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{run.counters.study_files_read} * 100 / total));
  rt::YieldNow();
  std::unique_ptr<T_WholeWordlistHolder> study = NewStudyHolder();
  LibraryProgress().ProgressLongMessage(name);
  double date = 0;
  // The tests run from left to right: the file must exist, then be read, and only then is its list
  // type asked. The first test also fetches the date that is passed on with the job.
  if (!FileExists(name, &date) || !study->ReadWholeFromFile(name, kWordlistsTool).first ||
      study->ListType() != lt_wordlist)
    return;  // not a readable word list: passed over
  // A failed read of an earlier study file leaves its text; this one was read.
  rt::ClearFailureMessage();
  if (!ComputedOneList(run, name, *study, date, ABatchMode, Ahandle_amount, can_warn_about_consistency)) return;
  // The notices below are for a single interactive run. A batch or silent run, or one that was
  // suspended, must not be held up by them.
  if (ABatchMode != 0 || rt::RunWithoutErrorMessages() || run.suspended) return;
  const settings::QS_keywords_settings_type32& set = fKWList->KWSettings;
  // Both conditions are needed: rows were left out, and full lemma processing was off. The
  // progress display is hidden first so that it does not stand in front of the notice.
  if (set.joined_row_skipped != 0 && set.full_lemma_processing == 0) {
    LibraryProgress().Hide();
    NoticeToUser(kwtexts::NotFullLemmaProcessing());
  }
  // A low share of study words found in the reference hints at an unsuitable corpus. At 49 percent
  // the notice appears, at 50 it does not.
  if (set.HandleAmount == kw_handle_study_only && set.first_pass_found_percent < kFoundPercentWarning) {
    LibraryProgress().Hide();
    NoticeToUser(kwtexts::FoundLessThanNPercent(set.first_pass_found_percent));
  }
}

bool T_WholeKeywordsHolder::ProcessedZipEntries(TKeywordsRunState& run, const std::u16string& archive,
                                                TBatchMode ABatchMode, TKWHandlingAmount Ahandle_amount,
                                                bool can_warn_about_consistency) {
  rt::ZipArchive zip;
  // An archive that opens but has no entries is refused like one that does not open.
  bool good = zip.Open(archive, rt::ZipArchive::Mode::kRead) && zip.EntryCount() > 0;
  if (!good) {
    rt::Fail(archive + u": no word list could be read from the archive");
    return false;
  }
  if (ABatchMode >= 1) {
    TBatchProceduresRec& b = BatchProcedures();
    if (b.OnBatchFileNameAndMaxN) b.OnBatchFileNameAndMaxN(b.ZipShortFilename, u"creating", fTotalFilesToProcess);
  }
  rt::YieldNow();
  const int32_t total = std::max(1, fTotalFilesToProcess);
  const int64_t n = zip.EntryCount();
  for (int64_t i = 0; i < n; ++i) {
    // Reaching the limit, a suspension or a stop ends the loop with good still true, so none of
    // them is reported as an archive failure.
    if (run.counters.lists_made >= kMaxListsInARun || !good || run.suspended || rt::StopState() != 0) break;
    LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{run.counters.study_files_read} * 100 / total));
    rt::YieldNow();
    rt::ZipEntryDetails details;
    if (!zip.EntryDetails(i, &details)) {
      good = false;
      break;
    }
    LibraryProgress().ProgressLongMessage(details.name);
    // Folders and empty entries are skipped without spoiling the archive, unlike an entry with
    // content that is not a word list.
    if (details.is_folder || details.size == 0) continue;  // nothing to read
    std::string bytes;
    if (!zip.ExtractToMemory(i, &bytes)) {
      good = false;
      break;
    }
    if (bytes.empty()) continue;
    TQSMemoryStream stream(bytes.data(), bytes.size());
    std::string().swap(bytes);
    TCheckSignature check;
    // Only an entry whose header is a word-list result file is read.
    if (!ReadCheckSignature(stream, check) || !CheckIsOfTool(check, kWordlistsTool)) {
      // One foreign entry ends the whole archive, whereas an unreadable plain study file is merely
      // passed over. Lists already made from earlier entries stay counted.
      good = false;
      break;
    }
    std::unique_ptr<T_WholeWordlistHolder> study = NewStudyHolder();
    // The header was already taken from the stream for the check above, so it is handed to the
    // holder before the remainder is read.
    study->SetCheck(check);
    bool read = false;
    // An exception from reading is turned into a failure text and a false result, so it leaves
    // through the same path as a refused list.
    try {
      read = study->ReadWholeFromStream(stream) && study->ListType() == lt_wordlist;
    } catch (const std::exception&) {
      rt::FailUnlessSaid(u"could not read a word list of the archive: " + rt::CaughtExceptionText());
      read = false;
    }
    if (!read) {
      good = false;
      break;
    }
    rt::ClearFailureMessage();
    // The result is ignored on purpose of the flow: a list that was read but not computed does not
    // make the archive unreadable, and the loop goes on. The entry's Unix time is converted
    // because the job expects a date-time value.
    ComputedOneList(run, details.name, *study, rt::UnixTimeToDateTime(details.modified), ABatchMode, Ahandle_amount,
                    can_warn_about_consistency);
  }
  if (!good)
    rt::FailUnlessSaid(archive + u": an entry is not a readable word list");
  return good;
}

// ---- the run ---------------------------------------------------------------------------------------

TQSComputeResultRec T_WholeKeywordsHolder::ComputeKWs(const std::vector<std::u16string>& fnames,
                                                      const std::u16string& ref_corpus_name,
                                                      const std::u16string& batch_filename, TBatchMode ABatchMode,
                                                      TKWHandlingAmount Ahandle_amount, TTextoriumList AListType,
                                                      bool can_warn_about_consistency) {
  (void)batch_filename;
  TQSComputeResultRec result;
  TKeywordsRunState run;
  // 1.
  rt::ClearFailureMessage();
  // ComputePlotsAfterKeyWords measures its times from this moment, so it must be set before a list
  // is computed.
  run_start_ms_ = KeywordsClockMs();
  // A stop left over from an earlier run would otherwise end this one before its first study list.
  rt::SetStopState(0);
  rt::SetBatchMode(ABatchMode != 0);
  BatchProcedures().mode = ABatchMode;
  if (fKWList == nullptr) return result;
  // 2-3.
  fTotalFilesToProcess = static_cast<int32_t>(fnames.size());
  // The total is set to the number of names before this check, and the progress percentages later
  // divide by that field.
  CheckAllFnamesForZippedEntries(fnames);
  // The settings start afresh from the shared ones, on a zeroed record, so names and results of an
  // earlier run do not carry over. LoadReferenceCorpus then fills in the corpus and study names.
  fKWList->KWSettings = [] {
    settings::QS_keywords_settings_type32 k{};
    GetKeywordsSettings(&k);
    return k;
  }();
  // 4.
  if (fTotalFilesToProcess <= 0 || fnames.empty() || !FileExists(fnames[0]) || !FileExists(ref_corpus_name)) {
    // Only the first study name is tested up front. Later names that do not exist are passed over
    // when their turn comes.
    result.insufficient_texts = true;
    std::u16string text = u"keywords need an existing study word list and an existing reference corpus";
    // The first list that is refused, and why (missing, a FIFO, a folder...).
    for (const std::u16string* name : {fnames.empty() ? nullptr : &fnames[0], &ref_corpus_name}) {
      // Names that exist are skipped, so the study list is explained before the reference corpus,
      // and the break below limits the text to one reason.
      if (name == nullptr || FileExists(*name)) continue;
      std::u16string why;
      int64_t size = 0;
      // The file is opened only to learn why it is refused. Should the opening succeed after all,
      // the descriptor is closed at once and no reason is added.
      const int fd = rt::OpenInputFile(rt::PathToUtf8(*name), &size, &why);
      if (fd >= 0) ::close(fd);
      else text += u": " + why;
      break;
    }
    rt::Fail(text);
    return result;
  }
  // 5-6.
  result.OK = true;
  ref_corpus_and_KW_mismatch = 0;
  GlobalBusyDontShowData() = true;
  // The destructor clears the busy flag on each way out of the function, early returns and
  // exceptions included.
  struct BusyOff {
    ~BusyOff() { GlobalBusyDontShowData() = false; }
  } busy_off;
  result.OK = LoadReferenceCorpus(run, fnames, ref_corpus_name);
  // A stop state above 1 ends the run here as suspended. A state of 1 gets past this test, but the
  // study loop stops at any state other than 0.
  if (!result.OK || rt::StopState() > 1) {
    if (rt::StopState() > 1) result.suspended = true;
    result.OK = false;
    // The run state is local and ends with this call, so the counters are copied out for
    // AddTextSettingsNotes.
    last_counters_ = run.counters;
    return result;
  }
  // 7. The batch workbook's word tree.
  run.workbook = std::make_unique<TKWWorkbookRun>(this);
  // 8. Headings of the lists.
  fKWList->SetGridHeadings(fKWList->CopyOfBaseHeadings());
  SetDefaultColumnsVisible(fKWList->GridHeadings(), ListType());
  if (fPlots) fPlots->SetGridHeadings(fPlots->CopyOfBaseHeadings());
  if (fKWLinks) fKWLinks->SetGridHeadings(fKWLinks->CopyOfBaseHeadings());
  if (fClusterList) fClusterList->SetGridHeadings(fClusterList->CopyOfBaseHeadings());
  // The statistics of an earlier run are dropped while their headings stay.
  if (TQSStatsList* st = fKWList->KWStats()) st->ClearButNotGridHeadings();

  // 9. The study names.
  for (const std::u16string& name : fnames) {
    // Tested before each name, so a failed archive, which sets result.OK to false, also ends the
    // handling of the names after it.
    if (!result.OK || rt::StopState() != 0 || run.suspended || run.counters.lists_made >= kMaxListsInARun) break;
    if (rt::IsZipArchive(name)) {
      if (!ProcessedZipEntries(run, name, ABatchMode, Ahandle_amount, can_warn_about_consistency)) {
        result.zip_failure = true;
        result.OK = false;
      }
      // From mode 2 on, each archive gets its own result zip, named after it: "texts/may.zip"
      // gives "may". In mode 1 a single zip is made after the loop instead.
      if (result.OK && ABatchMode >= 2 && AListType == lt_keywords && BatchProcedures().Zip_Too)
        result.OK = BatchZipFromTempDir(u".kws", BareName(name), run.counters.lists_made);
      continue;
    }
    ProcessStudyFile(run, name, ABatchMode, Ahandle_amount, can_warn_about_consistency);
  }

  // 10.
  if (ABatchMode == 0)
    StartStandardNotes(0, lt_keywords, kwtexts::kKeyWordList, kwtexts::BasedOnNTexts(CountText(run.based_on_texts)));
  // 11.
  result.suspended = run.suspended;
  // Not one study list computed: nothing to show, and the caller is told.
  if (result.OK && run.counters.lists_made == 0) {
    // A run stopped before its first list also comes here, so this result does not by itself mean
    // that the files were unreadable.
    result.OK = false;
    rt::FailUnlessSaid(kwtexts::NoStudyListComputed());
  }
  // 12.
  if (AListType == lt_keywords && rt::StopState() <= 1 && ABatchMode == 1 && BatchProcedures().Zip_Too &&
      result.OK && !run.suspended)
    result.OK = BatchZipFromTempDir(u".kws", BatchProcedures().ZipShortFilename,
                                    static_cast<int32_t>(run.names_made.size()));
  // 13. The batch workbook, when one is open.
  if (result.OK && !run.suspended && ABatchMode >= 1 && ExcelBook() && run.workbook)
    FinishKeywordsWorkbook(*this, run.workbook->tree);
  last_counters_ = run.counters;
  return result;
}

// ---- the plots step --------------------------------------------------------------------------------

void T_WholeKeywordsHolder::ComputePlotsAfterKeyWords(TBatchMode ABatchMode) {
  // Cleared for each list, so after a batch the times are those of the last list that got this
  // far.
  GlobalProcessTimes().fill(0);
  GlobalProcessTimes()[lt_keywords] = KeywordsClockMs() - run_start_ms_;
  // With minimal processing the step ends before plots_computed is touched.
  if (GetFastMinimalProcessing(rt::CurrentTool()) != 0 || fKWList == nullptr) return;
  const std::u16string source(fKWList->KWSettings.source_text_name);
  fKWList->KWSettings.plots_computed = 0;
  // In mode 0 the source text must still exist for plots to be attempted. In a batch they are
  // attempted without this condition.
  if (FileExists(source) || ABatchMode != 0) {
    const bool plotted = ComputePlots();
    fKWList->KWSettings.plots_computed = plotted ? 1 : 0;
    // Counted from the start of the run, not of the plotting: key words done at 1200 ms and plots
    // at 1500 ms give 1500, not 300.
    if (plotted) GlobalProcessTimes()[lt_keyword_plot] = KeywordsClockMs() - run_start_ms_;
  }
}

}  // namespace qs
