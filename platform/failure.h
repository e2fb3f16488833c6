// The one way a failure is recorded anywhere in the suite: the process-wide
// failure message (what a host reads with GetLastFailureMessage) is set and
// the same text is written as a line of the running log (when logging is on).
// A step that fails records its cause this way and returns its failure value;
// the steps above it record their own words only where nothing was said yet.
#pragma once

#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

// Stores text as the failure message and writes it to the log.
RT_API void Fail(const std::u16string& text);

// Fail(text) unless a failure message is already stored: a deeper step said
// what went wrong (and logged it when it did), and its words stand.
RT_API void FailUnlessSaid(const std::u16string& text);

// Only inside a catch block: the exception being handled in words, its
// what(), "an exception without a message" for one with an empty what(), or
// "unknown exception" for one that is no std::exception.
RT_API std::u16string CaughtExceptionText();

}  // namespace qs::rt
