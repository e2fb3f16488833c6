// TIndexHandler: one word-list index (four files sharing a base name:
// ".tokens" and ".types" of IndexFiles.h, ".stats" the statistics list, and
// ".markup" of IndexMarkup.h). It builds an index from the running words the
// word tree hands over (TWordlistIndexHandOver), saves it, opens it again to
// add texts or to read, and answers queries about single words.
//
// Types and tokens for later computations (clusters, relationships, moving
// window):
//   - TypeIndexTree: the types read in mode 2 (those reaching the index
//     minimum frequency), keyed by type number; PointerFromWordType(n) gives
//     a record in O(1). The tree owns its records and their words.
//   - TokenIndexTree: while building, the types keyed by exact spelling;
//     after a mode-2 opening empty, free for other uses.
//   - TokenStream(): the token file; ReadTokenRec / ReadSeveralTextOrderRecs
//     read records, a type's chain starts at first_token_place and follows
//     next_known_token (checked forward-only and at most freq steps by the
//     queries here).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/GeneralTree.h"
#include "indexes/HitlinerJumpToList.h"
#include "indexes/IndexCollocates.h"
#include "indexes/IndexFiles.h"
#include "indexes/IndexMarkup.h"
#include "indexes/IndexTypeList.h"
#include "platform/large_memory.h"
#include "settings/SettingsBlock.h"
#include "wordlists/WordlistIndexHandler.h"

namespace qs {

class TTextoriumholder;
class TQSStatsList;
class TIndexHandler;
class TRelationshipsList;
class TMovingWindow;
struct TClusterAddInfo;  // IndexClusters.h

// Which node words clusters and relationships use.
enum TIndexProcessTypes : uint8_t { ipt_all = 0, ipt_selected = 1, ipt_text_file = 2, ipt_other = 3 };

class TBaseIndexTree : public TGeneral_Tree {
 public:
  explicit TBaseIndexTree(TIndexHandler* pai, TCompare2FunctOfObject cmp) : TGeneral_Tree(std::move(cmp)), IndexPai(pai) {}
  uint32_t fLCID = 0x0409;
  bool fUsing_stoplist = false;
  int64_t fTotal_tokens = 0;
  TIndexHandler* IndexPai;
};

// Types keyed by word. While building, a hash on the exact spelling fronts
// it (identity is the exact spelling); the ordered tree is filled only by
// callers that need the alphabetical order. Owns what the hash holds.
class TTokenIndexTree : public TBaseIndexTree {
 public:
  explicit TTokenIndexTree(TIndexHandler* pai);
  ~TTokenIndexTree() override;
  // The 19 seed keys as types of frequency -10 (every other field 0xFF).
  void Seed_Tree() override;
  TIndexTypeRec* FindWord(const void* word, size_t units) const { return FindWord(word, units, HashOf(word, units)); }
  // The same with the word's hash (HashOf) already known.
  TIndexTypeRec* FindWord(const void* word, size_t units, uint64_t hash) const;
  // Reading ahead for FindWord: the hash of a word, the slot it leads to,
  // and the record in that slot (whatever its word).
  uint64_t HashOf(const void* word, size_t units) const { return Hash(word, ByteLength(units)); }
  // The same for a word of `bytes` bytes; safe on any thread.
  static uint64_t HashOfBytes(const void* word, size_t bytes) { return Hash(word, bytes); }
  void PrefetchSlot(uint64_t h) const {
    if (slots_.size() != 0) __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
  }
  void PrefetchRecord(uint64_t h) const {
    if (slots_.size() == 0) return;
    if (const TIndexTypeRec* r = slots_[h & (slots_.size() - 1)].rec) {
      // The record may straddle two lines; a new type's word follows it.
      const auto* p = reinterpret_cast<const char*>(r);
      __builtin_prefetch(p);
      __builtin_prefetch(p + sizeof(TIndexTypeRec) - 1);
      __builtin_prefetch(p + sizeof(TIndexTypeRec) + 15);
    }
  }
  // Adds a record whose word is owned by it; replaces a seed of the same
  // spelling (the seed is freed).
  void AddWord(TIndexTypeRec* rec, size_t units);
  // Every record held, seeds included, in no set order.
  std::vector<TIndexTypeRec*> TakeAll();
  void ClearWords();
  void Rehash();  // after the words changed encoding
  void ConvertToUnicode(uint16_t code_page);
  bool Unicode() const { return unicode_; }
  void SetUnicode(bool u) { unicode_ = u; }
  int32_t temp_codepage = 0;

