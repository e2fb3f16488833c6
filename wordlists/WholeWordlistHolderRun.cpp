// The word-list holder's runs over texts: one list over all texts or one per
// text, folder or batch step (MakeWordlist), one text read into the tree
// (MadeOneFileWordlist), the end of a text, the completion of a list, and
// the one-list-per-text loop of the script API.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <system_error>

#include "engine/MathsRoutines.h"
#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "reader/SectionStarts.h"
#include "reader/TagHandler.h"
#include "results/BatchProcedures.h"
#include "results/BatchSaving.h"
#include "results/ResultNotes.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "wordlists/DetailedConsistency.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WholeWordlistHolderTexts.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistBufferProcessor.h"
#include "wordlists/WordlistIndexHandler.h"
#include "wordlists/WordlistTree.h"

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The last part of a folder name (split on both delimiters).
std::u16string LastFolderComponent(std::u16string folder) {
  while (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  const size_t slash = folder.find_last_of(u"/\\");
  return slash == std::u16string::npos ? folder : folder.substr(slash + 1);
}

// The byte divisions a list made of texts first.. of the chosen texts is
// measured over: that text's bytes alone, or with whole_folder those of the
// texts that follow it in its folder too. A list stands for its own texts,
// so its dispersion is over their divisions, not over all chosen texts.
std::vector<int64_t> DivisionsOfOwnTexts(const TSharedChosenFilesClass& texts, int32_t first, bool whole_folder) {
  int64_t bytes = 0;
  const int32_t n = texts.FileCount();
  for (int32_t i = first; i < n; ++i) {
    if (i > first && (!whole_folder || texts.File(i).folder_num != texts.File(first).folder_num)) break;
    bytes += std::max<int64_t>(texts.File(i).size, 0);
  }
  return ByteDivisions(bytes, GetWordListDispersionDivisions());
}

TOne_text_stats_rec ZeroOverall(int16_t basis) {
  TOne_text_stats_rec r;
  r.sttr_basis = basis;
  return r;
}

}  // namespace

bool T_WholeWordlistHolder::RequiringPrecomposed() const {
  return LanguageHasCombiningCharacters(static_cast<uint32_t>(TextSettings().lang.lcid)) ||
         TextSettings().require_precomposed != 0;
}

TWordlistTreeHost T_WholeWordlistHolder::TreeHost(TTextoriumList type_of_list) {
  TWordlistTreeHost host;
  host.holder = this;
  host.running_words = &WordlistCounts.running_words;
  host.wordlist_settings = &WordlistSettings;
  host.word_list = fWLWords.get();
  if (type_of_list == lt_wordlist_index) host.index = fIndexHandler.get();
  return host;
}

// ---- one text ----------------------------------------------------------------------------

