// What the word list and the key-word list ask of the word-list holder that
// owns them. The word-list holder implements this interface next to its
// holder base; the lists find it with WordListHolderLinkOf(holder) and fall
// back to neutral answers (no statistics, no index, zeroed settings) when
// their holder is some other kind (a keywords holder, a test holder).
#pragma once

#include "engine/BaseHolder.h"
#include "results/Signatures.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TQSStatsList;
class TQSWordList;

class TWordListHolderLink {
 public:
  virtual ~TWordListHolderLink() = default;
  // The holder's per-text statistics list (nullptr when it has none).
  virtual TQSStatsList* StatsListOfHolder() = 0;
  // The holder's word list (list type 0) or index word list (23); nullptr
  // when it has none.
  virtual TQSWordList* WordListOfHolder(TTextoriumList list_type) = 0;
  // The holder's own copy of the word-list settings (24 bytes).
  virtual const settings::TWordlist_settings_rec& WordlistSettingsOfHolder() const = 0;
  // An index is open (the holder has an index handler).
  virtual bool HolderHasIndexHandler() const = 0;
};

inline TWordListHolderLink* WordListHolderLinkOf(TQSBaseHolder* holder) {
  return dynamic_cast<TWordListHolderLink*>(holder);
}
inline const TWordListHolderLink* WordListHolderLinkOf(const TQSBaseHolder* holder) {
  return dynamic_cast<const TWordListHolderLink*>(holder);
}

// Fields of the 24-byte word-list settings by their names.
inline int16_t TypeTokenBasis(const settings::TWordlist_settings_rec& r) {
  return static_cast<int16_t>(r.value0);
}
inline int16_t MinTexts(const settings::TWordlist_settings_rec& r) {
  return static_cast<int16_t>(r.value2);
}
inline int32_t MaxFrequency(const settings::TWordlist_settings_rec& r) { return r.value16; }
inline uint8_t CaseSensitive(const settings::TWordlist_settings_rec& r) { return r.reserved20; }
inline uint8_t MinFrequency(const settings::TWordlist_settings_rec& r) { return r.option21; }
inline uint8_t MinWordLength(const settings::TWordlist_settings_rec& r) { return r.option22; }
inline uint8_t MaxWordLength(const settings::TWordlist_settings_rec& r) { return r.option23; }

}  // namespace qs