 private:
  // Open addressing on the exact bytes of the spelling; a slot is empty
  // when rec is nullptr. At most half the slots are used. A slot keeps the
  // low half of the hash (the table never has 2^32 slots, so a slot's place
  // follows from it when the table grows) and takes 16 bytes, four to a
  // cache line, so that reading one ahead brings all of it.
  struct alignas(16) Slot {
    uint32_t hash;
    uint32_t bytes;
    TIndexTypeRec* rec;
  };
  static_assert(sizeof(Slot) == 16);
  static uint64_t Hash(const void* p, size_t n);
  size_t ByteLength(size_t units) const { return units * (unicode_ ? 2 : 1); }
  void Insert(TIndexTypeRec* rec, uint32_t h, uint32_t bytes);
  void Grow();
  rt::LargeArray<Slot> slots_;
  size_t used_ = 0;

 public:
  // A record of a new type with a copy of its word, both in one arena
  // block (one cache line for most words); lives until ReleaseArena.
  TIndexTypeRec* NewArenaRec(const void* word, size_t bytes);
  // Frees the arena; its records must be gone from every list by then.
  void ReleaseArena();

 private:
  std::vector<rt::LargeArray<uint8_t>> arena_blocks_;
  size_t arena_used_ = 0;
  size_t arena_size_ = 0;
  bool unicode_ = false;
};

// Types keyed by type number; owns its records. Records are also reachable
// by number in O(1).
class TTypeIndexTree : public TBaseIndexTree {
 public:
  explicit TTypeIndexTree(TIndexHandler* pai);
  ~TTypeIndexTree() override;
  void Do_Deleting(anything_ptr& item) override;
  void Clear() override;
  // Takes records in ascending type number (all of number < `types`).
  void SetRecords(std::vector<TIndexTypeRec*> recs, int32_t types);
  TIndexTypeRec* ByNumber(uint32_t n) const {
    return n < by_number_.size() ? by_number_[n] : nullptr;
  }
  const std::vector<TIndexTypeRec*>& Records() const { return records_; }
  // The records sorted by word (the tree's own records); dropped with them.
  TIndexTypeList SortedWords{IndexPai};
  bool sorted_built = false;

 private:
  std::vector<TIndexTypeRec*> records_;    // ascending type number
  std::vector<TIndexTypeRec*> by_number_;  // nullptr for types not read
};

class TIndexHandler : public TWordlistIndexHandler {
 public:
  // Copies the shared index settings; fOk when the name is not empty.
  TIndexHandler(TTextoriumholder* holder, TQSStatsList* stats, const std::u16string& name,
                TIndexFileOpeningMode mode);
  ~TIndexHandler() override;

  // ---- TWordlistIndexHandOver ----
  void HandleAWord(int32_t& window_types, const void* word, const void* tag, uint16_t tag_number, int32_t w_len,
                   int32_t kept_tag_chars, int32_t text_number, int64_t byte_position, int32_t running_words,
                   int32_t this_files_entries, uint8_t flags, int32_t hinted_units = -1,
                   uint64_t hint = 0, void** known_type = nullptr) override;
  bool HandleKnownWord(int32_t& window_types, void* known_type, int32_t text_number, int64_t byte_position,
                       int32_t running_words, uint8_t flags) override;
  void WindowStartsAfter(int32_t running_words) override;
  void ConvertToUnicode() override { ConvertTokenTreeToUnicode(); }
  // The token file is then written in the background.
  void AllowThreads() override;
  uint64_t WordHint(const void* word, int32_t units) const override {
    return TokenIndexTree.HashOf(word, static_cast<size_t>(units > 0 ? units : 0));
  }
  uint64_t WordHintOfBytes(const void* word, size_t bytes) const override { return TTokenIndexTree::HashOfBytes(word, bytes); }
  void PrefetchSlot(uint64_t hint) const override { TokenIndexTree.PrefetchSlot(hint); }
  void PrefetchRecord(uint64_t hint) const override { TokenIndexTree.PrefetchRecord(hint); }

