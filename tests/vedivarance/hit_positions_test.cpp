// A one-text search that keeps its hits' positions without lines (the
// key-word plots) gives the plot the lines would give: the same rows,
// positions, hits, dispersions and contexts, under the settings that drop
// hits (the per-word limit, hits too close to others) and with contexts
// kept or given up.
#include <gtest/gtest.h>

#include <sstream>

#include "search/SearchEngine.h"
#include "search_rig.h"
#include "vedivarance/PlotList.h"

namespace qs::test {
namespace {

class HitPositions : public VedivaranceRig {
 protected:
  // The plot of `typed` over the text at path as text, searched with lines
  // or keeping only the hits' positions; lines_kept gets the list's rows.
  std::string PlotOf(const fs::path& path, const std::u16string& typed, bool positions_only, int32_t max_contexts,
                     int32_t& lines_kept) {
    NewHolder();
    holder->plot_settings.include_plot_contexts = 1;
    holder->plot_settings.plot_context_length = 12;
    holder->plot_settings.max_plot_contexts = max_contexts;
    TSearchWordItems& sws = holder->SearchWords();
    sws.AddedSearchWords(typed);
    TVedivaranceList& lines = holder->VedivaranceList();
    lines.sws_found_counter.assign(static_cast<size_t>(sws.Count()), 0);
    lines.hit_positions.active = positions_only;
    TSearchAndDoEngine engine(false, true, 0x0409);
    TChosenFileDetailsFullRec d;
    d.folder_num = -1;
    d.size = static_cast<int64_t>(fs::file_size(path));
    d.words = -1;
    d.short_name = rt::Utf8ToUtf16(path.filename().string());
    d.folder = rt::Utf8ToUtf16(path.parent_path().string() + "/");
    TOneTextRunRec one{.main_search_word_number = 555, .text = d, .engine = engine, .search_words = sws};
    EXPECT_TRUE(holder->MadeOneFileVedivarance(one));
    lines_kept = lines.Count();
    std::ostringstream out;
    out << "words " << one.words << " limit " << lines.sw_limit_reached << "\n";
    if (!holder->ComputePlot(false)) return out.str() + "no plot";
    TConcPlotList& p = holder->ConcPlotList();
    auto row = [&](const TVersion21PlotEntryRec& r) {
      out << r.plot_file_number << ' ' << r.plot_search_word_number << ' ' << r.hits << ' ' << r.words_in_file << ' '
          << r.dispersion_value << ':';
      if (r.general_PlotEntryList)
        for (int32_t k = 0; k < r.general_PlotEntryList->Count(); ++k) {
          const TV2GeneralPlotDataRec& pos = r.general_PlotEntryList->GetAPlot(k);
          out << ' ' << pos.position << '[' << rt::Utf16ToUtf8(pos.context) << ']';
        }
      out << '\n';
    };
    row(p.OverallPlotEntry->data);
    for (int32_t r = 0; r < p.Count(); ++r) row(p.Row(r)->data);
    return out.str();
  }

  void ExpectSamePlot(const fs::path& path, const std::u16string& typed, int32_t max_contexts) {
    int32_t with_lines = 0, without = 0;
    const std::string a = PlotOf(path, typed, false, max_contexts, with_lines);
    const std::string b = PlotOf(path, typed, true, max_contexts, without);
    EXPECT_EQ(a, b);
    EXPECT_GT(with_lines, 0);
    EXPECT_EQ(without, 0);  // no line was made
  }
};

TEST_F(HitPositions, PlotAsTheLinesGiveIt) {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "The cat sat on the mat, and the dog saw the cat. A bird in hand " + std::to_string(i) + ".\n";
  const fs::path path = Text("study.txt", text);
  struct Case {
    const char* name;
    std::u16string typed;
    int32_t max_contexts;
    int32_t avoid_within;
    int32_t per_word;
  } cases[] = {
      {"contexts kept", u"bird", 5000, -1, 2147483647},
      {"contexts given up", u"the/cat/dog", 5000, -1, 2147483647},
      {"context limit met exactly", u"bird", 4000, -1, 2147483647},
      {"hits too close dropped", u"the/cat/mat", 5000, 3, 2147483647},
      {"per-word limit", u"the/cat", 5000, -1, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conc([&](settings::TConcSettingsRec32& s) {
      s.AvoidHitsWithin = c.avoid_within;
      s.EntriesWantedPerSW = c.per_word;
    });
    ExpectSamePlot(path, c.typed, c.max_contexts);
  }
}

}  // namespace
}  // namespace qs::test
