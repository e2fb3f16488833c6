// Marks of a vedivarance written into its source texts; see SourceTextMarks.h.
#include "vedivarance/SourceTextMarks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "reader/SourceTextModification.h"
#include "results/TextoriumholderTexts.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

constexpr int32_t kSetColumn = 2;

// kNone means that the file could not be opened. The other forms decide how a byte position is
// converted and in which encoding a mark is written.
enum class FileForm { kNone, kUtf16, kUtf8, kCodePage };

struct TextFile {
  FileForm form = FileForm::kNone;
  size_t signature = 0;  // bytes of the byte-order mark or UTF-8 signature
  std::string bytes;
};

// An existing regular file, not marked read-only, that this process may write.
bool WritableRegularFile(const std::string& path) {
  struct stat st {};
  // The mode bits are tested as well as access(), because access() grants a privileged user
  // writing even where no write bit is set.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
         ::access(path.c_str(), W_OK) == 0;
}

TextFile ReadText(const std::string& path) {
  TextFile t;
  std::ifstream in(path, std::ios::binary);
  if (!in) return t;
  t.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::string& b = t.bytes;
  if (b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'))) {
    t.form = FileForm::kUtf16;
    t.signature = 2;
  } else if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    t.form = FileForm::kUtf8;
    t.signature = 3;
  } else {
    // A text of plain ASCII counts as code page, since its bytes do not show which encoding was
    // meant. UTF-8 without a signature needs at least one byte from 0x80 up and a valid sequence
    // throughout.
    bool ascii = true;
    for (char c : b)
      if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    t.form = !ascii && rt::IsValidUtf8(b) ? FileForm::kUtf8 : FileForm::kCodePage;
  }
  return t;
}

// One run over a list. It keeps what the rows share: the time stamp, the record of backups and the
// count of tags inserted.
class Marker {
 public:
  // The stamp is taken once, so every log entry of a run carries the same time. With a holder of
  // another type, holder_ stays null and code_page_ stays 0.
  Marker(TVedivaranceList& list, char16_t sw_char, const std::u16string& initials, bool dated)
      : list_(list), sw_char_(sw_char), initials_(initials), dated_(dated), stamp_(ModificationTimestamp()) {
    if (auto* h = dynamic_cast<T_WholeHitlinerHolder*>(list.Holder())) {
      holder_ = h;
      code_page_ = static_cast<uint32_t>(h->TextSettings().lang.win_codepage);
    }
  }

  int32_t Run(int32_t how) {
    for (int32_t row = 0; row < list_.Count(); ++row) {
      if (how == mst_set) SetMark(row);
      else JoinSearchWord(row, how);
    }
    // Only InsertAtHit raises this count, so a row whose blanks were joined but which got no tag
    // is not in it.
    return changed_;
  }

 private:
  // The line's text when it may be changed and was backed up; empty otherwise.
  std::u16string FileOf(const THitlinerEntryRec& d) {
    if (!list_.file_list) return {};
    const std::u16string name =
        list_.file_list->GetAFullFilename(FileIndexOfNumber(d.base.filename_num_original), true);
    if (name.empty() || !WritableRegularFile(rt::PathToUtf8(name))) return {};
    // The backup comes before any write to the text. When it fails, the empty name makes the
    // caller leave the row alone.
    if (!BackupOriginalOnce(name, backed_up_)) return {};
    return name;
  }