  // ---- TWordlistIndexHandler ----
  bool OK() const override { return fOk; }
  std::u16string FailureText() const override { return failure_text_; }
  bool LoadedTheFiles() override;
  bool ReadyToStartComputing() override;
  void SetRunningWordsAtFileStart(int32_t n) override;
  bool UpdatedMarkupSections(TSectionStartsList& starts, int32_t text_number) override;
  bool MakeLastEntryEOT() override;
  void MarkLastWord(uint8_t flags) override;
  bool ProcessAfterWordHandling(double n_texts, const std::vector<std::u16string>& notes) override;
  bool SaveAs(const std::u16string& name, const std::vector<std::u16string>& notes,
              const TGridHeaderList& headings) override;
  void SetIndexHandlerUnicode(bool value) override;
  int32_t OverallIndexTypes() const override { return overall_index_types; }
  int32_t ThisFilesIndexEntries() const override { return this_files_index_entries; }
  std::u16string FileNameOfIndex() const override { return fFilename; }
  std::vector<std::u16string> TypeFileNotes() const override;
  TGridHeaderList TypeFileHeadings() const override;
  std::vector<std::u16string> DetailsOfCurrentSettings(bool clustering) override;
  TIndexTypeWalk TypeWalk() override;
  std::vector<int32_t> TextsOfWord(const std::u16string& word) override;
  int32_t AddHeadWordToExtras(bool unicode, const void* word, int64_t total) override;
  int32_t AddVariantToExtras(bool unicode, const void* word, int32_t freq, int32_t head) override;
  TQSBaseLemmaMatchCapableList& Relationships() override;

  // ---- building (one word; False when it could not be added) ----
  // hinted_units, hint and known_type as in HandleAWord.
  bool AddWord(const void* word, int32_t text_number, int64_t byte_position, int32_t running_words, uint8_t flags,
               int32_t& window_types, int32_t hinted_units = -1, uint64_t hint = 0, void** known_type = nullptr);
  bool Save(const std::vector<std::u16string>& notes, const TGridHeaderList& headings);
  void SetFileNameOfIndex(const std::u16string& name);
  void ConvertTokenTreeToUnicode();
  void SetTotalTokensInIndex(int32_t n) { TotalTokensInIndex = n; }
  bool SetGetAllTypes(bool) { IndexSettings.index_min_freq = 1; return true; }
  // Index minimum frequency, relationship and cluster settings from the
  // shared block.
  void ResetTheSettingsFromTextbuf();
  // Marks the types read for reading again when the index minimum
  // frequency now lets in types below the least frequency that was read;
  // clusters and relationships then read them again before their walk.
  void MarkTypesForRereadIfMinimumLowered();
  // Reads the types again (read mode) when they are marked; False with a
  // failure text when they cannot be read.
  bool RereadTypesIfMarked();
  bool types_modified = false;

  // ---- looking up types ----
  // Builds the types sorted by word (shares the tree's words).
  void SetupSortedWords();
  // Place of a word (UTF-16 text) in the sorted types, or -1.
  int32_t Find(std::u16string_view word);
  TIndexTypeRec* PointerFromWordType(uint32_t n) const { return TypeIndexTree.ByNumber(n & kTypeNumberMask); }
  const void* WordFromWordType(uint32_t n) const;
  std::u16string WidestringFromPointer(const void* w) const;
  int32_t CurrentTokenIndexSize() const;
  // Token record i; throws "Index Seek problem" when it cannot be read.
  TTokensFileRec IndexTokenRecFromN(int64_t i);
  // Types of the index: the type file's count (seeds never belong to it).
  int32_t Types() const { return types_in_file_; }

