// The 19 exported functions of the list library. Each checks the tool index
// and the kind, catches every exception (log line, failure message, failure
// value) and never lets one reach the C caller.
#include <exception>
#include <string>

#include "lemmas/ListStore.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

using namespace qs::lemmas;
namespace rt = qs::rt;

namespace {

// True is -1 in every int16_t answer of this library. Flags coming in are compared with 0, so both
// 1 and -1 count as true there.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Building the message or handing it on can itself throw. The inner catch swallows that, because
// an exception leaving a noexcept function ends the process.
void Report(const char16_t* function, const char* what) noexcept {
  try {
    std::u16string msg = std::u16string(u"Lemmatix ") + function + u" failed: " + rt::Utf8ToUtf16(what);
    rt::Fail(msg);
  } catch (...) {
  }
}

// Runs body and gives back its value, or failure after any exception. R is deduced from the
// failure argument, which is why the pointer exports cast nullptr to their return type: a bare
// nullptr would make R std::nullptr_t.
template <class R, class F>
R Guarded(const char16_t* function, R failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    Report(function, e.what());
  } catch (...) {
    Report(function, "unknown error");
  }
  return failure;
}

// Gives nullptr for an index of kToolCount or more, so callers test the pointer instead of the
// index.
TLemmaList* LemmaListOf(uint8_t index) {
  return index < kToolCount ? Store().LemmaLists[index].get() : nullptr;
}

// The copies handed out by the word-replacement exports, one pair per export.
struct ChangedWord {
  // A returned pointer looks into one of these two strings. It holds until the same export next
  // writes that string, so a caller who wants to keep the word must copy it first.
  std::u16string w;
  std::string a;
};

// Three outcomes: nullptr when the tool has no lemma list, the caller's own pointer when nothing
// replaces the word, or a pointer into out with the headword. With the pair "go -> went", "went"
// gives "go", while an unlisted "tree" comes back as the same pointer.
const void* ChangeWord(uint8_t index, const void* word, int16_t as_unicode, ChangedWord& out) {
  TLemmaList* list = LemmaListOf(index);
  if (list == nullptr) return nullptr;
  if (word == nullptr) return word;
  // The word is brought into the list's encoding before the look-up, so a
  // word of the other encoding is never read past its terminator.
  const void* probe = list->CopyOfPointer(word, as_unicode != 0);
  TLemmaEntryRec found = list->FoundVariant(probe);
  // A null headword means either that the word was not found or that it met one of the seed
  // entries, which carry no headword.
  if (found.headword == nullptr) return word;
  if (as_unicode != 0) {
    out.w = found.headword;
    return out.w.c_str();
  }
  // Headwords are kept in UTF-16 even in a list of 8-bit variants, so the 8-bit answer has to be
  // converted here.
  out.a = rt::Utf16ToCodePage(0, found.headword);
  return out.a.c_str();
}

}  // namespace

