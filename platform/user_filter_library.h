// The user filter library: a shared library of the user's own whose word
// function (include/user_filter.h) a word-list run calls for each distinct
// word, and whose line function a vedivarance run calls for each line. It is loaded with dlopen only from an absolute path to a regular
// file owned by the user or by root and not writable by group or others;
// the checks are made on the opened file, which is then loaded through its
// descriptor, so the file checked is the file loaded. One process-wide
// record holds the bound function and the library handle; every load,
// refusal and release is logged.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rt_export.h"
#include "user_filter.h"

namespace qs::rt {

// Binding slots: 0 the word-list function, 1 the vedivarance line function.
inline constexpr int kUserFilterSlots = 2;

// The process-wide user filter record: the word function and its library.
struct UserFilterRecord {
  WordlistChangeWordFn function = nullptr;
  void* handle = nullptr;
};

RT_API const UserFilterRecord& UserFilter();

// Empty when the file at `path` may be loaded, else why not. When it may
// and fd is given, *fd is an open read-only descriptor of the file checked
// (the caller closes it); otherwise *fd is -1.
RT_API std::string CheckUserLibraryFile(const std::string& path, int* fd = nullptr);

// Loads the library at `path` (UTF-16 file name) and binds `name` into the
// process-wide record. While a library is bound the record is kept: a run
// binds once and releases once. False, with the record zeroed, when the file
// is refused, does not load or lacks the function. Each outcome is logged.
RT_API bool FindLibraryFunction(const std::u16string& path, const char* name);

// The same for a binding slot (0 word lists, 1 vedivarance lines); each
// slot holds its own library handle.
RT_API bool FindLibraryFunction(const std::u16string& path, const char* name, int slot);

// Releases the bound library and zeroes the record; nothing when none is bound.
RT_API void CloseLibraryFunction();
RT_API void CloseLibraryFunction(int slot);

// Whether slot 1 holds a vedivarance line function.
RT_API bool UserLineFilterBound();
// Calls the bound line function (slot 1): non-zero keeps the line. 0 when
// none is bound or the function raised; *raised tells the latter.
RT_API int32_t CallUserLineFilter(const void* line, int32_t hit_position, int32_t hit_length,
                                  uint32_t byte_position, uint32_t lcid, bool unicode, const char16_t* file_name,
                                  bool* raised = nullptr);

// Calls the bound function. nullptr (the word is dropped) when none is
// bound or the function raised; *raised tells the latter.
RT_API const void* CallUserWordFilter(const void* word, uint32_t lcid, bool unicode,
                                      bool* raised = nullptr);

}  // namespace qs::rt