  // Every record of a type's chain in text order with its place: forward
  // only, at most freq steps, places below the record count. A record that
  // cannot be read throws "Index Seek problem".
  void ForEachPlaceOf(const TIndexTypeRec& type, const std::function<void(int64_t, const TTokensFileRec&)>& visit);

  // ---- queries ----
  TTokenRecAndPlaceList ListOfAllContextsToAWord(std::u16string_view word);
  void AddListOfAllContextsTo(std::u16string_view word, THitlinerJumpToList& list);
  THitlinerJumpToList AllContextsOf(std::u16string_view phrase);
  uint32_t WordNumberFromWord(std::u16string_view word);
  // Match-list traversal callback: the word is upper-cased into ItemsToProcess.
  void AddToItemsToProcess(const void* entry_word, bool unicode);
  std::u16string ProcessSelectionName() const;
  // UTF-16 text with a byte-order mark and CR LF line ends.
  bool ExportData(const std::u16string& file_name, int32_t text_stats_type, std::u16string_view word);

  // ---- clusters (IndexClusters.cpp) ----
  // Counts the clusters of every node word that passes the first filter and
  // reports them through OnClusterAddToWordlist, then calls
  // OnClustersDoneFindPhrases. False (with a failure text) for sizes above
  // 102, a text number outside the per-text trees or an unreadable index.
  bool ComputeClusters();
  // The words of a type pattern (TTypeRecArray) joined by spaces, the
  // wildcard as "*"; False (with the words before it) at a type number that
  // has no word.
  std::pair<std::u16string, bool> TypeRecArrayToString(const std::vector<uint32_t>& types) const;
  std::function<void(TIndexHandler&, const TClusterAddInfo&)> OnClusterAddToWordlist;
  std::function<void(TIndexHandler&)> OnClustersDoneFindPhrases;
  bool ClustersComputed = false;
  int32_t MostFrequentCluster = 0;

  // ---- relationships (IndexRelationships.cpp) ----
  using TOnSetOfIndexCollocateTokensHandler =
      std::function<void(TIndexHandler&, uint32_t base, int32_t base_freq, const TIndexCollocatesPairedRec&)>;
  // Clears and fills the relationships list; the event receives every
  // collocate reaching the minimum joint frequency (callers pass
  // MIIndexCollocateInfoAddToMIList). False (with a failure text) for a span
  // above 101 or an unreadable index.
  bool ComputeMIAssociation(const TOnSetOfIndexCollocateTokensHandler& event);
  void MIIndexCollocateInfoAddToMIList(TIndexHandler& sender, uint32_t base, int32_t base_freq,
                                       const TIndexCollocatesPairedRec& info);
  // The handler's list (made on first use).
  TRelationshipsList& RelationshipsList();
  bool RelationshipsComputed = false;
  // The node words of clusters and relationships, alphabetically.
  std::vector<TIndexTypeRec*> FirstFilterNodes();

  // ---- moving window (IndexMovingWindow.cpp) ----
  // Windows of `window_size` running words in `planned_runs` runs, the run j
  // starting at token j x (window_size div planned_runs); types of the
  // grammar words (compared without regard to case) are left out. nullptr
  // (with a failure text) for a size or run count below 1 or an unreadable
  // index.
  std::unique_ptr<TMovingWindow> ComputeMovingWindow(int32_t window_size, int32_t planned_runs,
                                                     const std::vector<std::u16string>& grammar_words);

  // ---- state ----
  TTokenFileStream* TokenStream() const { return fTokenFileStream.get(); }
  TTypeFileStream* TypeStream() const { return fTypeFileStream.get(); }
  TQSStatsList* IndexStats() const { return fStats; }
  TTextoriumholder* MaeHolder() const { return fMae; }
  const TIndexSectionStarts& MarkupSections() const { return fMarkupSectionStarts; }
  // Word routines for the index's words (compare, convert, copy).
  const TQSBaseHolder& Words() const { return word_holder_; }

