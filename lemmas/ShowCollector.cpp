// The display collector of the list library.
#include "lemmas/ShowCollector.h"

#include "platform/locale.h"

namespace qs::lemmas {

namespace {

std::u16string AsUtf16(const void* text, bool in_unicode) {
  if (text == nullptr) return {};
  if (in_unicode) return std::u16string(static_cast<const char16_t*>(text));
  return rt::CodePageToUtf16(0, static_cast<const char*>(text));
}

// Room for one more string: the collector stops once it holds more than
// max_To_Show strings.
bool HasRoom(TShowClass* c) { return static_cast<int64_t>(c->StringList.size()) <= c->max_To_Show; }

}  // namespace

void TShowClass::ShowALemma(void* context, const TLemmaEntryRec* entry, TCaseSensitivity cs,
                            int16_t in_unicode, int16_t, int32_t, int32_t) {
  auto* self = static_cast<TShowClass*>(context);
  if (self == nullptr || entry == nullptr) return;
  self->case_sensitivity = cs;
  if (!HasRoom(self)) return;
  std::u16string s = AsUtf16(entry->variant, in_unicode != 0);
  s += u" (";
  if (entry->headword != nullptr) s += entry->headword;
  s += u")";
  self->StringList.push_back(std::move(s));
}

void TShowClass::ShowAMatch(void* context, const TMatchEntryRec* entry, TCaseSensitivity cs,
                            int16_t in_unicode, int16_t, int32_t, int32_t) {
  auto* self = static_cast<TShowClass*>(context);
  if (self == nullptr || entry == nullptr) return;
  self->case_sensitivity = cs;
  if (!HasRoom(self)) return;
  self->StringList.push_back(AsUtf16(entry->word, in_unicode != 0));
}

}  // namespace qs::lemmas