extern "C" {

LEMMATIX_API int16_t LoadedOne(uint8_t index, const char16_t* file_name, uint8_t kind,
                               TAnnounceNumberAndMessageProc nlines_proc, void* nlines_context,
                               TShowSomeProgressProc progress_proc, void* progress_context,
                               uint32_t lcid, TCaseSensitivity case_sensitivity,
                               int16_t commas_allowed) {
  return Guarded(u"LoadedOne", kFalse, [&]() -> int16_t {
    TReadFileTree* list = Store().List(index, kind);
    if (list == nullptr || file_name == nullptr) return kFalse;
    // Clearing also drops the carried-over headword and the pair count, so lemma pairs of an
    // earlier file do not mix with the new ones.
    if (kind == kLemmaKind) list->Clear();
    if (kind == kMatchKind) list->allow_strings_with_commas = commas_allowed != 0;
    // A file that was read but gave no usable data counts as a failure. For lemma lists AddPair
    // sets This_list_has_data, so at least one well-formed pair is needed.
    bool ok = list->LoadFromFile(nlines_proc, nlines_context, progress_proc, progress_context, lcid,
                                 case_sensitivity, file_name) &&
              list->This_list_has_data;
    // Lemma lists report their pairs, not their lines: a refused line or a repeated variant is not
    // in this total. The cast is valid only because kind was tested first.
    if (ok && kind == kLemmaKind) list->TellTotalLines(static_cast<TLemmaList*>(list)->lemma_pair_entries);
    return ok ? kTrue : kFalse;
  });
}

LEMMATIX_API void CancelOne(uint8_t index, uint8_t kind) {
  Guarded(u"CancelOne", 0, [&] {
    // Only raises the flag: nothing is cleared or freed here, and the call does not wait for the
    // work in progress to end.
    if (TReadFileTree* list = Store().List(index, kind)) list->cancelled = true;
    return 0;
  });
}

LEMMATIX_API int16_t ClearOne(uint8_t index, uint8_t kind) {
  return Guarded(u"ClearOne", kFalse, [&]() -> int16_t {
    // The index is tested on its own because a null list could also come from an unknown kind,
    // which has to answer true.
    if (index >= kToolCount) return kFalse;
    if (TReadFileTree* list = Store().List(index, kind)) list->Clear();
    return kTrue;  // also for a kind above 3, which clears nothing
  });
}

LEMMATIX_API const void* FoundInTheList(uint8_t index, const void* word, int16_t word_is_unicode,
                                        uint8_t kind) {
  return Guarded(u"FoundInTheList", static_cast<const void*>(nullptr), [&]() -> const void* {
    TReadFileTree* list = Store().List(index, kind);
    if (list == nullptr || word == nullptr) return nullptr;
    const void* probe = list->CopyOfPointer(word, word_is_unicode != 0);
    // For lemma lists the answer is the UTF-16 headword itself, whatever word_is_unicode says. It
    // points into the list and is valid only until the list is cleared.
    if (kind == kLemmaKind) return static_cast<TLemmaList*>(list)->FoundVariant(probe).headword;
    return static_cast<TMatchList*>(list)->FoundWord(probe);
  });
}

LEMMATIX_API const char16_t* LemmaVariantsOf(uint8_t index, const char16_t* headword,
                                             const char16_t* separator) {
  return Guarded(u"LemmaVariantsOf", static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
    TLemmaList* list = LemmaListOf(index);
    // A missing list gives nullptr, but an unknown or null headword gives an empty string, so the
    // caller can tell the two apart.
    return list != nullptr ? list->LemmaVariantsOf(headword, separator) : nullptr;
  });
}

LEMMATIX_API const char16_t* LemmaHeadWords(uint8_t index, int32_t i) {
  return Guarded(u"LemmaHeadWords", static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
    TLemmaList* list = LemmaListOf(index);
    // Sorted does no range check of its own, so i must be proved to lie in 0 to Count() - 1 here.
    if (list == nullptr || i < 0 || static_cast<size_t>(i) >= list->headwords.Count()) return nullptr;
    return list->headwords.Sorted(static_cast<size_t>(i)).text.c_str();
  });
}

LEMMATIX_API int32_t LemmaHeadWordsCount(uint8_t index) {
  return Guarded(u"LemmaHeadWordsCount", int32_t{0}, [&]() -> int32_t {
    TLemmaList* list = LemmaListOf(index);
    // Counts headwords, not pairs: "go -> went" and "go -> gone" make one headword and two pairs.
    // This is the upper bound for the index of LemmaHeadWords.
    return list != nullptr ? static_cast<int32_t>(list->headwords.Count()) : 0;
  });
}

LEMMATIX_API int32_t LemmaPairEntriesAltogether(uint8_t index) {
  return Guarded(u"LemmaPairEntriesAltogether", int32_t{0}, [&]() -> int32_t {
    TLemmaList* list = LemmaListOf(index);
    return list != nullptr ? list->lemma_pair_entries : 0;
  });
}

LEMMATIX_API int32_t MatchListWordsCount(uint8_t index) {
  return Guarded(u"MatchListWordsCount", int32_t{0}, [&]() -> int32_t {
    TReadFileTree* list = Store().List(index, kMatchKind);
    // A bad index and an empty list both give 0.
    return list != nullptr ? list->lines : 0;
  });
}

LEMMATIX_API int32_t StopListWordsCount(uint8_t index) {
  return Guarded(u"StopListWordsCount", int32_t{0}, [&]() -> int32_t {
    TReadFileTree* list = Store().List(index, kStopKind);
    return list != nullptr ? list->lines : 0;
  });
}

LEMMATIX_API void TraverseLemmasDoing(uint8_t index, THandleLemmaProc proc, void* context) {
  Guarded(u"TraverseLemmasDoing", 0, [&] {
    if (TLemmaList* list = LemmaListOf(index)) {
      // The procedure and its context stay in the list after the traversal, until the next
      // traversal export replaces them. A null proc is harmless for lemma lists, as Do_In_Order
      // returns at once.
      list->ShowProc = {proc, context};
      list->Traverse();
    }
    return 0;
  });
}

