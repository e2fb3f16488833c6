// The user filter library: a shared library of the user's own whose word
// function (include/user_filter.h) a word-list run calls for each distinct
// word. It is loaded with dlopen only from an absolute path to a regular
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

// Releases the bound library and zeroes the record; nothing when none is bound.
RT_API void CloseLibraryFunction();

// Calls the bound function. nullptr (the word is dropped) when none is
// bound or the function raised; *raised tells the latter.
RT_API const void* CallUserWordFilter(const void* word, uint32_t lcid, bool unicode,
                                      bool* raised = nullptr);

}  // namespace qs::rt
