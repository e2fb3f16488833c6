// An initialisation file held in memory: creating the object loads the whole
// file, reads and writes work on the loaded copy, and UpdateFile writes the
// copy back (to a temporary file renamed into place). Sections and keys are
// found without regard to letter case.
//
// Syntax read: "[name]" opens a section; any other line splits at its first
// "=" into a key (trimmed of spaces and tabs) and a value (trimmed of outer
// spaces only: tabs and quotes stay). Lines starting with ";" or "#", lines
// without "=", lines with an empty key and lines before the first section are
// ignored. CR LF, LF and CR all end a line. A section named again continues
// the first one; of a key given twice in a section the first line counts.
//
// Encoding read: a byte-order mark decides UTF-16LE, UTF-16BE or UTF-8;
// without one, valid UTF-8 is UTF-8, anything else is the system ANSI code
// page. Written: UTF-8 without a byte-order mark, LF line ends.
//
// The file is refused (Loaded() false, Error() says why) when it is not a
// regular file (a FIFO or device is opened non-blocking and never read), when
// it cannot be read, or when it is larger than kMaxIniFileBytes. A file that
// does not exist loads as empty, without an error text but with Exists()
// false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/input_file.h"
#include "platform/rt_export.h"

namespace qs::rt {

class RT_API TMyMemIniFile {
 public:
  // Loads the file (see the file comment for refusals).
  explicit TMyMemIniFile(const std::u16string& file_name);
  // An empty object with no file behind it (for parsing bytes directly).
  TMyMemIniFile() = default;

  // Replaces the loaded copy by the sections and keys of the given bytes
  // (decoded as the file comment says).
  void LoadFromBytes(std::string_view bytes);

  const std::u16string& FileName() const { return file_name_; }
  bool Exists() const { return exists_; }
  bool Loaded() const { return loaded_; }
  const std::u16string& Error() const { return error_; }

  bool SectionExists(std::u16string_view section) const;
  // The sections in file order, and the keys of one (as written in the file).
  std::vector<std::u16string> SectionNames() const;
  std::vector<std::u16string> KeyNames(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;

  // The value, or the default when the section or key is absent.
  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            const std::u16string& default_value) const;
  // An optional sign and decimal digits within 32 bits; the default otherwise.
  int32_t ReadInteger(std::u16string_view section, std::u16string_view key,
                      int32_t default_value) const;
  // A finite decimal number (digits, an optional fraction after "." or the
  // system locale's decimal separator, an optional exponent); the default
  // otherwise.
  double ReadFloat(std::u16string_view section, std::u16string_view key,
                   double default_value) const;
  // "1", "0", "true" or "false" in any letter case; the default otherwise.
  bool ReadBool(std::u16string_view section, std::u16string_view key, bool default_value) const;

  // Sets the key's value (adding the section and key when absent; a
  // section or key keeps the spelling of its first write).
  void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void WriteInteger(std::u16string_view section, std::u16string_view key, int32_t value);
  // The shortest text that reads back as the same double, with the system
  // locale's decimal separator.
  void WriteFloat(std::u16string_view section, std::u16string_view key, double value);
  // "1" or "0".
  void WriteBool(std::u16string_view section, std::u16string_view key, bool value);

  // Empties the loaded copy.
  void Clear();
  // Copies the file as it stands on disk to its name + ".bak" (through a
  // temporary file renamed into place). True when there was nothing to keep
  // or the copy was written.
  bool SaveABackup();
  // Writes the loaded copy to the file (temporary file, then rename). False
  // when it could not be written; the previous file is then untouched.
  bool UpdateFile();
  // The text UpdateFile writes, as UTF-8.
  std::string ToUtf8Text() const;

 private:
  struct Entry {
    std::u16string key;
    std::u16string value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
    std::unordered_map<std::u16string, size_t> index;  // folded key -> entry
  };

  const Section* FindSection(std::u16string_view name) const;
  const std::u16string* FindValue(std::u16string_view section, std::u16string_view key) const;
  Section& SectionForWrite(std::u16string_view name);
  void ParseText(std::u16string_view text);

  std::u16string file_name_;
  bool exists_ = false;
  bool loaded_ = true;
  std::u16string error_;
  std::vector<Section> sections_;
  std::unordered_map<std::u16string, size_t> section_index_;  // folded name -> section
};

// Number conversions of the file object, for values read some other way:
// the same rules as ReadInteger and ReadFloat. False when the text is not one.
RT_API bool IniTextToInt(std::u16string_view text, int32_t& value);
RT_API bool IniTextToFloat(std::u16string_view text, double& value);
// The shortest decimal text of a double that reads back the same, with the
// given decimal separator.
RT_API std::u16string IniFloatToText(double value, char16_t separator);
// The decimal separator of the system locale ("." when it has none).
RT_API char16_t SystemDecimalSeparator();

}  // namespace qs::rt
