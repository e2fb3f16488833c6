// Small operations with which a result list edits the source texts it was
// made from: inserting a user tag at a position of a text, replacing the
// spaces of a span by another character, keeping one backup of each text
// (name + ".original", never overwritten) and appending a line per change to
// a modification log.
//
// A changed text keeps every byte outside the changed span: its byte-order
// mark, byte order and line ends stay as they were. It is written to a new
// file beside it and renamed into place with its permissions kept (a
// symbolic link keeps pointing at the changed file), and it gets its
// ".original" backup first when it has none.
//
// Positions: in a UTF-16 text (byte-order mark FF FE or FE FF) positions
// count from after the mark; in a UTF-8 text read as Unicode (signature EF BB
// BF, or no mark and valid UTF-8) character positions count UTF-16 units of
// the decoded text after the signature; in an 8-bit text they count bytes
// from the start of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// Operation numbers of the log: 1 "SET", 2 "SEARCHWORD", 3 "UNDO".
const char16_t* ModificationOperationName(int32_t operation);

// The current local date and time as "yyyymmddhhnn".
std::u16string ModificationTimestamp();

// "<ut_" put in front when the text does not begin with "<", then "/>"
// appended when the result does not end with ">".
std::u16string UserTagFromText(std::u16string_view text);

// Replaces each space outside mark-up ("<" opens, ">" closes) among the
// count characters from start (1-based) by `replacement`; span_text gets
// those characters as they were. A file that cannot be read or changed, or a
// span beyond its end, gives an empty span_text and leaves the file as it
// was. The W form reads UTF-16 and UTF-8 texts, the A form works on the
// bytes of an 8-bit text.
void ReplaceSpacesInSpanW(const std::u16string& file_name, char16_t replacement, int32_t start,
                          std::u16string& span_text, int32_t count);
void ReplaceSpacesInSpanA(const std::u16string& file_name, char replacement, int32_t start,
                          std::string& span_text, int32_t count);

// Copies the file to name + ".original" unless that exists, once per file of
// the list (which the file then joins). False when the copy fails.
bool BackupOriginalOnce(const std::u16string& file_name, std::vector<std::u16string>& backed_up);

// Makes tag a user tag (UserTagFromText) and inserts it: into a UTF-16 text
// at unit byte_position / 2 (in the text's byte order), into any other text
// converted with code_page (0: the system ANSI code page) at byte_position.
// Returns the characters inserted (UTF-16 units, or bytes of an 8-bit
// text), 0 on failure.
int32_t InsertTagIntoFile(const std::u16string& file_name, std::u16string& tag, int32_t byte_position,
                          bool unicode, uint32_t code_page);

// The modification log's file name (a setting of this unit; nothing sets it
// by default, and without a name the log is not written).
const std::u16string& ModificationLogFilename();
void SetModificationLogFilename(const std::u16string& name);

// Appends one tab-separated line to the modification log (a UTF-16 text,
// CR LF line ends) and saves it: author (the initials, else the user's
// name), time stamp, file name, identifier tag, operation name, position,
// each followed by a tab; operation 1 adds a tab, a tab and the user tag of
// tag_text; operation 2 adds tag_text (the span as it was), a tab, the
// replacement and a tab; a final tab ends the line. identifier_tag gets the
// user tag of the initials (else "_") followed by the new line's number.
// False when the log has no name or cannot be written.
bool AddToModificationLog(const std::u16string& tag_text, const std::u16string& file_name,
                          const std::u16string& initials, std::u16string& identifier_tag,
                          int32_t operation, int64_t position, const std::u16string& replacement,
                          const std::u16string& time_stamp);

}  // namespace qs
