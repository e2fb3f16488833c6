// Batch saving: one result file per text (or per batch step) saved into the
// batch folder, then moved or added into ZIP archives. The saving and
// zipping are members of TTextoriumholder (BatchSaving.cpp); this header
// holds the naming rules they share.
//
// Large batches (at least 512 texts, batch modes 0 and 1) spread their files
// over sub-folders of the batch root folder: text n (counted from 1) goes to
// group n div 512, in the folder "<group>gFg7guj". Above 65,435 files each
// group gets its own archive, named after the archive's base name with the
// group number appended ("x.zip0", "x.zip1", ...).
#pragma once

#include <cstdint>
#include <string>

namespace qs {

inline constexpr int32_t kBatchFilesPerFolder = 512;
inline constexpr int32_t kMaxFilesInOneZip = 65435;
inline constexpr char16_t kBatchGroupSuffix[] = u"gFg7guj";
// The comment of every batch archive, followed by the results' extension.
inline constexpr char kBatchZipComment[] = "Quillo Batch file ";

// Whether results go into group sub-folders.
bool BatchUsesExtraFolders(int32_t out_of, uint8_t mode);
// The group sub-folder's name for text n: "<n div 512>gFg7guj".
std::u16string BatchGroupFolderName(int32_t n);
// folder + "/" + name (no doubled delimiter).
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);
// The last part of a name (split on "/" and "\"), with its extension
// replaced by ext.
std::u16string BareNameWithExtension(const std::u16string& source, const std::u16string& ext);
// `path`, or the first of "name_2.ext", "name_3.ext", ... that does not exist.
std::u16string ForcedToBeNewFile(const std::u16string& path);

}  // namespace qs