bool T_WholeWordlistHolder::MadeOneFileWordlist(int32_t c, int32_t out_of, int32_t overall_rws,
                                                const TChosenFileDetailsFullRec& d, TTextoriumList type_of_list,
                                                TWordlistTree& TheTree, bool starting_a_folder,
                                                bool ARequiringPrecomposedCharacters, double aJulianDate,
                                                int32_t& wdcount, int32_t& convertedtoUnicode,
                                                TFileContentsSet& fset, TFileWantedType& fwanted) {
  // The steps that change the tree run in text order with its counting:
  // at once on one thread, or behind the reading of later texts when the
  // counting runs behind it (TWordlistTree::QueueStep).
  const bool behind = TheTree.CountsBehindTexts();
  const std::u16string name = d.folder.empty() ? d.short_name : d.folder + u"/" + d.short_name;
  TWordlistIndexHandler* index = type_of_list == lt_wordlist_index ? fIndexHandler.get() : nullptr;
  const uint8_t mode = batch_mode_;
  auto remembered = std::make_shared<std::array<int32_t, 5>>();
  TheTree.SetQueuedText(c + 1);
  TheTree.QueueStep([this, &TheTree, c, index, mode, type_of_list, starting_a_folder, remembered, name] {
    counting_text_ = name;
    TheTree.TakeStopSeen();
    // Start of text.
    TheTree.StartText(c + 1);
    if (index) index->SetRunningWordsAtFileStart(WordlistCounts.running_words);
    if (type_of_list == lt_wordlist &&
        (mode == wl_batch_per_text || mode == wl_batch_per_text_zipped ||
         (mode == wl_batch_per_folder && starting_a_folder))) {
      TheTree.fOverall_Stats = ZeroOverall(TypeTokenBasis(WordlistSettings));
      WordlistCounts = TWordlist_counts_rec{};
    }
    for (int k = 0; k <= kUnitSection; ++k)
      (*remembered)[static_cast<size_t>(k)] =
          k == 0 ? TheTree.fOverall_Stats.running_words_used.count : UnitStats(TheTree.fOverall_Stats, k).count;
  });
  if (type_of_list == lt_wordlist &&
      (mode == wl_batch_per_text || mode == wl_batch_per_text_zipped ||
       (mode == wl_batch_per_folder && starting_a_folder))) {
    if ((mode == wl_batch_per_text_zipped || mode == wl_batch_per_folder) && starting_a_folder) {
      if (mode == wl_batch_per_folder) fStats->ClearFolders();
      batch_zip_names_.clear();
      batch_archive_name_ = LastFolderComponent(d.folder) + u".zip";
    }
  }
  if (type_of_list == lt_wordlist && (mode == wl_batch_per_text_zipped || mode == wl_batch_per_folder))
    batch_zip_names_.push_back(d.short_name);

  // What the end of the text gives back: into the caller's variables on one
  // thread (the end step runs before this function returns), or to
  // on_text_counted_ behind the reading.
  bool ok = false;
  bool end_queued = false;
  std::function<void(bool, int32_t, TFileContentsSet, TFileWantedType, const std::u16string&)> deliver;
  if (behind) {
    deliver = [this, c](bool read, int32_t words, TFileContentsSet contents, TFileWantedType wanted,
                        const std::u16string& text_name) {
      if (on_text_counted_) on_text_counted_(c, read, words, contents, wanted, text_name);
    };
  } else {
    deliver = [this, &ok, &wdcount, &fset, &fwanted](bool read, int32_t words, TFileContentsSet contents,
                                                     TFileWantedType wanted, const std::u16string& text_name) {
      ok = read;
      if (!read) {
        refused_text_ = text_name;
        return;
      }
      wdcount = words;
      fset = contents;
      fwanted = wanted;
    };
  }
  try {
    TWordlistBufferProcessor reader(this, c == 0, ARequiringPrecomposedCharacters, type_of_list, d, &TheTree,
                                    TextTagHandler, [&TheTree](bool u) { TheTree.ChangeUnicodeSettingTo(u); },
                                    overall_file_bytes_done);
    // Source texts are never rewritten: an 8-bit text is converted in
    // memory only, so nobody is asked to convert it on disk.
    reader.PleaseConvertTheFileToUnicode = false;
    const bool read = reader.SetupTheBuffer() && reader.ReadAndProcess(c + 1);
    const TFileHandledRec info = reader.FileHandledInfo;
    const std::u16string full = reader.FullFilename();
    // The text as a refusal names it: with why it was not read.
    const std::u16string refused_as =
        read || reader.NotReadWhy().empty() ? full : full + u" (" + reader.NotReadWhy() + u")";
    // The text's bytes count before the next text is read (its byte
    // divisions start after them).
    if (read && behind) {
      overall_file_bytes_done += std::max(int64_t{info.FileSize}, int64_t{0});
      TheTree.SetTextRead(c + 1);
    }
    TFileContentsSet contents = fc_ANSI;
    if (d.zip_entry > 0) {
      contents |= fc_InArchive;
    } else {
      const bool wide = TextTagHandler ? TextTagHandler->Use_Unicode() : reader.ChunkIsUnicode();
      if (wide && !info.ConvertedFromUTF8) contents |= fc_UTF16;
    }
    if (info.HasUTF8Signature) contents |= fc_UTF8;
    TSectionStartsList* starts = index ? reader.BufferDetails.SectionStarts : nullptr;
    end_queued = true;
    TheTree.QueueStep([this, &TheTree, c, d, read, behind, info, full, refused_as, contents, aJulianDate, remembered,
                       index, starts, deliver] {
      // Behind the reading, a stop may have left the text's chunks uncounted.
      const bool counted = !TheTree.TakeStopSeen() || !behind;
      if (!read || !counted) {
        // A text that a stop cut short behind the reading is not one that
        // could not be read.
        if (!behind || rt::StopState() < 2) {
          AddDudFile(dud_source_Files, full);
          rt::AddToLogFile(QSFormat(wltexts::kCouldNotRead, {refused_as}));
          if (fOnDudFile) fOnDudFile(d);
        }
        deliver(false, 0, 0, fw_unknown, refused_as);
        return;
      }
      int32_t words = 0;
      if (!behind) overall_file_bytes_done += std::max(int64_t{info.FileSize}, int64_t{0});
      EndOfText(c, TheTree, info.FileSize, aJulianDate, *remembered, words);
      bool done = true;
      if (index) {
        TSectionStartsList none;
        done = index->UpdatedMarkupSections(starts ? *starts : none, c + 1) && index->MakeLastEntryEOT();
      }
      deliver(done, words, contents, info.NotWanted ? fw_not_found : fw_found, full);
    }, true);
  } catch (const std::exception&) {
    ok = false;
    error_filename = name;
    if (!TheTree.WorkerFailure().empty()) {
      // Counting on another thread failed: the run ends without a list.
      run_failed_ = true;
      if (!counting_text_.empty()) error_filename = counting_text_;
      failure_reason_ = QSFormat(wltexts::kCountingFailed, {error_filename, rt::Utf8ToUtf16(TheTree.WorkerFailure())});
    } else {
      // The refused text is named with the cause, as a text not read is.
      error_filename += u" (" + rt::CaughtExceptionText() + u")";
      if (behind && !end_queued) TheTree.QueueStep([deliver, name] { deliver(false, 0, 0, fw_unknown, name); });
    }
  }
  return behind ? !run_failed_ : ok;
}

