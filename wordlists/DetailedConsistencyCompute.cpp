// T_WholeWordlistHolder::MakeDetailedConsistencyList: word-list files (and
// word lists inside ZIP archives) are counted, read one by one into a
// temporary holder and merged into the consistency list, one column each.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "engine/Progress.h"
#include "results/ResultFileHeader.h"
#include "results/ResultNotes.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "platform/file_iterator.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "setstore7.h"
#include "wordlists/DetailedConsistency.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WholeWordlistHolderTexts.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

// One word list to read: a plain file, or entry `entry` of an archive.
struct TListSource {
  // For an archive entry this is the archive path, a slash and the short name, such as
  // lists.zip/a.lst, so it serves for messages and column names; only path can be opened.
  std::u16string display_name;
  std::u16string path;
  int64_t entry = -1;
};

bool IsFile(const std::u16string& name) {
  rt::FoundFile f;
  return rt::FileDetails(name, &f);
}

// The file entries of an archive in the order of their short names.
std::vector<std::pair<std::u16string, int64_t>> ArchiveEntries(rt::ZipArchive& zip) {
  // Each short name keeps its archive index, because sorting moves the pairs and extraction needs
  // the index. Names compare by code unit, so B.lst comes before a.lst, and equal short names from
  // different folders stay in archive order.
  std::vector<std::pair<std::u16string, int64_t>> entries;
  const int64_t n = zip.EntryCount();
  for (int64_t i = 0; i < n; ++i) {
    rt::ZipEntryDetails d;
    if (!zip.EntryDetails(i, &d) || d.is_folder) continue;
    const size_t slash = d.name.find_last_of(u'/');
    entries.emplace_back(slash == std::u16string::npos ? d.name : d.name.substr(slash + 1), i);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}

std::u16string FolderWithDelimiter(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : name.substr(0, slash + 1);
}

std::u16string DdMmHhNn() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d%m%H%M", &tm);
  return std::u16string(buf, buf + 8);
}

}  // namespace

