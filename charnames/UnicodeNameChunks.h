// The eighteen generated name tables. The Unicode 5.0.0 name lines, in
// code-point order, are cut into runs of 1,024 (the last holds 312); table n
// lists run n. Each replaces the content of Name with the name of CodePoint
// when it lists it, else with "unknown", also for a code point that another
// table lists. Only FindUnicodeName calls them in the library.
#pragma once

#include <cstdint>
#include <string>

namespace qs::charnames {

using NameTableFunction = void (*)(uint32_t CodePoint, std::u16string& Name);

void UnicodeNameChunk01(uint32_t CodePoint, std::u16string& Name);  // U+0000..U+0410
void UnicodeNameChunk02(uint32_t CodePoint, std::u16string& Name);  // U+0411..U+09A5
void UnicodeNameChunk03(uint32_t CodePoint, std::u16string& Name);  // U+09A6..U+0FBC
void UnicodeNameChunk04(uint32_t CodePoint, std::u16string& Name);  // U+0FBE..U+148A
void UnicodeNameChunk05(uint32_t CodePoint, std::u16string& Name);  // U+148B..U+1955
void UnicodeNameChunk06(uint32_t CodePoint, std::u16string& Name);  // U+1956..U+202F
void UnicodeNameChunk07(uint32_t CodePoint, std::u16string& Name);  // U+2030..U+24C2
void UnicodeNameChunk08(uint32_t CodePoint, std::u16string& Name);  // U+24C3..U+292D
void UnicodeNameChunk09(uint32_t CodePoint, std::u16string& Name);  // U+292E..U+2EE8
void UnicodeNameChunk10(uint32_t CodePoint, std::u16string& Name);  // U+2EE9..U+3355
void UnicodeNameChunk11(uint32_t CodePoint, std::u16string& Name);  // U+3356..U+A311
void UnicodeNameChunk12(uint32_t CodePoint, std::u16string& Name);  // U+A312..U+FAC9
void UnicodeNameChunk13(uint32_t CodePoint, std::u16string& Name);  // U+FACA..U+FF7E
void UnicodeNameChunk14(uint32_t CodePoint, std::u16string& Name);  // U+FF7F..U+12076
void UnicodeNameChunk15(uint32_t CodePoint, std::u16string& Name);  // U+12077..U+1D0A0
void UnicodeNameChunk16(uint32_t CodePoint, std::u16string& Name);  // U+1D0A1..U+1D638
void UnicodeNameChunk17(uint32_t CodePoint, std::u16string& Name);  // U+1D639..U+E003B
void UnicodeNameChunk18(uint32_t CodePoint, std::u16string& Name);  // U+E003C..U+10FFFD

}  // namespace qs::charnames
