// The output locks of the exports: a run holds the lock of a result's name
// while it writes the result (an index build) or, for a list, from its first
// save until the list goes (the free steps of api/ApiState.h let go of it),
// so that a list and its exports come from one run.
#pragma once

#include <memory>
#include <string>

#include "platform/output_lock.h"

namespace qs::api {

// Takes the lock of the result named `file_name` (its extension does not
// count) into *lock. False with a failure text naming file_name when another
// run holds it, or naming the lock file and the reason when it cannot be
// taken (a folder or a link in its place, a folder this user cannot write).
bool TakeOutputLock(const char16_t* export_name, const std::u16string& file_name,
                    std::unique_ptr<rt::OutputLock>* lock);

// Holds the lock of `file_name` for the list `owner` (kept until the list
// is released or saved under another name); false with a failure text when
// another run holds it. A target that exists and is not a regular file (a
// terminal, a pipe, a device) takes no lock.
// *taken (when given) says whether this call took the lock.
bool HoldSaveLock(const char16_t* export_name, const void* owner, const std::u16string& file_name,
                  const std::u16string& written, bool* taken = nullptr);

// Lets go of the lock the list `owner` holds, if any.
void LetGoOfSaveLock(const void* owner);

}  // namespace qs::api