void T_WholeWordlistHolder::EndOfText(int32_t c, TWordlistTree& tree, int64_t text_bytes, double aJulianDate,
                                      const std::array<int32_t, 5>& remembered, int32_t& wdcount) {
  TOne_text_stats_rec& text = tree.ftemp_stats;
  TOne_text_stats_rec& overall = tree.fOverall_Stats;
  const auto& counts = tree.Clearables.wd_contagems;
  text.text_size = static_cast<uint32_t>(std::clamp<int64_t>(text_bytes, 0, UINT32_MAX));
  text.running_words_used.count = counts[0];
  for (int len = 0; len < kWordLengthSlots; ++len) overall.word_lengths[len] += text.word_lengths[len];
  rt::MaybeYield();

  if (tree.WLH.index != nullptr && fIndexHandler) {
    text.types = fIndexHandler->ThisFilesIndexEntries();
    overall.types = fIndexHandler->OverallIndexTypes();
  } else {
    text.types = tree.Clearables.this_files_entries;
    overall.types = tree.TypeCount();
  }

  // Open units are closed (not headings).
  for (int k = kUnitSentence; k <= kUnitSection; ++k)
    UnitStats(overall, k).count = remembered[static_cast<size_t>(k)] + UnitStats(text, k).count;
  tree.CloseOpenUnits();
  FinishStandardDeviations(text);

  text.numbers_removed = tree.Clearables.numbers_removed_count;
  overall.numbers_removed += text.numbers_removed;
  wdcount = text.tokens;
  text.textual_date = aJulianDate;
  overall.textual_date = aJulianDate;
  const bool per_text = batch_mode_ == wl_batch_per_text || batch_mode_ == wl_batch_per_text_zipped;
  fStats->Add(std::make_unique<TStatsEntry>(text, fStats.get(), per_text));
  const std::u16string overall_name = fStats->Overall_stats.filename;
  static_cast<TOne_text_stats_data&>(fStats->Overall_stats) = overall;
  fStats->Overall_stats.filename = overall_name.empty() ? std::u16string(kQSOverall) : overall_name;
  LibraryProgress().RunningWords(WordlistCounts.running_words);
  rt::MaybeYield();
  rt::PostMessage(rt::OwnWindow(), kMsgWordlistTextDone, static_cast<uint32_t>(c), overall.types);
}

