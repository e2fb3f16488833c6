// Notes of a result and its file-information text. The notes are lines kept
// by the holder (TTextoriumholder::fNotes) and stored in its result file;
// the operations that write them are members of the holder, defined in
// ResultNotes.cpp. This header holds what they share.
//
// StartStandardNotes begins the notes with the list's name (and "# n" for
// the batch number in batch mode). The procedure name it is given does not
// stay in the notes: the header lines replace everything before them.
//
// The file-information text lists the source texts that were found and
// those that were missing, UTF-16 with a byte-order mark, under
// FileInfoFilename. No editor is opened for it (TryToEdit does nothing).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// Process time of each list type and step, in milliseconds (43 slots:
// 0 word list made, 23 index made, 42 sorted, ...); the computations fill
// it and AddATimingNote reads it.
inline constexpr int kProcessTimeSlots = 43;
std::array<double, kProcessTimeSlots>& GlobalProcessTimes();

// The text of a timing note for a time in milliseconds: "" (nothing to say)
// up to 200 ms, "took N ms" below one second, "took MM:SS" with whole
// minutes or hours (minutes counting the hours), else "took N seconds".
std::u16string TimingNoteText(double milliseconds);

// "<kind> list: <file name>" for list kinds 0-3.
std::u16string LemmaMatchStopFileTypeStr(int kind, const std::u16string& file_name);

// The lines of the file-information text: the found texts and the missing
// ones, each numbered from 1 in the order given.
std::vector<std::u16string> FileInfoLines(const std::vector<std::pair<std::u16string, bool>>& text_files);

// The file-information name for an existing result file or a folder and
// suggested name: the extension replaced by "(hhnn)_FileInfo.txt".
std::u16string FileInfoNameFor(const std::u16string& base_name, const std::u16string& hhnn);

// Does nothing: there is no editor to open, and no command is ever built
// from a file name.
inline void TryToEdit(const std::u16string& file_name, const std::u16string& folder) {}

}  // namespace qs
