// TWordlistIndexHandler: what the word-list holder uses of a word-list index
// handler. The handler itself lives in a layer above the holder (indexes/),
// so the holder reaches it through this interface and makes one through a
// factory that the index layer installs (InstallIndexHandlerFactory of
// indexes/IndexHandler.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseGridHeadings.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistTree.h"

namespace qs {

class TTextoriumholder;
class TQSStatsList;
class TSectionStartsList;

// Opening modes of an index: create, open to add texts, open to read.
enum TIndexFileOpeningMode : uint8_t { ifom_create = 0, ifom_add = 1, ifom_read = 2 };

class TWordlistIndexHandler : public TWordlistIndexHandOver {
 public:
  ~TWordlistIndexHandler() override = default;

  virtual bool OK() const = 0;
  // What made the handler fail (a write to a full disk), "" when nothing did.
  virtual std::u16string FailureText() const { return {}; }
  // Opens or creates the index files; False with a failure text.
  virtual bool LoadedTheFiles() = 0;
  virtual bool ReadyToStartComputing() = 0;
  // At the start of each text: the run's running words so far.
  virtual void SetRunningWordsAtFileStart(int32_t n) = 0;
  // After each text: its section starts (moved out of `starts`) with its
  // 1-based text number, then its last token marked as the end of the text.
  virtual bool UpdatedMarkupSections(TSectionStartsList& starts, int32_t text_number) = 0;
  virtual bool MakeLastEntryEOT() = 0;
  // Ends a computation: notes added, the index saved.
  virtual bool ProcessAfterWordHandling(double n_texts, const std::vector<std::u16string>& notes) = 0;
  // Saves under `name` (the four files named after it) with the given notes
  // and headings; the lemma joins are copied in first by the caller.
  virtual bool SaveAs(const std::u16string& name, const std::vector<std::u16string>& notes,
                      const TGridHeaderList& headings) = 0;
  virtual void SetIndexHandlerUnicode(bool value) = 0;

  virtual int32_t OverallIndexTypes() const = 0;
  virtual int32_t ThisFilesIndexEntries() const = 0;
  virtual std::u16string FileNameOfIndex() const = 0;
  // Notes and grid headings of the open type file.
  virtual std::vector<std::u16string> TypeFileNotes() const = 0;
  virtual TGridHeaderList TypeFileHeadings() const = 0;
  // Setting lines for the notes (clusters or relationships).
  virtual std::vector<std::u16string> DetailsOfCurrentSettings(bool clustering) = 0;
  // Every type read, in type-number order (word in the holder's encoding).
  virtual TIndexTypeWalk TypeWalk() = 0;
  // Text numbers (from 1) of every occurrence of a word.
  virtual std::vector<int32_t> TextsOfWord(const std::u16string& word) = 0;
  // Lemma joins of a word list copied to the index before a save.
  virtual int32_t AddHeadWordToExtras(bool unicode, const void* word, int64_t total) = 0;
  virtual int32_t AddVariantToExtras(bool unicode, const void* word, int32_t freq, int32_t head) = 0;
  // The index's relationships list (list type 28), made on first use; the
  // handler owns it.
  virtual TQSBaseLemmaMatchCapableList& Relationships() = 0;
};

// Makes a handler for a holder: (holder, statistics list, file name, mode).
using TIndexHandlerFactory = std::function<std::unique_ptr<TWordlistIndexHandler>(
    TTextoriumholder* holder, TQSStatsList* stats, const std::u16string& name, TIndexFileOpeningMode mode)>;

// The process-wide factory; empty until the index layer installs one.
TIndexHandlerFactory& DefaultIndexHandlerFactory();

}  // namespace qs