// ---- completion ----------------------------------------------------------------------------

void T_WholeWordlistHolder::CompleteWordlist(TWordlistTree& tree, TTextoriumList type_of_list) {
  if (rt::StopState() >= 3) return;
  if (batch_mode_ == wl_batch_none) LibraryProgress().OverallPercent(100);
  TOne_text_stats_rec& overall = fStats->Overall_stats;
  static_cast<TOne_text_stats_data&>(overall) = tree.fOverall_Stats;
  if (overall.filename.empty()) overall.filename = kQSOverall;
  FinishStandardDeviations(overall);
  fStats->ComputeTotalWordStats();
  if (type_of_list == lt_wordlist_index) {
    GlobalProcessTimes()[lt_wordlist_index] = MsSince(run_start_);
    fStats->SetOverallEntries(fIndexHandler ? fIndexHandler->OverallIndexTypes() : 0);
    return;
  }

  tree.WalkIntoRows();
  GlobalProcessTimes()[lt_wordlist] = MsSince(run_start_);
  const int32_t rows = fWLWords->Count();
  fStats->SetOverallEntries(rows);
  WordlistCounts.types = rows;
  WordlistCounts.types2 = rows;
  fWLWords->SetSortSettingsToDefault(true);
  fWLWords->DoASort(1, 0, rows - 1);
  GlobalProcessTimes()[42] = MsSince(run_start_);
  if (Using_Lemmalist) fWLWords->CheckLemmas(false);
  if (Using_Stoplist) fWLWords->CheckStops();
  fStats->SetStopListInfo(fWLWords->stoplist_types, fWLWords->stoplist_tokens, fWLWords->stoplist_wordlengths);
  fWLWords->StoredListInfo().SetHasAffixes(fWLWords->StoredListInfo().HasAffixes() || tree.has_affixes);
}

// ---- a run over the chosen texts -------------------------------------------------------------

