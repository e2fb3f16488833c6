// The holder's cluster and moving-window operations (see
// HolderIndexOperations.h).
#include "indexes/HolderIndexOperations.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/Signatures.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListEntry.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

TIndexHandler* OpenIndex(T_WholeWordlistHolder& holder) {
  return dynamic_cast<TIndexHandler*>(holder.IndexHandler());
}

std::unique_ptr<TQSWordList> NewClusterList(T_WholeWordlistHolder& holder) {
  auto l = std::make_unique<TQSWordList>(&holder, &MakeEntryOf<TWordlistEntry>, CurrentSignature(rt::CurrentTool()),
                                         lt_wordlist);
  l->SetGridHeadings(StandardGridHeadings(lt_wordlist));
  return l;
}

// Adds a row; returns the new entry (owned by the list).
TWordlistEntry* AddRow(TQSWordList& list, T_WholeWordlistHolder& holder, const std::u16string& text, int32_t freq,
                       int32_t n_texts, float dispersion) {
  auto e = std::make_unique<TWordlistEntry>(&list, &holder);
  e->data.n_texts = n_texts;
  e->data.freq = freq;
  e->data.dispersion = dispersion;
  e->data.word = holder.NewWordFromString(text);
  e->data.prefix = holder.NewWordFromString(u"");
  e->data.suffix = holder.NewWordFromString(u"");
  TWordlistEntry* raw = e.get();
  list.Add(std::move(e));
  return raw;
}

}  // namespace

void SetupIndexClusterProcess(T_WholeWordlistHolder& holder, TPhraseFramesList& frames, int32_t stage) {
  TIndexHandler* x = OpenIndex(holder);
  const bool start = stage == 0;
  if (start && x) {
    const bool excluding_stops =
        x->IndexSettings.cluster_settings.exclude_stop_clusters && holder.Using_Stoplist && rt::ListLoaded(2);
    const bool numbers_removed = x->IndexSettings.relation_settings.numbers_removed != 0;
    const bool frames_off = x->IndexSettings.cluster_settings.no_phrase_frames != 0;
    const bool dispersion = x->IndexSettings.cluster_settings.dispersion != 0;
    x->OnClusterAddToWordlist = [&holder, &frames, excluding_stops, numbers_removed, frames_off, dispersion](
                                    TIndexHandler& h, const TClusterAddInfo& c) {
      rt::MaybeYield();
      auto [text, ok] = h.TypeRecArrayToString(c.word_info->neighbours);
      if (ok && excluding_stops) {
        size_t start = 0;
        while (ok && start <= text.size()) {
          size_t sp = text.find(u' ', start);
          if (sp == std::u16string::npos) sp = text.size();
          void* w = holder.NewWordFromString(text.substr(start, sp - start));
          if (FoundInTheList(static_cast<uint8_t>(rt::CurrentTool()), w, holder.Unicode() ? 1 : 0, 2)) ok = false;
          DisposeWord(w);
          start = sp + 1;
        }
      }
      if (!ok || text.empty() || (numbers_removed && text.find(u'#') != std::u16string::npos)) return;
      const int32_t target = c.number_of_files < 2 ? 0 : c.file_number;
      TQSWordList* list = holder.TempClusterWordList(target);
      if (!list) return;
      const int32_t divisions = dispersion ? GetWordListDispersionDivisions() : 0;
      const float disp = dispersion && h.IndexStats() ? ClusterDispersion(*c.word_info, *h.IndexStats(), divisions) : 0;
      TWordlistEntry* e = AddRow(*list, holder, text, c.word_info->freq, c.word_info->neighbour_n_files, disp);
      e->SetCategoryString(rt::Utf8ToUtf16(std::to_string(c.word_info->neighbours.size())));
      if (!frames_off) frames.AddANeighbourRec(e, *c.word_info);
    };
    x->OnClustersDoneFindPhrases = [&holder, &frames](TIndexHandler& h) {
      TQSWordList* list0 = holder.TempClusterWordList(0);
      if (!list0) return;
      frames.min_freq = h.IndexSettings.cluster_settings.min_freq;
      std::unordered_map<const TQSBaseListObject*, int32_t> row_of;
      for (int32_t i = 0; i < list0->Count(); ++i) row_of[list0->Get(i)] = i;
      const int32_t n_texts = h.IndexStats() && h.IndexStats()->Count() == 1 ? 1 : 0;
      auto tree = frames.PhraseFrames([&](const TPhraseFrame_Rec& f) {
        auto [text, ok] = h.TypeRecArrayToString(f.neighbour_pattern);
        if (!ok || text.empty()) return;
        AddRow(*list0, holder, text, f.frequency, n_texts, 0);
        const int32_t head = list0->Count() - 1;
        for (const TQSBaseListObject* e : f.linked_WL_entries) {
          auto it = row_of.find(e);
          if (it != row_of.end()) list0->Join(head, it->second, false);
        }
      });
      tree->Traverse();
    };
  }
  const int32_t busy = start ? 10 : 0;
  holder.StatsList().SetListBusy(busy);
  holder.WordList().SetListBusy(busy);
  if (TQSWordList* iw = holder.GetWordList(lt_wordlist_index)) iw->SetListBusy(busy);
}

void SetupTempWordlists(T_WholeWordlistHolder& holder, TPhraseFramesList& frames) {
  frames.Clear();
  holder.temp_cluster_wordlists.clear();
  TIndexHandler* x = OpenIndex(holder);
  const int32_t n = x && x->IndexSettings.clusters_per_text ? std::max(holder.StatsList().Count(), 1) : 1;
  for (int32_t i = 0; i < n; ++i) holder.temp_cluster_wordlists.push_back(NewClusterList(holder));
}

