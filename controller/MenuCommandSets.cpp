// The menu command sets per list type; see MenuCommandSets.h.
#include "controller/MenuCommandSets.h"

#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {

// Works out a set of numeric menu tags for a list type, and separately folds list types into
// families. MenuCommandsForListType starts from the common and base sets, lets one switch case
// add, remove or replace tags, and finishes with a step that adds or strips the lemma tags. Some
// cases build on another type's finished set through recursion. The base set depends on the
// current tool and the log state, so the same arguments can give different results at different
// times.
TMenuTagSet TagSet(std::initializer_list<TTagRange> ranges) {
  TMenuTagSet s;
  // Both ends are included, so {60, 66} sets seven tags. Tags outside the set's size are dropped
  // silently, and a range whose first exceeds its last adds nothing.
  for (const TTagRange& r : ranges)
    for (int t = r.first; t <= r.last; ++t)
      if (t >= 0 && t < kMenuTagSetSize) s.set(static_cast<size_t>(t));
  return s;
}

bool InLemmatisableListTypes(uint8_t list_type) {
  return list_type == 0 || list_type == 1 || list_type == 5 || list_type == 23;
}

TMenuTagSet BaseMenuCommands() {
  TMenuTagSet s = TagSet({3, 8, {60, 66}, 69, 71, 80, 91, 144, 145, 161, 207});
  if (rt::CurrentTool() == 0) {
    s.set(72);
    if (Global_Reserved_For_Next_version) s.set(146);
  }
  if (rt::RuntimeLog().Keeping()) s.set(56);
  return s;
}

namespace {

TMenuTagSet CommonSet() {
  return TagSet({{0, 6}, 8, {10, 15}, 17, 21, 22, 24, 26, 28, 29, 33, 37, 54, {60, 65}, 69, 71, {78, 83}, 85, 91,
                 103, 110, 111, 164, 166, 170, {176, 178}, 180, 184, 186, 194, 198});
}

}  // namespace

