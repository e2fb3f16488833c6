// The message texts of the holder base: notes, file information, saving and
// batch zipping. "%s" and "%d" take the arguments of QSFormat in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qs {

// Replaces each "%s", "%d" or "%.2d" of `format` by the next argument (the
// caller gives numbers as text); "%%" is a "%". Missing arguments leave "".
std::u16string QSFormat(std::u16string_view format, std::initializer_list<std::u16string> args);
// Decimal text of a number; with width, zero-padded to that many digits.
std::u16string QSNum(long long value, int width = 0);
// The current local date and time as "yyyy-mm-dd hh:nn:ss".
std::u16string QSNowText();
// The name of the user running the process.
std::u16string QSUserName();

namespace texts {
inline constexpr char16_t kSaving[] = u"saving";
inline constexpr char16_t kNone[] = u"none";
inline constexpr char16_t kMergedWith[] = u"merged with %s";
inline constexpr char16_t kOnlyIf[] = u"only if";
inline constexpr char16_t kParts[] = u"parts";
inline constexpr char16_t kZipping[] = u"zipping";
inline constexpr char16_t kZipFileWillBeInSections[] = u"the archive will be made in sections";
inline constexpr char16_t kNTotalFilesToProcess[] = u"%d texts to process";
inline constexpr char16_t kFailedToRead[] = u"could not read %s";
inline constexpr char16_t kClosingNotesAndLists[] = u"Closing Notes & lists";

// Notes.
inline constexpr char16_t kMixedTextFormats[] = u"mixed text formats";
inline constexpr char16_t kHTML[] = u"HTML text";
inline constexpr char16_t kZippedText[] = u"zipped text";
inline constexpr char16_t kUnicode[] = u"Unicode (UTF-16)";
inline constexpr char16_t kUTF8[] = u"UTF-8";
inline constexpr char16_t kConvertedTo[] = u"converted to %s";
inline constexpr char16_t kDocumentHeader[] = u"document header";
inline constexpr char16_t kCutInNTexts[] = u"cut in %d texts";
inline constexpr char16_t kXEqualsAndSpan[] = u"%s = %s, span %d";
inline constexpr char16_t kTagsToIgnore[] = u"tags to ignore";
inline constexpr char16_t kTagsToTranslateHandled[] = u"%d tags to translate";
inline constexpr char16_t kTagsToKeepHandled[] = u"%d tags to keep";
inline constexpr char16_t kTagsToExcludeHandled[] = u"%d tags to exclude";
inline constexpr char16_t kSelectingWithin[] = u"selecting within texts";
inline constexpr char16_t kKeepingX[] = u"keeping %s";
inline constexpr char16_t kCuttingX[] = u"cutting %s";
inline constexpr char16_t kNCut[] = u"%d parts cut";
inline constexpr char16_t kNKept[] = u"%d parts kept";
inline constexpr char16_t kSelectingBetween[] = u"selecting between texts";
inline constexpr char16_t kListFileTypes[4][16] = {u"lemma list", u"match list", u"stop list",
                                                   u"relation list"};
inline constexpr char16_t kCurrentXSettings[] = u"Current %s settings";
inline constexpr char16_t kLanguage[] = u"language";
inline constexpr char16_t kLanguageUsed[] = u"language: %s";
inline constexpr char16_t kFontIsAndSizeIs[] = u"font: %s, size %d";
inline constexpr char16_t kSymbolsTreatedAsCharacters[] = u"symbols treated as letters: %s";
inline constexpr char16_t kAllowedAtPosXOfWord[] = u", allowed at %s of a word";
inline constexpr char16_t kAnywhere[] = u"any position";
inline constexpr char16_t kStart[] = u"the start";
inline constexpr char16_t kEnd[] = u"the end";
inline constexpr char16_t kMiddle[] = u"the middle";
inline constexpr char16_t kXIncludedTF[] = u"%s included: %s";
inline constexpr char16_t kNumbers[] = u"numbers";
inline constexpr char16_t kHyphensSeparateWords[] = u"hyphens separate words: %s";
inline constexpr char16_t kTrue[] = u"True";
inline constexpr char16_t kFalse[] = u"False";
inline constexpr char16_t kMarkerLines[8][32] = {
    u"sentence start marked by %s", u"sentence end marked by %s",  u"paragraph start marked by %s",
    u"paragraph end marked by %s",  u"heading start marked by %s", u"heading end marked by %s",
    u"section start marked by %s",  u"section end marked by %s"};
inline constexpr char16_t kAuto[] = u"auto";
inline constexpr char16_t kNotMarked[] = u"not marked";
inline constexpr char16_t kDateAndRegisteredUser[] = u"%s, user %s";
inline constexpr char16_t kTookNMs[] = u"took %d ms";
inline constexpr char16_t kTookX[] = u"took %s";
inline constexpr char16_t kTookNSeconds[] = u"took %d seconds";
inline constexpr char16_t kNFound[] = u"%d found";
inline constexpr char16_t kXNotFound[] = u"%d not found";
}  // namespace texts

}  // namespace qs