  // Inserts the tag made from text at the line's hit; true when it went in.
  bool InsertAtHit(int32_t row, const std::u16string& name, std::u16string text) {
    THitlinerEntryRec* d = list_.MutableHitlinerData(row);
    if (!d) return false;
    // Read anew for each row, because an earlier row may have changed the same file.
    const TextFile f = ReadText(rt::PathToUtf8(name));
    const int64_t pos = d->base.byte_position;
    int32_t n = 0;
    int64_t bytes = 0;
    switch (f.form) {
      case FileForm::kUtf16:
        // The insertion counts units after the byte-order mark.
        if (pos < 2) return false;
        n = InsertTagIntoFile(name, text, static_cast<int32_t>(pos - 2), true, 0);
        // Positions count bytes while n is doubled here: an n of 12 moves the later hits by 24.
        bytes = int64_t{n} * 2;
        break;
      case FileForm::kUtf8:
        n = InsertTagIntoFile(name, text, static_cast<int32_t>(pos), false, 65001);
        bytes = n;
        break;
      case FileForm::kCodePage:
        n = InsertTagIntoFile(name, text, static_cast<int32_t>(pos), false, code_page_);
        bytes = n;
        break;
      case FileForm::kNone: return false;
    }
    if (n <= 0) return false;
    // This must come before the row's own position changes, because later lines are found by
    // comparing with the old one. With a hit at 100 and 12 bytes inserted, a line at 105 goes to
    // 117; compared with 112 it would be missed and left stale.
    MoveLaterLines(row, *d, bytes);
    // The tag stands before the hit, so the row's own position moves past it.
    d->base.byte_position = static_cast<uint32_t>(pos + bytes);
    ++changed_;
    return true;
  }

  // Every other line of the same text after the line's hit moves by `bytes`.
  void MoveLaterLines(int32_t row, const THitlinerEntryRec& d, int64_t bytes) {
    // The whole list is scanned and positions are compared, not row numbers, so the lines may be
    // sorted in any order.
    for (int32_t r = 0; r < list_.Count(); ++r) {
      if (r == row) continue;
      THitlinerEntryRec* o = list_.MutableHitlinerData(r);
      if (o && o->base.filename_num_original == d.base.filename_num_original &&
          o->base.byte_position > d.base.byte_position)
        o->base.byte_position = static_cast<uint32_t>(o->base.byte_position + bytes);
    }
  }

  void SetMark(int32_t row) {
    const THitlinerEntryRec* d = list_.HitlinerData(row);
    if (!d) return;
    std::u16string text = list_.GetACategoryString(row, kSetColumn);
    // Leaving before FileOf means that a row without a set causes no backup.
    if (text.empty()) return;
    // Initials are added as an attribute: a set "x" with initials AB becomes x tid="AB".
    if (!initials_.empty()) text += u" tid=\"" + initials_ + u"\"";
    const std::u16string name = FileOf(*d);
    if (name.empty()) return;
    if (dated_) {
      std::u16string id;
      // The logged position includes the shifts from earlier rows but not this row's own, which
      // InsertAtHit adds afterwards.
      AddToModificationLog(text, name, initials_, id, mst_set, d->base.byte_position, Joiner(), stamp_);
    }
    InsertAtHit(row, name, text);
  }