TMenuTagSet MenuCommandsForListType(uint8_t L, uint8_t G) {
  // Passes G on unchanged, so types 3, 4, 23 and 28, which lead back to type 0, also get its
  // G-dependent tags. The chains must stay free of cycles; the longest is 28 to 23 to 0.
  const auto M = [G](uint8_t x) { return MenuCommandsForListType(x, G); };
  TMenuTagSet R = CommonSet() | BaseMenuCommands();
  switch (L) {
    case 0: case 6: case 7: case 8: case 9:
      R |= TagSet({7, 23, 25, 40, 42, {48, 50}, 52, 53, 72, 90, 93, {104, 108}, 114, {156, 158}, 162, 175, 179, 193,
                   201, 209, 210, {219, 221}, 223});
      R.reset(194);
      if (G == 7) R |= TagSet({89, 194});
      if (G == 6) R |= TagSet({89, {96, 99}, 112, 126, 127, 194, 202});
      break;
    case 1: case 11: case 16: case 18: case 24:
      R |= TagSet({7, 23, 25, {38, 42}, 50, 52, 72, 90, {96, 99}, {105, 108}, 114, 126, 127, {156, 158}, 179, 193, 209,
                   {219, 221}, 223});
      // Without inner braces these are two single tags, not the range 46 to 195.
      if (L == 11) R |= TagSet({46, 195});
      if (L == 1) R.set(194);
      break;
    case 2:
      R = TagSet({45, {105, 108}, 175, 211}) | M(1);
      R.reset(164);
      break;
    case 3:
      R = M(0);
      break;
    case 4: {
      TMenuTagSet inner = TagSet({{105, 108}, 196}) | M(0);
      // Type 0 brings in 104 with its range 104 to 108, so it has to go after the union.
      inner.reset(104);
      R = TagSet({53, 194, 195}) | inner;
      break;
    }
    case 5:
      R |= TagSet({7, 25, 34, 38, 44, 52, 53, {96, 99}, 105, 108, 114, 126, 127, 150, {155, 158}, 179, 193, 209, 210,
                   {219, 221}, 223});
      R.reset(194);
      break;
    case 10:
      R |= TagSet({30, 31, 34, 39, 40, 42, 44, 58, 73, 75, 77, 86, 87, 95, 100, 101, 105, 108, 112, 114, {117, 121},
                   138, {141, 143}, 154, 163, 165, {181, 183}, 197, 199, 200});
      break;
    case 12:
      R |= TagSet({39, 46, 55, 58, {105, 108}, 114, 195});
      R.reset(194);
      break;
    case 13:
      R |= TagSet({42, 58, 179});
      break;
    case 14:
      R |= TagSet({44, 58, 150, 179});
      R.reset(194);
      break;
    case 15:
      R = TagSet({43}) | M(1);
      break;
    case 17:
      R &= ~TagSet({{10, 15}, 194});
      R |= TagSet({17, 23, 40, 58});
      break;
    case 19:
      R |= TagSet({{105, 108}, 162, 195});
      R.reset(194);
      break;
    case 20:
      R.set(58);
      R.reset(194);
      break;
    case 21: case 22: case 29:
      R &= ~TagSet({{4, 6}, 8, {10, 15}, 24, 28, 37, 54, 66, 69, 81, 180, 194});
      R |= TagSet({17, 20, 23, 32, 70, 73});
      if (L == 22) R.reset(2);
      if (L == 21) R.set(130);
      break;
    case 23:
      // 194 is added again here because type 0 drops it unless G is 6 or 7.
      R = TagSet({38, 42, 50, 53, 151, 175, 194}) | M(0);
      R &= ~TagSet({164, 201});
      break;
    case 25:
      R = BaseMenuCommands() & ~TagSet({24, 28, 164});
      if (rt::CurrentTool() == 5) R &= ~TagSet({2, 6, 8, {10, 15}, 37, 54, 66, 69, 81, 180});
      break;
    case 26:
      R = (TagSet({26}) | BaseMenuCommands()) & ~TagSet({24, 28, 164});
      break;
    case 27:
      R = (TagSet({2, 4, 22, 26, 40, 57}) | BaseMenuCommands()) & ~TagSet({24, 28, 164});
      break;
    case 28:
      R = M(23);
      break;
    case 30: {
      TMenuTagSet base = BaseMenuCommands();
      base.reset(164);
      R = TagSet({0, 2, 3, 22, 24, 26, 28, 38, 51, {60, 65}, 71, 80, 81, 91, 103, 160}) | base;
      break;
    }
    case 31: case 32: case 41:
      // Clears the common and base tags too, and the closing step adds nothing for these types.
      R.reset();
      break;
    case 33:
      R |= TagSet({44, 50, 96, 98, 99, 126, 127, 179});
      break;
    case 34:
      R |= TagSet({44, 50, 179});
      break;
    default:
      break;
  }
  const TMenuTagSet lemma = TagSet({18, 19, 20, 47, 167, 208});
  if (L <= 47 && InLemmatisableListTypes(L)) {
    // Types 21, 22 and 29 skip both branches because their case sets tag 20, which the removal
    // below would take out again.
    R |= lemma;
  } else if (L != 21 && L != 22 && L != 29) {
    // Also cleans up what recursion brought in: type 3 copies type 0 with its lemma tags and 48,
    // then loses them here. Types 6 to 9 lose the 48 set in their own case.
    R &= ~(lemma | TagSet({48}));
  }
  return R;
}

// These groups differ from the switch cases above: type 16 shares type 1's commands but stays its
// own family, and type 5 falls under 10.
uint8_t MenuFamilyOfListType(uint8_t list_type) {
  switch (list_type) {
    case 0: case 6: case 7: case 8: case 9: case 19:
      return 0;
    case 1: case 11: case 18: case 24:
      return 1;
    case 5: case 10: case 12: case 13: case 14:
      return 10;
    default:
      return list_type;
  }
}

}  // namespace qs