bool ComputeClusters(T_WholeWordlistHolder& holder, const std::function<void()>& on_try_to_save_batch) {
  TIndexHandler* x = OpenIndex(holder);
  if (!x) {
    rt::Fail(u"clusters need an open index");
    return false;
  }
  // The index's word list shows nothing while its settings are read again.
  if (TQSWordList* iw = holder.GetWordList(lt_wordlist_index)) iw->SetListBusy(16);
  // The settings chosen since the index was opened hold; types below the
  // frequency the index was read with are read again when now wanted.
  x->ResetTheSettingsFromTextbuf();
  x->MarkTypesForRereadIfMinimumLowered();
  TPhraseFramesList frames;
  SetupIndexClusterProcess(holder, frames, 0);
  SetupTempWordlists(holder, frames);
  bool ok = x->ComputeClusters();
  x->OnClusterAddToWordlist = nullptr;
  x->OnClustersDoneFindPhrases = nullptr;
  if (ok) {
    if (x->IndexSettings.clusters_per_text && holder.StatsList().Count() > 1 && on_try_to_save_batch) {
      on_try_to_save_batch();
    } else if (!holder.temp_cluster_wordlists.empty() && holder.temp_cluster_wordlists[0]) {
      // The cluster list is a plain word list: its saving takes the word-list path.
      holder.SetWordList(lt_wordlist, std::move(holder.temp_cluster_wordlists[0]));
      holder.temp_cluster_wordlists.erase(holder.temp_cluster_wordlists.begin());
      holder.SetListType(lt_wordlist);
      // No cluster reached the limits: nothing was computed.
      ok = holder.StatsList().Count() > 0 && holder.WordList().Count() > 0;
      if (ok) {
        holder.AddOneLaterNote(std::u16string(idxtexts::kComputed) + u":",
                               QSFormat(wltexts::kProcedureEquals, {idxtexts::kClusters}));
        holder.AddNoteDetails(x->DetailsOfCurrentSettings(true), 2);
      }
    } else {
      rt::Fail(u"clusters went wrong");
      ok = false;
    }
  }
  SetupIndexClusterProcess(holder, frames, 1);
  return ok;
}

std::vector<std::u16string> SaveTempClusterWordlists(T_WholeWordlistHolder& holder, const std::u16string& folder) {
  std::vector<std::u16string> saved;
  for (size_t i = 0; i < holder.temp_cluster_wordlists.size(); ++i) {
    std::unique_ptr<TQSWordList>& list = holder.temp_cluster_wordlists[i];
    if (!list || list->Count() == 0) continue;
    TStatsEntry* text = holder.StatsList().Entry(static_cast<int32_t>(i));
    const std::u16string full = text ? holder.StatsList().EntryFullFilename(static_cast<int32_t>(i)) : std::u16string();
    std::filesystem::path stem = std::filesystem::path(rt::Utf16ToUtf8(full)).stem();
    if (stem.empty()) stem = "text" + std::to_string(i + 1);
    const std::u16string name =
        rt::Utf8ToUtf16((std::filesystem::path(rt::Utf16ToUtf8(folder)) / (stem.string() + "_clusters.lst")).string());
    T_WholeWordlistHolder temp(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
    temp.adding_cluster_wordlist_notes = true;
    if (text) {
      temp.StatsList().Overall_stats = text->BaseData();
      temp.StatsList().Add(std::make_unique<TStatsEntry>(text->BaseData(), &temp.StatsList(), false));
    }
    list->SetSortSettingsToDefault(false);
    list->DoASort(0, 0, list->Count() - 1);
    temp.SetWordList(lt_wordlist, std::move(list));
    const bool ok = temp.SaveToFile(name, 0, 0, 0);
    // The list goes back to the holder.
    list = std::move(temp.fWLWords);
    temp.fWLWords = NewClusterList(temp);
    if (ok) saved.push_back(name);
  }
  return saved;
}

TMovingWindowFNamesRec MakeAndSaveMovingWindow(T_WholeWordlistHolder& holder, int32_t window_size,
                                               int32_t planned_runs) {
  TMovingWindowFNamesRec names;
  TIndexHandler* x = OpenIndex(holder);
  if (!x) return names;
  settings::TMovingWindowSettingsRec ms{};
  GetMovingWindowSettings(&ms);
  // The grammar words: the top rows of the index word list by frequency.
  std::vector<std::u16string> grammar;
  if (TQSWordList* words = holder.GetWordList(lt_wordlist_index)) {
    words->EnsureFrequencyOrder();
    const std::vector<int32_t>& order = words->FrequencyNums();
    const size_t n = std::min(order.size(), static_cast<size_t>(std::max(ms.value4, 0)));
    for (size_t i = 0; i < n; ++i)
      if (const TQSBaseListObject* e = words->Get(order[i])) grammar.push_back(e->MainWordOnly());
  }
  std::unique_ptr<TMovingWindow> mw = x->ComputeMovingWindow(window_size, planned_runs, grammar);
  if (!mw || mw->NumberOfWindows() <= 1) return names;
  const std::filesystem::path opened(rt::Utf16ToUtf8(holder.OpenedFilename));
  const std::filesystem::path base = opened.parent_path() / (opened.stem().string() + "_moving_window");
  TMovingWindowFNamesRec out{rt::Utf8ToUtf16(base.string() + ".txt"), rt::Utf8ToUtf16(base.string() + ".plotdata")};
  // Names of files never written are not handed back.
  if (!mw->SaveToFiles(out)) return names;
  return out;
}

}  // namespace qs
