// The one way a failure is recorded anywhere in the suite: the process-wide
// failure message (what a host reads with GetLastFailureMessage) is set and
// the same text is written as a line of the running log (when logging is on).
// A step that fails records its cause this way and returns its failure value;
// the steps above it record their own words only where nothing was said yet.
#pragma once

#include <string>
#include <vector>

#include "platform/rt_export.h"

namespace qs::rt {

// Stores text as the failure message and writes it to the log.
RT_API void Fail(const std::u16string& text);

// Fail(text) unless a failure message is already stored: a deeper step said
// what went wrong (and logged it when it did), and its words stand.
RT_API void FailUnlessSaid(const std::u16string& text);

// Warnings: what the user must be told about a job that goes on (a question
// answered for the user, as no dialog can be shown). A job collects them
// while it runs; when it ends they become lines of the failure message, each
// "<job>: warning: <text>", after whatever the message holds (api/ExportGuard.h
// hands them over when an export ends).

// Records a warning of the running job and writes it to the log. A text
// already recorded is not recorded again; past 100 warnings the rest are
// only logged.
RT_API void Warn(const std::u16string& text);
// The warnings recorded since the last ForgetWarnings or ReportWarnings.
RT_API std::vector<std::u16string> Warnings();
RT_API void ForgetWarnings();
// Appends each recorded warning to the failure message as a line
// "<job>: warning: <text>" (lines joined by "\n"), then forgets them.
RT_API void ReportWarnings(const std::u16string& job);

// Only inside a catch block: the exception being handled in words, its
// what(), "an exception without a message" for one with an empty what(), or
// "unknown exception" for one that is no std::exception.
RT_API std::u16string CaughtExceptionText();

}  // namespace qs::rt
