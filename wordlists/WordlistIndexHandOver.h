// The hand-over of running words from the word-list tree to an index: the
// one interface the index handler fills, shared by the tree and the chunk
// workers (which compute look-up hints for it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qs {

// The hand-over of running words to an index, filled by the index handler.
class TWordlistIndexHandOver {
 public:
  virtual ~TWordlistIndexHandOver() = default;
  // One running word, in this order: the tree's window type count (the index
  // adds 1 when the word is a type new to the current window), the word (zero-terminated, chunk encoding), its leading
  // tag (kept_tag_chars characters, or nullptr), the tag number, the word's
  // length, the kept-tag characters, the text's number, the word's byte
  // position in the text, the running-word count, the text's types so far
  // and the token flags (1 punctuation follows, 2 sentence end, 4 paragraph,
  // heading or section end). When hinted_units is 0 or more, the word is
  // exactly that many units long and `hint` is its WordHint, which the
  // index need not compute again. known_type, when given with a hint, is
  // a place the caller keeps for this spelling while it hands over one
  // chunk: the index puts its record of the word there and, finding one
  // there, does not look the word up again.
  virtual void HandleAWord(int32_t& window_types, const void* word, const void* tag, uint16_t tag_number,
                           int32_t w_len, int32_t kept_tag_chars, int32_t text_number,
                           int64_t byte_position, int32_t running_words, int32_t this_files_entries,
                           uint8_t flags, int32_t hinted_units = -1, uint64_t hint = 0,
                           void** known_type = nullptr) = 0;
  // A type/token window starts after running word `running_words` (the
  // count HandleAWord receives): a word counts as a type of the new window
  // (window_types grows) unless it occurred after that word in this text.
  virtual void WindowStartsAfter(int32_t running_words) {}
  // A word handed over before in this chunk: known_type is what HandleAWord
  // put in its known_type place (not nullptr), the rest as in HandleAWord.
  // The same as handing the word over again, without looking at it. False
  // when the index does not take words this way (then HandleAWord does).
  virtual bool HandleKnownWord(int32_t& window_types, void* known_type, int32_t text_number, int64_t byte_position,
                               int32_t running_words, uint8_t flags) {
    return false;
  }
  // A unit end met after the last word handed over in the current text (a
  // mark-up tag or a space between them, or the word ending it dropped by
  // a rule): the flags (2 sentence end, 4 paragraph, heading or section
  // end) join that word's. Nothing when the text has no word yet.
  virtual void MarkLastWord(uint8_t flags) {}
  // The reader found UTF-16 text: the index's stored words become UTF-16.
  virtual void ConvertToUnicode() {}
  // The words come from chunks cut on several threads: the index may use
  // a thread of its own too (to write its files while words come).
  virtual void AllowThreads() {}
  // Reading ahead, for words that will be handed over a little later (as
  // cut: the word handed over may yet differ, which costs only the early
  // read). WordHint is the look-up's hash of a word of `units` units in the
  // chunk's encoding; PrefetchSlot asks memory for where the hash leads;
  // PrefetchRecord, called once that has arrived, for the record found
  // there.
  virtual uint64_t WordHint(const void* word, int32_t units) const { return 0; }
  // WordHint of a word given as its bytes (units in the encoding the index
  // holds when the word reaches it). It reads nothing that changes while
  // words are handed over, so worker threads may call it.
  virtual uint64_t WordHintOfBytes(const void* word, size_t bytes) const { return 0; }
  virtual void PrefetchSlot(uint64_t hint) const {}
  virtual void PrefetchRecord(uint64_t hint) const {}
};

}  // namespace qs