  int32_t DudSeeds = 0;
  int32_t fHapaxes = 0;
  int32_t text_start_count = 0;
  int32_t stats_total_running_words = INT32_MAX;
  std::u16string fFilename;
  TIndexFileOpeningMode fIndexMode;
  bool fFilename_changed = false;
  bool fOk = false;
  TIndexProcessTypes process_selection = ipt_all;
  TTypeIndexTree TypeIndexTree;
  TTokenIndexTree TokenIndexTree;
  int32_t least_frequent_entry_showing = INT32_MAX;
  int32_t HashNumber = -1;
  int32_t TotalTokensInIndex = 0;
  int32_t overall_index_types = 0;
  int32_t this_files_index_entries = 0;
  std::vector<std::u16string> ItemsToProcess;
  settings::TWordlist_index_settings_rec IndexSettings{};
  std::u16string StatsFilename, MarkupSectionsFilename, TypeOrderFilename, TokenOrderFilename;

 private:
  void FailWith(const std::u16string& text);
  // False (with a failure naming the index) when the counts of the open
  // files disagree.
  bool FilesBelongTogether(int32_t token_records, int32_t tokens_identity);
  std::u16string failure_text_;   // the first failure FailWith recorded
  // The identity of the build, written into its four files (a new one for
  // each build, the files' own when opened for reading), and the identities
  // read from ".stats" and ".markup" (-1: no such file).
  int32_t build_identity_ = 0;
  int32_t stats_identity_ = -1;
  int32_t markup_identity_ = -1;
  int64_t types_freq_total_ = 0;  // the type file's frequencies added up (ReadAllTypes)
  // Room for one more token at place, from a byte position the token file
  // can hold; overall_running: the running words counted from the first
  // text of the index. Fails (False) when not.
  bool TokenFits(int64_t place, int64_t byte_position, int32_t running_words, int32_t& overall_running);
  // One more token of a type met before; window_types grows when the type
  // had not occurred yet in the current type/token window.
  void CountKnownType(TIndexTypeRec& rec, int32_t overall_running, int64_t place, int32_t& window_types);
  bool OpenExisting();
  bool LoadTheFilesOnce();
  bool CreateNew();
  bool ReadStatistics();
  bool SaveStatsAndMarkup();
  bool ReadAllTypes(TIndexFileOpeningMode mode);
  // Records of a type's chain (forward only, at most freq steps, below N).
  template <class Visit>
  void WalkChain(const TIndexTypeRec& t, Visit&& visit);
  void* WordInHolderEncoding(std::u16string_view word) const;
  bool NameDiffersFromOpened() const;

  void SetWordsUnicode(bool u);

  TTextoriumholder* fMae;
  // Word routines in the index's own encoding and locale (the holder's
  // encoding may differ, e.g. a word list checked against an index).
  TQSBaseHolder word_holder_;
  TQSStatsList* fStats;
  std::unique_ptr<TQSStatsList> own_stats_;
  TIndexSectionStarts fMarkupSectionStarts;
  std::unique_ptr<TTypeFileStream> fTypeFileStream;
  std::unique_ptr<TTokenFileStream> fTokenFileStream;
  std::vector<TIndexTypeRec*> types_by_number_;  // while building: the token tree's types
  int32_t types_in_file_ = 0;
  int64_t tokens_at_text_start_ = 0;
  // Running words (counted as last_running_word_count is) after which the
  // current type/token window began.
  int32_t window_start_ = 0;
  std::shared_ptr<TRelationshipsList> relationships_;
  int32_t text_offset_ = 0;  // texts already in an index opened to add texts
  std::u16string opened_base_;  // the name the files were opened under
  bool unicode_ = false;
};

// Installs the factory through which word-list holders make TIndexHandler.
void InstallIndexHandlerFactory();

// Why an index built with these settings could not be opened (its reader
// takes cluster sizes up to 102 words and a span of 0-101), or empty.
std::u16string IndexSettingsOutOfReach(const settings::TWordlist_index_settings_rec& r);

}  // namespace qs
