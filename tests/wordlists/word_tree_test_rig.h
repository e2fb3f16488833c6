// A word tree with its holder and word list, fed with hand-made chunks: text
// with the character kinds the reader would give it, plus text markers,
// kept and blanked tags. Each test process has its own settings block.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "platform/char_kinds.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistTree.h"

namespace qs::test {

// Text with its kind words.
struct Chunk {
  std::u16string text;
  std::vector<uint16_t> kinds;

  Chunk& Words(std::u16string_view s) {
    const size_t at = kinds.size();
    text.append(s);
    kinds.resize(at + s.size());
    rt::GetCharKindsW(s.data(), s.size(), kinds.data() + at);
    return *this;
  }
  // n copies of c, each of the given kind.
  Chunk& Same(size_t n, uint16_t kind, char16_t c) {
    text.append(n, c);
    kinds.insert(kinds.end(), n, kind);
    return *this;
  }
  // A text marker of slot 14..21 over the characters of s.
  Chunk& Marker(int slot, std::u16string_view s = u" ") {
    for (size_t i = 0; i < s.size(); ++i) kinds.push_back(i == 0 ? uint16_t(0x8800 + slot) : uint16_t(0x8800));
    text.append(s);
    return *this;
  }
  // A kept tag (0-based index in the keep list).
  Chunk& Kept(std::u16string_view tag, int index) {
    for (size_t i = 0; i < tag.size(); ++i) kinds.push_back(uint16_t(0x0801 + index));
    text.append(tag);
    return *this;
  }
  Chunk& Blanked(std::u16string_view tag) {
    for (size_t i = 0; i < tag.size(); ++i) kinds.push_back(0x0800);
    text.append(tag);
    return *this;
  }
};

struct Row {
  std::u16string word;
  int32_t freq;
  int32_t n_texts;
  std::u16string prefix;
  bool operator==(const Row& o) const = default;
};

inline void PrintTo(const Row& r, std::ostream* os) {
  *os << rt::Utf16ToCodePage(1252, r.prefix + u"|" + r.word) << " f" << r.freq << " t" << r.n_texts;
}

class TreeRig : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseUniqueSettingsBlock();
    SetupSetstoreSharing();
  }

  void SetUp() override {
    text_settings.lang.lcid = 0x0409;
    text_settings.lang.win_codepage = 1252;
    text_settings.numbers_included = 1;
    text_settings.MaxTexts = INT32_MAX;
    SetTextSettings(&text_settings);
    SetUseUserFilter(0, 0);
    SetExactWordLength(0);
    SetStopListSettings(0, 0);
    wl.value0 = 1000;        // type/token basis
    wl.value2 = 1;           // min texts
    wl.value16 = 100000000;  // max frequency
    wl.option21 = 1;         // min frequency
    wl.option22 = 1;         // min word length
    wl.option23 = 49;        // max word length
    rt::SetStopState(0);
  }

  // A tree for a run; the holder starts 8-bit.
  void Make(uint8_t tag_treatment = 0, bool using_stoplist = false, std::vector<int64_t> divisions = {}) {
    text_settings.tag_treatment = tag_treatment;
    SetTextSettings(&text_settings);
    tree.reset();
    list.reset();
    holder = std::make_unique<TTextoriumholder>(nullptr, nullptr, nullptr, text_settings, using_stoplist, false,
                                                tag_handler, nullptr);
    holder->SetUnicode(false);
    list = std::make_unique<TQSWordList>(holder.get(), &MakeEntryOf<TWordlistEntry>, 0, 0);
    running = 0;
    TWordlistTreeHost host;
    host.holder = holder.get();
    host.running_words = &running;
    host.wordlist_settings = &wl;
    host.word_list = list.get();
    tree = std::make_unique<TWordlistTree>(host, TOne_text_stats_rec{}, std::move(divisions));
    tree->StartText(1);
  }

  // Feeds a UTF-16 chunk (upper-cased first, as a case-insensitive run does).
  void Feed(const Chunk& c, bool upper = true, int32_t start_byte = 0) {
    std::vector<char16_t> buf(c.text.begin(), c.text.end());
    const auto n = static_cast<int32_t>(buf.size());
    buf.resize(buf.size() + 2, 0);
    std::vector<uint16_t> kinds = c.kinds;
    kinds.resize(kinds.size() + 2, 0);
    if (upper) rt::UpperCaseInPlace(0x0409, buf.data(), static_cast<size_t>(n));
    if (!holder->Unicode()) tree->ChangeUnicodeSettingTo(true);
    EXPECT_TRUE(tree->Processed_Buffer(buf.data(), kinds.data(), n, start_byte, true));
  }
  void Feed(std::u16string_view words, bool upper = true) { Feed(Chunk().Words(words), upper); }

  // Feeds an 8-bit chunk of code page 1252.
  void FeedA(std::string bytes, bool upper = true) {
    const auto n = static_cast<int32_t>(bytes.size());
    std::vector<uint16_t> kinds(bytes.size() + 2, 0);
    rt::GetCharKindsA(bytes.data(), bytes.size(), 1252, kinds.data());
    bytes.append(2, '\0');
    if (upper) rt::UpperCaseAnsiInPlace(0x0409, 1252, bytes.data(), static_cast<size_t>(n));
    EXPECT_TRUE(tree->Processed_Buffer(bytes.data(), kinds.data(), n, 0, false));
  }

  // The rows of the word list in list order (after the walk).
  std::vector<Row> Rows() {
    std::vector<Row> out;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TWordlistEntry* e = list->WordRow(i);
      out.push_back(Row{e->MainWordOnly(), e->data.freq, e->data.n_texts, e->MainWordPrefix()});
    }
    return out;
  }
  std::vector<Row> Walk() {
    tree->WalkIntoRows();
    return Rows();
  }
  // Each type's division counts, in creation order (pending ones flushed).
  std::vector<std::vector<int32_t>> DivisionCounts() {
    tree->FlushDivisionCounts();
    std::vector<std::vector<int32_t>> out;
    for (const Wordlist_tree_rec* t : tree->Types().Types()) {
      out.emplace_back(t->division_freqs, t->division_freqs + tree->Types().Divisions());
    }
    return out;
  }
  // Counts texts of chunks (after Make) as a run does: with workers the
  // chunks and each text's start and end are queued in order; without, each
  // chunk is upper-cased and counted as it comes. The chunks go in UTF-16 or
  // as 8-bit text (their units cut to bytes). Gives each text's statistics
  // and counters at its end, in text order.
  std::vector<std::string> CountTexts(const std::vector<std::vector<Chunk>>& texts, bool workers, bool unicode) {
    std::vector<std::string> ends;
    int64_t done = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
      const auto text = static_cast<int32_t>(k + 1);
      auto start = [this, text, done] {
        tree->StartText(text);
        tree->file_bytes_done = done;
      };
      if (workers) {
        tree->SetQueuedText(text);
        tree->QueueStep(start);
      } else {
        start();
      }
      int32_t at = 0;
      for (const Chunk& c : texts[k]) {
        const auto n = static_cast<int32_t>(c.text.size());
        std::vector<char16_t> w(c.text.begin(), c.text.end());
        w.resize(w.size() + 2, 0);
        std::string a;
        for (char16_t ch : c.text) a.push_back(static_cast<char>(ch));
        a.append(2, '\0');
        std::vector<uint16_t> kinds = c.kinds;
        kinds.resize(kinds.size() + 2, 0);
        void* buf = unicode ? static_cast<void*>(w.data()) : static_cast<void*>(a.data());
        if (workers) {
          EXPECT_TRUE(tree->QueueChunk(buf, kinds.data(), n, at, unicode, true, 0x0409, 1252, TTagsFoundArray{}));
        } else {
          if (unicode) {
            rt::UpperCaseInPlace(0x0409, w.data(), static_cast<size_t>(n));
          } else {
            rt::UpperCaseAnsiInPlace(0x0409, 1252, a.data(), static_cast<size_t>(n));
          }
          const int32_t before = tree->RunningWords();
          tree->SetArrayOfTagsFound(TTagsFoundArray{});
          EXPECT_TRUE(tree->Processed_Buffer(buf, kinds.data(), n, at, unicode));
          tree->AddChunkRunningWords(before);
        }
        at += n * (unicode ? 2 : 1);
      }
      auto end = [this, &ends] {
        tree->CloseOpenUnits();
        ends.push_back(BytesOf(static_cast<const TOne_text_stats_data&>(tree->ftemp_stats)) +
                       BytesOf(tree->Clearables));
      };
      if (workers) {
        tree->QueueStep(end, true);
        tree->SetTextRead(text);
      } else {
        end();
      }
      done += at;
    }
    EXPECT_TRUE(tree->CountQueuedChunks());
    return ends;
  }
  // What a count of texts of chunks gives: rows, running words, overall and
  // per-text statistics, each type's division counts and the types' words,
  // both in creation order.
  struct ChunkOutcome {
    std::vector<Row> rows;
    int32_t running = 0;
    std::string overall;
    std::vector<std::string> texts;
    std::vector<std::vector<int32_t>> divisions;
    std::vector<std::u16string> created;
  };
  ChunkOutcome CountOutcome(const std::vector<std::vector<Chunk>>& texts, bool workers, bool unicode) {
    ChunkOutcome out;
    out.texts = CountTexts(texts, workers, unicode);
    out.overall = BytesOf(static_cast<const TOne_text_stats_data&>(tree->fOverall_Stats));
    out.running = running;
    for (const Wordlist_tree_rec* t : tree->Types().Types()) out.created.push_back(tree->Types().AsString(t->w, t->w_units));
    out.rows = Walk();
    out.divisions = DivisionCounts();
    return out;
  }
  static void ExpectSameOutcome(const ChunkOutcome& one, const ChunkOutcome& several) {
    EXPECT_EQ(one.rows, several.rows);
    EXPECT_EQ(one.created, several.created);
    EXPECT_EQ(one.running, several.running);
    EXPECT_TRUE(one.overall == several.overall);
    for (size_t t = 0; t < one.texts.size() && t < several.texts.size(); ++t) {
      EXPECT_TRUE(one.texts[t] == several.texts[t]) << "text " << t + 1;
    }
    EXPECT_TRUE(one.divisions == several.divisions);
  }
  template <class T>
  static std::string BytesOf(const T& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
  }

  // Gives a handler the two tag-file tags "<N>" (coloured) and "<V>", ready
  // to keep, and makes it the rig's.
  void UseNounVerbTags(TTextTagHandler& handler) {
    TStoredTagRec n;
    n.tag = u"<N>";
    n.foreground_colour = 0x0000FF;
    handler.Add(n);
    TStoredTagRec v;
    v.tag = u"<V>";
    handler.Add(v);
    handler.PrepareKeepTags();
    tag_handler = &handler;
  }

  settings::TTextsett_rec32 text_settings{};
  settings::TWordlist_settings_rec wl{};
  TTextTagHandler* tag_handler = nullptr;
  std::unique_ptr<TTextoriumholder> holder;
  std::unique_ptr<TQSWordList> list;
  std::unique_ptr<TWordlistTree> tree;
  int32_t running = 0;
};

}  // namespace qs::test