  // Replaces the blanks of a multi-word search word in the text, moves later hits if the file
  // changed size, then inserts a log id or the numbered initials as a tag at the hit.
  void JoinSearchWord(int32_t row, int32_t how) {
    if (how != mst_search_word || !holder_) return;
    THitlinerEntryRec* d = list_.MutableHitlinerData(row);
    if (!d) return;
    const std::vector<std::u16string>& plain = holder_->SearchWords().ComputePlainSearchWords();
    const int32_t sw = d->base.sw_number;
    // A search word without a blank has nothing to join, and a number outside the search words is
    // skipped.
    if (sw < 0 || sw >= static_cast<int32_t>(plain.size()) ||
        plain[static_cast<size_t>(sw)].find(u' ') == std::u16string::npos)
      return;
    const std::u16string name = FileOf(*d);
    if (name.empty() || sw_char_ == 0) return;
    const std::string path = rt::PathToUtf8(name);
    const TextFile f = ReadText(path);
    const int64_t pos = d->base.byte_position;
    const int32_t count = d->base.hit_characters;
    std::u16string span;
    switch (f.form) {
      case FileForm::kUtf16:
        if (pos < 2) return;
        // Turns a byte position into a 1-based unit number after the byte-order mark: byte 22 is
        // unit (22 - 2) / 2 + 1 = 11.
        ReplaceSpacesInSpanW(name, sw_char_, static_cast<int32_t>((pos - 2) / 2 + 1), span, count);
        break;
      case FileForm::kUtf8: {
        // The joining counts UTF-16 units of the decoded text after the signature.
        if (pos < static_cast<int64_t>(f.signature) || pos > static_cast<int64_t>(f.bytes.size())) return;
        // Decoding the text before the hit gives its length in units. With a 3-byte signature and
        // a hit at byte 8, five bytes lie between; if they are one 2-byte letter and three ASCII
        // letters, that is 4 units, and the joining starts at 5.
        std::u16string before;
        if (!rt::DecodeUtf8(std::string_view(f.bytes).substr(f.signature, static_cast<size_t>(pos) - f.signature),
                            before))
          return;
        ReplaceSpacesInSpanW(name, sw_char_, static_cast<int32_t>(before.size()) + 1, span, count);
        break;
      }
      case FileForm::kCodePage: {
        std::string joiner, old;
        const uint16_t cp = static_cast<uint16_t>(code_page_ ? code_page_ : rt::SystemAnsiCodePage());
        // The joining character must be a single byte in the code page, since it is passed on as
        // one char; otherwise the row is left as it is.
        if (!rt::Utf16ToCodePage(cp, std::u16string(1, sw_char_), joiner) || joiner.size() != 1) return;
        ReplaceSpacesInSpanA(name, joiner[0], static_cast<int32_t>(pos + 1), old, count);
        // The file has already been handled here, so old text that cannot be decoded becomes "?"
        // to keep span from being empty, which would skip the log and the tag.
        if (!old.empty() && !rt::CodePageToUtf16(cp, old, span)) span = u"?";
        break;
      }
      case FileForm::kNone: return;
    }
    if (span.empty()) return;
    // A joining character longer than a blank in UTF-8 moves the later hits.
    struct stat st {};
    // f still holds the bytes from before the joining, so the difference in size is the growth:
    // two one-byte blanks replaced by a 3-byte character add 4.
    if (::stat(path.c_str(), &st) == 0 && static_cast<int64_t>(st.st_size) != static_cast<int64_t>(f.bytes.size()))
      MoveLaterLines(row, *d, static_cast<int64_t>(st.st_size) - static_cast<int64_t>(f.bytes.size()));
    if (dated_) {
      std::u16string id;
      // The tag is the id from the log, so without a successful entry and an id nothing is
      // inserted.
      if (AddToModificationLog(span, name, initials_, id, mst_search_word, pos, Joiner(), stamp_) && !id.empty())
        InsertAtHit(row, name, id);
    } else if (!initials_.empty()) {
      // changed_ is read before this insertion raises it, so numbering starts at 0, and a failed
      // insertion leaves its number for the next row.
      InsertAtHit(row, name, initials_ + QSNum(changed_));
    }
  }

  // Without a joining character this is an empty string, not a string holding one zero unit.
  std::u16string Joiner() const { return sw_char_ ? std::u16string(1, sw_char_) : std::u16string(); }

  TVedivaranceList& list_;
  T_WholeHitlinerHolder* holder_ = nullptr;
  char16_t sw_char_;
  std::u16string initials_;
  bool dated_;
  std::u16string stamp_;
  // 0 until a holder supplies one; the joining then falls back to the system's code page.
  uint32_t code_page_ = 0;
  // Handed to every backup call of the run, so it must live as long as the run does.
  std::vector<std::u16string> backed_up_;
  int32_t changed_ = 0;
};

}  // namespace

int32_t ModifyVedivaranceSourceTexts(TVedivaranceList& list, int32_t how, char16_t SW_char,
                                     const std::u16string& initials, bool dated) {
  if (how == mst_none) return -1;
  if (how != mst_set && how != mst_search_word) return 0;
  // Each call gets a new Marker, so the count and the record of backups start empty.
  return Marker(list, SW_char, initials, dated).Run(how);
}

int32_t TVedivaranceList::ModifySourceTexts(int32_t how, char16_t SW_char, const std::u16string& initials,
                                            bool dated) {
  return ModifyVedivaranceSourceTexts(*this, how, SW_char, initials, dated);
}

}  // namespace qs
