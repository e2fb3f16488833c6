// The temporary variant of the settings block: a 16-byte record (type tag,
// three reserved words, 8 value bytes) that any process of the suite may read.
// Only types whose value lies inside the record are accepted; a value that
// refers to memory would mean nothing to another process. Two variants are
// compared as values (int32 1 equals double 1.0), as setstore7.h documents.
#include <cmath>
#include <cstring>
#include <optional>

#include "setstore7.h"
#include "settings/AccessorsCore.h"

using namespace qs::settings::accessors;  // NOLINT: helpers read best unqualified

namespace {

static_assert(sizeof(SetstoreVariant) == sizeof(qs::settings::TTempVariantRec));

enum VariantType : uint16_t {
  kEmpty = 0,
  kNull = 1,
  kInt16 = 2,
  kInt32 = 3,
  kFloat = 4,
  kDouble = 5,
  kCurrency = 6,
  kDate = 7,
  kError = 10,
  kBoolean = 11,
  kInt8 = 16,
  kUInt8 = 17,
  kUInt16 = 18,
  kUInt32 = 19,
  kInt64 = 20,
  kUInt64 = 21,
};

// Bytes of the value that a type uses; 0 for a type that is refused.
size_t ValueWidth(uint16_t vt) {
  switch (vt) {
    case kEmpty: case kNull: return 0;
    case kInt8: case kUInt8: return 1;
    case kInt16: case kUInt16: case kBoolean: return 2;
    case kInt32: case kUInt32: case kFloat: case kError: return 4;
    case kDouble: case kCurrency: case kDate: case kInt64: case kUInt64: return 8;
    default: return 0;
  }
}

bool Accepted(uint16_t vt) { return vt == kEmpty || vt == kNull || ValueWidth(vt) != 0; }

template <typename T>
T ValueAs(const SetstoreVariant& v) {
  T value;
  std::memcpy(&value, v.value, sizeof(T));
  return value;
}

// A numeric value: exact in ten-thousandths for integers and currency, a
// long double for floating types.
struct Number {
  bool exact;
  __int128 scaled;  // value x 10,000 when exact
  long double real;
};

std::optional<Number> NumberOf(const SetstoreVariant& v) {
  auto exact = [](__int128 units) { return Number{true, units * 10000, static_cast<long double>(units)}; };
  switch (v.vt) {
    case kInt8: return exact(ValueAs<int8_t>(v));
    case kUInt8: return exact(ValueAs<uint8_t>(v));
    case kInt16: return exact(ValueAs<int16_t>(v));
    case kUInt16: return exact(ValueAs<uint16_t>(v));
    case kInt32: return exact(ValueAs<int32_t>(v));
    case kUInt32: return exact(ValueAs<uint32_t>(v));
    case kInt64: return exact(ValueAs<int64_t>(v));
    case kUInt64: return exact(ValueAs<uint64_t>(v));
    case kBoolean: return exact(ValueAs<int16_t>(v) != 0 ? -1 : 0);
    case kCurrency: {
      const int64_t c = ValueAs<int64_t>(v);
      return Number{true, c, static_cast<long double>(c) / 10000.0L};
    }
    case kFloat: return Number{false, 0, ValueAs<float>(v)};
    case kDouble: case kDate: return Number{false, 0, ValueAs<double>(v)};
    default: return std::nullopt;
  }
}

bool SameValue(const SetstoreVariant& a, const SetstoreVariant& b) {
  if (!Accepted(a.vt) || !Accepted(b.vt)) return false;
  if (a.vt == b.vt && std::memcmp(a.value, b.value, ValueWidth(a.vt)) == 0) return true;
  if (a.vt == kEmpty || a.vt == kNull || b.vt == kEmpty || b.vt == kNull) return a.vt == b.vt;
  if (a.vt == kError || b.vt == kError) {
    return a.vt == b.vt && ValueAs<int32_t>(a) == ValueAs<int32_t>(b);
  }
  const auto x = NumberOf(a);
  const auto y = NumberOf(b);
  if (!x || !y) return false;
  if (x->exact && y->exact) return x->scaled == y->scaled;
  return x->real == y->real;
}

}  // namespace

extern "C" {

void GetTempVariant(SetstoreVariant* variant) {
  const uint8_t* b = BlockFor("GetTempVariant");
  if (b) CopyOut(variant, b + QS_OFF(TempVariant), sizeof(SetstoreVariant));
  else ZeroOut(variant, sizeof(SetstoreVariant));
}

uint8_t SetTempVariant(const SetstoreVariant* variant) {
  uint8_t* b = BlockFor("SetTempVariant");
  if (!b || !variant || !Accepted(variant->vt)) return 0;
  SetstoreVariant stored;
  std::memcpy(&stored, b + QS_OFF(TempVariant), sizeof(stored));
  if (SameValue(stored, *variant)) return 0;
  std::memmove(b + QS_OFF(TempVariant), variant, sizeof(SetstoreVariant));
  return 1;
}

}  // extern "C"