bool T_WholeWordlistHolder::MakeWordlist(TSharedChosenFilesClass& DataToProcess, uint8_t ABatchMode,
                                         TTextoriumList type_of_list, int32_t& convertedtoUnicode) {
  rt::ClearFailureMessage();
  error_filename.clear();
  GlobalProcessTimes().fill(0);
  run_start_ = Clock::now();
  overall_file_bytes_done = 0;
  const std::vector<int64_t> divisions = DataToProcess.ComputedByteDivisions(GetWordListDispersionDivisions());
  TBatchProceduresRec& batch = BatchProcedures();
  batch.mode = ABatchMode;
  batch_mode_ = ABatchMode;
  LibraryProgress().ClearBarsOnly();
  dud_source_Files.clear();
  unprocessed_texts = 0;
  GlobalBusyDontShowData() = true;
  int64_t overall_running_words = 0;
  batch_zip_names_.clear();
  rt::SetStopState(0);
  SetTimesEndOfTextHeaderCut(0);
  convertedtoUnicode = 0;

  const int32_t n = DataToProcess.FileCount();
  // An index needs an open index handler ready to take words.
  bool ok = n > 0 && (type_of_list != lt_wordlist_index ||
                      (fIndexHandler && fIndexHandler->ReadyToStartComputing()));
  if (ok) {
    SetListType(type_of_list);
    LibraryProgress().ProgressShortMessage(ListTypeName(type_of_list));
    StartProcessUsingTextTagHandler();
    fStats->Overall_stats.sttr_basis = TypeTokenBasis(WordlistSettings);
    TWordlistTree tree(TreeHost(type_of_list), ZeroOverall(TypeTokenBasis(WordlistSettings)), divisions);
    SetTotalFilesToProcess(n);
    CheckAllFnamesForZippedEntries(DataToProcess);
    if (ABatchMode != wl_batch_none) {
      batch_archive_name_ = LastFolderComponent(batch.BatchRootFolder) + u".zip";
      if (batch.OnBatchFileNameAndMaxN) batch.OnBatchFileNameAndMaxN(batch_archive_name_, wltexts::kCreating, n);
    }
    const bool precomposed = RequiringPrecomposed();
    bool batch_ok = true;
    // Texts refused (not ended by a stop request), and the first of them.
    int32_t refused = 0;
    std::u16string first_refused;
    run_failed_ = false;
    failure_reason_.clear();
    counting_text_.clear();
    // What the run keeps of each text once it is counted.
    auto account = [&](int32_t i, bool read, int32_t wdcount, TFileContentsSet fset, TFileWantedType fwanted,
                       const std::u16string& refused_name) {
      if (read) {
        DataToProcess.SetFileWords(i, wdcount);
        DataToProcess.SetFileWanted(i, fwanted);
        DataToProcess.SetFileContents(i, fset);
      } else {
        ++unprocessed_texts;
        if (rt::StopState() < 2 && refused++ == 0) first_refused = refused_name;
      }
    };
    // One list over the texts: each text is counted behind the reading of
    // the next ones (with several threads), and kept once counted.
    tree.SetCountingBehindTexts(type_of_list == lt_wordlist && ABatchMode == wl_batch_none);
    const bool behind = tree.CountsBehindTexts();
    if (behind) on_text_counted_ = account;
    for (int32_t i = 0; i < n && rt::StopState() == 0 && !run_failed_; ++i) {
      if (script_flag) HandleScriptProgress(i, n);
      LibraryProgress().ThisPercent(0);
      LibraryProgress().OverallPercent(
          static_cast<int32_t>(int64_t{i} * 100 / std::max<int64_t>(1, TotalFilesToProcess())));
      if (i % 64 == 0) LibraryProgress().Memory();
      const TChosenFileDetailsFullRec d = DataToProcess.GetFullFileDetails(i);
      const bool starting = DataToProcess.starting_a_folder;
      const bool finishing = DataToProcess.finishing_a_folder;
      if (i == 0 && type_of_list == lt_wordlist) SuggestedFilename = DataToProcess.SuggestedFilename();
      int32_t wdcount = 0;
      TFileContentsSet fset = 0;
      TFileWantedType fwanted = fw_unknown;
      refused_text_.clear();
      // A list per text or folder measures its dispersion over its own
      // texts: its positions start again at 0 with it.
      if (type_of_list == lt_wordlist && (ABatchMode == wl_batch_per_text || ABatchMode == wl_batch_per_text_zipped ||
                                          (ABatchMode == wl_batch_per_folder && starting))) {
        tree.byte_divisions = DivisionsOfOwnTexts(DataToProcess, i, ABatchMode == wl_batch_per_folder);
        overall_file_bytes_done = 0;
      }
      const bool read = MadeOneFileWordlist(i, n, static_cast<int32_t>(std::min<int64_t>(overall_running_words, INT32_MAX)),
                                            d, type_of_list, tree, starting, precomposed, DataToProcess.FileJulianDate(i),
                                            wdcount, convertedtoUnicode, fset, fwanted);
      if (run_failed_) break;
      if (behind) continue;
      account(i, read, wdcount, fset, fwanted,
              !error_filename.empty()       ? error_filename
              : !refused_text_.empty()      ? refused_text_
              : !dud_source_Files.empty()   ? dud_source_Files.front()
              : d.folder.empty()            ? d.short_name
                                            : d.folder + u"/" + d.short_name);
      const bool step = type_of_list == lt_wordlist &&
                        (ABatchMode == wl_batch_per_text || ABatchMode == wl_batch_per_text_zipped ||
                         (ABatchMode == wl_batch_per_folder && finishing));
      if (step) {
        batch_ok = SaveBatchStep(d, i + 1, n, ABatchMode, finishing, overall_running_words, tree) && batch_ok;
      } else {
        overall_running_words = WordlistCounts.running_words;
      }
    }
    if (behind) {
      // The texts read but not yet counted.
      if (!run_failed_) {
        try {
          tree.StartSortKeysAhead();
          tree.CountQueuedChunks();
        } catch (const std::exception& e) {
          run_failed_ = true;
          error_filename = counting_text_;
          const std::string why = tree.WorkerFailure().empty() ? std::string(e.what()) : tree.WorkerFailure();
          failure_reason_ = QSFormat(wltexts::kCountingFailed, {error_filename, rt::Utf8ToUtf16(why)});
        }
      }
      tree.SetCountingBehindTexts(false);
      tree.DropQueuedChunks();  // after a failure: nothing more is counted
      on_text_counted_ = nullptr;
      overall_running_words = WordlistCounts.running_words;
    }
    if (run_failed_) {
      // Nothing of a failed run is kept (the texts counted before the
      // failure included).
      ok = false;
      fStats->ClearButNotGridHeadings();
    } else if (type_of_list != lt_wordlist || ABatchMode != wl_batch_per_text) {
      CompleteWordlist(tree, type_of_list);
      AddATimingNote(type_of_list);
      AddATimingNote(42);
    } else if (batch.Zip_Too) {
      BatchZipFromTempDir(u".lst", batch_archive_name_, static_cast<int32_t>(batch_zip_names_.size()));
    }
    fWLWords->StoredListInfo().SetHasAffixes(fWLWords->StoredListInfo().HasAffixes() || tree.has_affixes);
    if (ABatchMode != wl_batch_none) ok = batch_ok && !run_failed_;
    if (refused == n && !run_failed_) {
      // Not one text could be read: no list was made.
      ok = false;
      error_filename = first_refused;
      failure_reason_ = QSFormat(wltexts::kNoTextRead, {QSNum(n), first_refused});
    }
  }
  GlobalBusyDontShowData() = false;
  batch_zip_names_.clear();
  LogFirstWords();
  if (!ok) {
    LibraryProgress().ShowError(QSFormat(wltexts::kProblemMakingX, {ListTypeName(type_of_list), error_filename}));
    // The failure text says why, where the run knows it.
    if (!failure_reason_.empty()) rt::Fail(failure_reason_);
  } else if (type_of_list == lt_wordlist) {
    LibraryProgress().ProgressShortMessage(wltexts::kDone);
    if (ABatchMode == wl_batch_none)
      StartStandardNotes(0, lt_wordlist, u"", QSFormat(wltexts::kBasedOnNmanyFiles, {QSNum(n - unprocessed_texts)}));
  }
  return ok;
}

