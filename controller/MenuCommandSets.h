// The menu commands each kind of list offers: sets of menu tags over 0..231,
// the commands of every window (BaseMenuCommands), those of a list type
// shown in a grid kind (MenuCommandsForListType) and the families of list
// types whose menus are fitted alike.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace qs {

inline constexpr int kMenuTagSetSize = 232;
using TMenuTagSet = std::bitset<kMenuTagSetSize>;

// Whether the commands of the next version are offered (never, here).
inline constexpr bool Global_Reserved_For_Next_version = false;

// A set of single tags and inclusive ranges {first, last}.
struct TTagRange {
  int first;
  int last;
  TTagRange(int tag) : first(tag), last(tag) {}  // NOLINT: a single tag
  TTagRange(int a, int b) : first(a), last(b) {}
};
TMenuTagSet TagSet(std::initializer_list<TTagRange> ranges);

// The list types whose lists can take lemmas: 0, 1, 5, 23.
bool InLemmatisableListTypes(uint8_t list_type);

// 3, 8, 60-66, 69, 71, 80, 91, 144, 145, 161, 207; 72 for the word-list tool
// (and 146 with the next version's commands); 56 while logging is on.
TMenuTagSet BaseMenuCommands();
TMenuTagSet MenuCommandsForListType(uint8_t list_type, uint8_t grid_kind);
// 0 for 0, 6-9, 19; 1 for 1, 11, 18, 24; 10 for 5, 10, 12-14; else the type.
uint8_t MenuFamilyOfListType(uint8_t list_type);

}  // namespace qs
