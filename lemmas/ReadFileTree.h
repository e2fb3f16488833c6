// TReadFileTree: a list read from a plain-text list file into a seeded search
// tree keyed by ordinal comparison of each entry's first string. The file is
// UTF-16 when it begins with a byte-order mark (either order); UTF-8 (read
// into a UTF-16 list) when it begins with the UTF-8 signature, or when the
// locale is a UTF-8 one and the file is valid UTF-8 beyond plain ASCII;
// otherwise 8-bit text of the system code page. Items end at line ends and (unless commas are allowed) at commas;
// ";" and "[" start comment lines. Entries and their strings live in an arena
// owned by the list until it is cleared or reloaded.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/GeneralTree.h"
#include "lemmatix.h"
#include "platform/trimmed.h"

namespace qs::lemmas {

// TLemmaMatchStopOptions
enum : uint8_t { kLemmaKind = 0, kMatchKind = 1, kStopKind = 2, kRelationKind = 3 };
constexpr int kToolCount = 18;
constexpr int kKindCount = 4;

// Display names of the list kinds: 0 lemma lists, 1 match and relation
// lists, 2 stop lists.
extern const char16_t* const LemmaMatchStopnames_of_processes[3];

// Whether a text holds a part in angle brackets ("<...>").
bool HasAngleBracketedPart(const void* text, bool in_unicode);

class TReadFileTree : public TGeneral_Tree {
 public:
  TReadFileTree(TCaseSensitivity aCase_sensitivity, int name_entry);

  // Loads a file: false (list untouched) when it does not exist; otherwise
  // clears the list and reads it. Throws when the file cannot be read.
  bool LoadFromFile(TAnnounceNumberAndMessageProc aSetNLinesProc, void* nlines_context,
                    TShowSomeProgressProc aProgressProc, void* progress_context, uint32_t anLCID,
                    TCaseSensitivity ACaseSensitivity, const std::u16string& Filename);
  // Reads the whole content of a list file (the list is already cleared).
  bool LoadFromStream(std::string bytes);
  void TellTotalLines(int32_t n);
  // p itself when in the list's encoding, else p converted (at most 255
  // characters) into the shared buffer of the list's encoding.
  const void* CopyOfPointer(const void* p, bool p_in_unicode);

  void Clear() override;
  bool LoadedOK() const { return This_list_has_data; }

  // One trimmed, non-empty item of the file; true when it counts as an
  // accepted line. item.data()[item.size()] is 0 during the call.
  virtual bool FormatIsOKA(std::string_view item) = 0;
  virtual bool FormatIsOKW(std::u16string_view item) = 0;
  virtual void SetUsingUnicode(bool value) { using_unicode = value; }
  bool IsASeed(const void* a) override;

  bool This_list_has_data = false;
  TCaseSensitivity case_sensitivity = 0;
  uint32_t fLCID = 0x0409;
  char16_t name_of_process[101] = {};
  int32_t lines = 0;
  bool cancelled = false;
  bool using_unicode = false;
  bool allow_strings_with_commas = false;

 protected:
  // Searches the tree for an entry whose first string equals text (in the
  // list's encoding, zero-terminated); leaves the descent for
  // Add_One_To_Nearest.
  anything_ptr FindText(const void* text);
  // Inserts a new entry right after a FindText that found nothing.
  void InsertAfterFind(void* entry);
  // Zero-terminated copies in the arena.
  const char* NewStringA(std::string_view s);
  const char16_t* NewStringW(std::u16string_view s);
  void* NewEntry(size_t size);

 private:
  template <class Ch>
  void ParseText(Ch* text, size_t length);
  int32_t CompareEntries(const void* a, const void* b) const;

  TAnnounceNumberAndMessageProc fSetNLinesProc = nullptr;
  void* fSetNLinesContext = nullptr;
  TShowSomeProgressProc fProgressProc = nullptr;
  void* fProgressContext = nullptr;
  const void* probe_ = nullptr;  // a key-only entry for searches
  std::pmr::monotonic_buffer_resource arena_{16384};
};

}  // namespace qs::lemmas