bool T_WholeWordlistHolder::SaveBatchStep(const TChosenFileDetailsFullRec& d, int32_t batch_number, int32_t n_texts,
                                          uint8_t mode, bool finishing_folder, int64_t& overall_running_words,
                                          TWordlistTree& tree) {
  CompleteWordlist(tree, lt_wordlist);
  overall_running_words += WordlistCounts.running_words;
  tree.Clear();
  tree.Seed_Tree();
  WordlistCounts.running_words = 0;
  StartStandardNotes(batch_number, lt_wordlist, wltexts::kWordList,
                     QSFormat(wltexts::kBasedOnNmanyFiles, {QSNum(n_texts)}));
  const std::u16string source =
      mode == wl_batch_per_folder ? QSFormat(wltexts::kTheseFiles, {LastFolderComponent(d.folder)}) : d.short_name;
  const bool saved = BatchSaveToTempDir(source, batch_number, n_texts, d.file_date);
  if (saved && BatchProcedures().Zip_Too && finishing_folder && mode > wl_batch_per_text)
    BatchZipFromTempDir(u".lst", batch_archive_name_, static_cast<int32_t>(batch_zip_names_.size()));
  fWLWords->ClearButNotGridHeadings();
  fStats->ClearButNotGridHeadings();
  return saved;
}

void T_WholeWordlistHolder::LogFirstWords() {
  if (!rt::RuntimeLog().Keeping()) return;
  const int32_t n = std::min(50, fWLWords->Count());
  rt::AddToLogFile(QSFormat(wltexts::kFirstNWords, {QSNum(n)}), false);
  for (int32_t r = 0; r < n; ++r) {
    const bool line_end = (r + 1) % 10 == 0 || r + 1 == n;
    rt::AddToLogFile(QSFormat(wltexts::kWordNIs, {QSNum(r + 1), fWLWords->Get(r)->MainWordOnly()}) + u"; ",
                     line_end);
  }
}