bool T_WholeWordlistHolder::MakeDetailedConsistencyList(const std::vector<std::u16string>& files) {
  // The flag stays set until just before the final return, so an early return added in between
  // would have to clear it.
  GlobalBusyDontShowData() = true;
  rt::ClearFailureMessage();
  const auto start = std::chrono::steady_clock::now();
  SetUnicode(true);
  bool texts_distinct = true;
  settings::TWordlist_settings_rec shared_wl{};
  GetWordlistSettings(&shared_wl);
  const bool capitalise = CaseSensitive(shared_wl) == 0;
  rt::SetStopState(0);

  auto set_suggested = [&](int32_t count) {
    if (files.empty()) return;
    SuggestedFilename = QSFormat(u"%s%s_(%d_%s)_%s", {FolderWithDelimiter(files.front()), wltexts::kConsistency,
                                                      QSNum(count), wltexts::kFiles, DdMmHhNn()});
  };

  // Counting: each existing file 1, an archive its file entries.
  std::vector<TListSource> sources;
  for (const std::u16string& name : files) {
    // Any stop request ends the counting, but the merge below breaks only from state 2 up, so at
    // state 1 the sources found so far are still merged.
    if (rt::StopState() != 0) break;
    set_suggested(static_cast<int32_t>(files.size()));
    rt::MaybeYield();
    if (!IsFile(name)) continue;
    if (rt::IsZipArchive(name)) {
      rt::ZipArchive zip;
      if (!zip.Open(name, rt::ZipArchive::Mode::kRead)) continue;
      const auto entries = ArchiveEntries(zip);
      set_suggested(static_cast<int32_t>(entries.size()));
      for (const auto& [short_name, index] : entries) sources.push_back({name + u"/" + short_name, name, index});
    } else {
      sources.push_back({name, name, -1});
    }
  }
  // At most 65,536 sources are taken. This is an upper bound for the columns, because a list
  // skipped below takes none and the next accepted list gets that place.
  const int32_t counted = static_cast<int32_t>(std::min<size_t>(sources.size(), 1 << 16));

  TDetailedConsistencyList& list = *fDetailedConsistencyList;
  GetDetailedConsistencySettings(&list.DetConsistSettings);
  list.DetConsistSettings.file_token_counts = 0;
  bool merged_any = false;
  int64_t types_sum = 0;
  std::vector<std::u16string> merged_names;
  {
    // The block ends the builder's life, and with it the tree, before the finished list is sorted.
    // Upper-casing works in place on the string's buffer, so it cannot change a word's length;
    // when case matters the function is null and words stay as they are.
    TDetailedConsistencyBuilder builder(
        list, counted,
        capitalise ? std::function<void(std::u16string&)>([this](std::u16string& w) { Capitalised(w.data(), true); })
                   : nullptr);
    std::set<std::u16string> texts_seen;
    uint32_t first_lcid = 0;
    bool have_first = false;
    int32_t number = 0;
    for (int32_t k = 0; k < counted; ++k) {
      const TListSource& src = sources[static_cast<size_t>(k)];
      if (rt::StopState() >= 2) break;
      rt::MaybeYield();
      ++number;
      // The bytes of the list: the file, or the archive entry read into memory.
      std::unique_ptr<TQSStream> stream;
      if (src.entry < 0) {
        stream = TQSFileStream::Open(src.path, TQSFileStream::Mode::kRead);
      } else {
        rt::ZipArchive zip;
        std::string bytes;
        if (zip.Open(src.path, rt::ZipArchive::Mode::kRead) && zip.ExtractToMemory(src.entry, &bytes) &&
            !bytes.empty())
          stream = std::make_unique<TQSMemoryStream>(bytes.data(), bytes.size());
      }
      // A missing file, a failed extraction or an empty entry is passed over without a log line,
      // unlike a list that opens but cannot be read.
      if (!stream || stream->Size() == 0) continue;

      T_WholeWordlistHolder temp(nullptr, nullptr, nullptr, lt_wordlist, Using_Stoplist, Using_Lemmalist,
                                 TextTagHandler, TextTranslateTagHandler);
      TCheckSignature check{};
      bool ok = ReadCheckSignature(*stream, check) && CheckIsOfTool(check, ToolTypeFromListType(lt_wordlist));
      if (ok) {
        temp.SetCheck(check);
        ok = temp.ReadWholeFromStream(*stream);
      }
      if (!ok) {
        rt::AddToLogFile(QSFormat(wltexts::kCouldNotRead, {src.display_name}));
        continue;
      }
      // Texts shared by two lists make every number of texts unknown.
      TQSStatsList& stats = temp.StatsList();
      for (int32_t r = 0; r < stats.Count(); ++r) {
        const std::u16string text = stats.EntryFullFilename(r);
        if (texts_distinct && texts_seen.count(text) != 0) texts_distinct = false;
        texts_seen.insert(text);
      }
      // Passed on before AddList, so that this list's numbers of texts are merged under the new
      // state.
      builder.texts_distinct = texts_distinct;
      // Must come before the rows are gathered, as their words are read below as char16_t.
      if (!temp.Unicode()) temp.SetUnicode(true);
      const uint32_t lcid = static_cast<uint32_t>(temp.TextSettings().lang.lcid);
      // The low ten bits of an LCID are the primary language, so 0x0809 and 0x0409 both give 9 and
      // British and American English lists merge, while German 0x0407 gives 7 and is refused. The
      // first list read sets the language for the rest.
      if (have_first && (lcid & 0x3FF) != (first_lcid & 0x3FF)) {
        AddDudFile(dud_compute_files, src.display_name);
        continue;
      }
      if (!have_first) {
        have_first = true;
        first_lcid = lcid;
      }
      LibraryProgress().ProgressShortMessage(src.display_name);
      LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{number} * 100 / std::max(1, counted)));

      TQSWordList& wl = temp.WordList();
      std::vector<TConsistencyInputRow> rows;
      rows.reserve(static_cast<size_t>(wl.Count()));
      for (int32_t r = 0; r < wl.Count(); ++r) {
        const TQSBaseListObject* e = wl.Get(r);
        if (!e) continue;
        TConsistencyInputRow in;
        const auto* w = static_cast<const char16_t*>(e->MainWordAsPointer());
        // The view points into the entry's own text, so temp and its rows must stay unchanged
        // until AddList returns. A null word becomes an empty view.
        in.word = w ? std::u16string_view(w) : std::u16string_view();
        in.freq = e->MainWordFrequency();
        in.n_texts = e->MainNTexts();
        in.has_joined = e->HasJoined();
        in.joined_freq = in.has_joined ? wl.GetTotalJoinedFreq(r) : 0;
        rows.push_back(in);
      }
      if (!builder.AddList(src.display_name, stats.Overall_stats.types, stats.Overall_stats.tokens,
                           wl.BasedOnOneTextFile(), rows))
        continue;
      // Added only after AddList succeeds, so the notes name just the lists that hold a column.
      merged_names.push_back(src.display_name);
      // The word rows are in the tree by now and are cleared so that MergeWith does not get them
      // too. The views in rows must not be used after this.
      wl.ClearButNotGridHeadings();
      MergeWith(temp, src.display_name);
    }
    types_sum = builder.types_sum;
    merged_any = builder.Finish();
  }

  if (merged_any) {
    list.StoredListInfo().SetTextsChecked(texts_distinct);
    SetTotalFilesToProcess(static_cast<int32_t>(files.size()));
    SetListType(lt_detailed_consistency);
    RefreshListHeadings();
    std::u16string based_on;
    for (const std::u16string& n : merged_names) based_on += n + u"\r\n";
    StartStandardNotes(0, lt_detailed_consistency, wltexts::kDetailedConsistencyList,
                       QSFormat(wltexts::kBasedOnStr, {based_on}));
    // The 64-bit sum is limited to what types2 holds: 3,000,000,000 is stored as 2,147,483,647.
    WordlistCounts.types2 = static_cast<int32_t>(std::clamp<int64_t>(types_sum, 0, INT32_MAX));
    // Finish leaves the rows in the tree's code-unit order, which need not be the list's own
    // alphabetical order.
    list.DoAlphabeticalAscendingSort();
    if (Using_Lemmalist) list.CheckLemmas(false);
    if (Using_Stoplist) list.CheckStops();
    fStats->SetStopListInfo(list.stoplist_types, list.stoplist_tokens, list.stoplist_wordlengths);
  }
  GlobalProcessTimes()[lt_detailed_consistency] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  GlobalBusyDontShowData() = false;
  return merged_any;
}

}  // namespace qs