namespace {
// Shared by the match, relation and stop exports; function is the name that appears in a failure
// message. Never pass kLemmaKind: the cast to TMatchList would then be wrong.
void TraverseMatchKind(const char16_t* function, uint8_t index, uint8_t kind, THandleMatchProc proc,
                       void* context) {
  Guarded(function, 0, [&] {
    if (auto* list = static_cast<TMatchList*>(Store().List(index, kind))) {
      list->ShowProc = {proc, context};
      list->Traverse();
    }
    return 0;
  });
}
}  // namespace

LEMMATIX_API void TraverseMatchesDoing(uint8_t index, THandleMatchProc proc, void* context) {
  TraverseMatchKind(u"TraverseMatchesDoing", index, kMatchKind, proc, context);
}

LEMMATIX_API void TraverseRelationsDoing(uint8_t index, THandleMatchProc proc, void* context) {
  TraverseMatchKind(u"TraverseRelationsDoing", index, kRelationKind, proc, context);
}

LEMMATIX_API void TraverseStopsDoing(uint8_t index, THandleStopProc proc, void* context) {
  TraverseMatchKind(u"TraverseStopsDoing", index, kStopKind, proc, context);
}

LEMMATIX_API int32_t TraversedOne(uint8_t index, int32_t max_to_show, uint8_t kind) {
  return Guarded(u"TraversedOne", int32_t{0}, [&]() -> int32_t {
    // The switch below indexes the store's arrays directly, so this test is what keeps the index
    // in range.
    if (index >= kToolCount) return 0;
    TListStore& store = Store();
    TShowClass& collector = store.ShowCollector;
    // There is one collector for all tools and kinds. Each call drops the strings of the one
    // before, so read them with GetAString before traversing another list. An unknown kind leaves
    // it empty and returns 0.
    collector.Clear();
    collector.max_To_Show = max_to_show;
    switch (kind) {
      case kLemmaKind:
        store.LemmaLists[index]->ShowProc = {&TShowClass::ShowALemma, &collector};
        store.LemmaLists[index]->Traverse();
        break;
      case kMatchKind:
        store.MatchLists[index]->ShowProc = {&TShowClass::ShowAMatch, &collector};
        store.MatchLists[index]->Traverse();
        break;
      case kStopKind:
        store.StopLists[index]->ShowProc = {&TShowClass::ShowAMatch, &collector};
        store.StopLists[index]->Traverse();
        break;
      case kRelationKind:
        store.RelationLists[index]->ShowProc = {&TShowClass::ShowARelation, &collector};
        store.RelationLists[index]->Traverse();
        break;
      default:
        break;
    }
    return static_cast<int32_t>(collector.StringList.size());
  });
}

LEMMATIX_API const void* GetAString(int32_t i, int16_t as_unicode, uint32_t lcid) {
  static ChangedWord copy;
  return Guarded(u"GetAString", static_cast<const void*>(nullptr), [&]() -> const void* {
    const auto& strings = Store().ShowCollector.StringList;
    // Valid indexes run from 0 to one less than the last TraversedOne result.
    if (i < 0 || static_cast<size_t>(i) >= strings.size()) return nullptr;
    if (as_unicode != 0) {
      // The string is copied out, so the returned pointer outlives the next TraversedOne, which
      // empties the collector.
      copy.w = strings[static_cast<size_t>(i)];
      return copy.w.c_str();
    }
    copy.a = rt::Utf16ToCodePage(0, strings[static_cast<size_t>(i)]);
    return copy.a.c_str();
  });
}

LEMMATIX_API const void* WordlistChangeWord(uint8_t index, const void* word, uint32_t lcid,
                                            int16_t as_unicode) {
  // Each word-replacement export has its own copy, so a result from one is not overwritten by a
  // call to another.
  static ChangedWord copy;
  return Guarded(u"WordlistChangeWord", static_cast<const void*>(nullptr),
                 [&] { return ChangeWord(index, word, as_unicode, copy); });
}

LEMMATIX_API const void* HitlinerChangeWord(const void* word, uint32_t lcid, int16_t as_unicode) {
  static ChangedWord copy;
  // The tool index is fixed at 1 here and at 2 in KeyWordsChangeWord; only WordlistChangeWord lets
  // the caller choose.
  return Guarded(u"HitlinerChangeWord", static_cast<const void*>(nullptr),
                 [&] { return ChangeWord(1, word, as_unicode, copy); });
}

LEMMATIX_API const void* KeyWordsChangeWord(const void* word, uint32_t lcid, int16_t as_unicode) {
  static ChangedWord copy;
  return Guarded(u"KeyWordsChangeWord", static_cast<const void*>(nullptr),
                 [&] { return ChangeWord(2, word, as_unicode, copy); });
}

}  // extern "C"