// ---- one list per text ------------------------------------------------------------------------

int32_t T_WholeWordlistHolder::MakeOneListPerText(TSharedChosenFilesClass& texts, const std::u16string& folder,
                                                  bool* save_failed, std::u16string* last_written) {
  if (save_failed) *save_failed = false;
  if (!rt::MadeFolder(folder)) {
    rt::Fail(u"could not make the folder " + folder);
    if (save_failed) *save_failed = true;
    return 0;
  }
  batch_mode_ = wl_batch_none;
  run_start_ = Clock::now();
  const int32_t n = texts.FileCount();
  const bool precomposed = RequiringPrecomposed();
  run_failed_ = false;
  failure_reason_.clear();
  std::set<std::u16string> names_written;
  int32_t written = 0;
  for (int32_t i = 0; i < n && rt::StopState() < 2; ++i) {
    // Each list stands for its own text: words, counts and statistics restart.
    fWLWords->ClearButNotGridHeadings();
    fStats->ClearButNotGridHeadings();
    fStats->ClearFolders();
    fStats->Overall_stats = TOne_text_stats_rec{};
    WordlistCounts = TWordlist_counts_rec{};
    const TChosenFileDetailsFullRec d = texts.GetFullFileDetails(i);
    int32_t wdcount = 0, converted = 0;
    TFileContentsSet fset = 0;
    TFileWantedType fwanted = fw_unknown;
    bool ok = false;
    // Each list's dispersion is over its own text's divisions.
    overall_file_bytes_done = 0;
    {
      TWordlistTree tree(TreeHost(), ZeroOverall(TypeTokenBasis(WordlistSettings)),
                         DivisionsOfOwnTexts(texts, i, false));
      ok = MadeOneFileWordlist(i, n, 0, d, lt_wordlist, tree, texts.starting_a_folder, precomposed,
                               texts.FileJulianDate(i), wdcount, converted, fset, fwanted);
      if (ok) {
        TOne_text_stats_rec& overall = fStats->Overall_stats;
        FinishStandardDeviations(overall);
        fStats->ComputeTotalWordStats();
        tree.WalkIntoRows();
        fWLWords->DoAlphabeticalAscendingSort();
        fStats->SetOverallEntries(fWLWords->Count());
        if (Using_Stoplist) fWLWords->CheckStops();
        if (Using_Lemmalist) fWLWords->CheckLemmas(true);
        fWLWords->StoredListInfo().SetHasAffixes(tree.has_affixes);
        WordlistCounts.types = WordlistCounts.types2 = fWLWords->Count();
      }
    }
    if (!ok) {
      if (run_failed_) {  // counting failed on another thread
        rt::Fail(failure_reason_);
        break;
      }
      // No list for a text that could not be read; the run goes on.
      rt::AddToLogFile(QSFormat(wltexts::kSkippedText, {d.folder + u"/" + d.short_name}));
      continue;
    }
    texts.SetFileWords(i, wdcount);
    texts.SetFileWanted(i, fwanted);
    texts.SetFileContents(i, fset);
    SetListType(lt_wordlist);
    // Texts of the same name in other folders get names of their own.
    const std::u16string base = BareNameWithExtension(d.short_name, DefaultExtFromToolType(0));
    std::u16string name = JoinPath(folder, base);
    const size_t dot = base.rfind(u'.');
    for (int k = 2; names_written.count(name) != 0; ++k)
      name = JoinPath(folder, base.substr(0, dot) + u"_" + QSNum(k) + base.substr(dot));
    if (!SaveToFile(name, 0, 0, 0)) {
      rt::Fail(QSFormat(wltexts::kCouldNotSave, {name}));
      if (save_failed) *save_failed = true;
      break;
    }
    names_written.insert(name);
    if (last_written) *last_written = name;
    ++written;
  }
  return written;
}

}  // namespace qs
