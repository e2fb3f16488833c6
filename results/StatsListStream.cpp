// The statistics list's stored forms: the entry record, the list stream and
// the statistics file (layouts in StatsList.h and StatsListRecord.h).
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "results/ResultFileHeader.h"
#include "results/StatsList.h"
#include "engine/StreamForms.h"
#include "engine/SafeResultFileStream.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

// Gives the file functions one exit: the reason is handed to rt::Fail and false comes back, so a
// caller can write "return Refuse(...)".
bool Refuse(const std::u16string& why) {
  rt::Fail(why);
  return false;
}

// Swaps the program folder at the start of a path for the placeholder, so a saved list does not
// depend on where the program is installed. With /opt/app as program folder, /opt/app/texts
// becomes the placeholder plus /texts.
std::u16string PlaceholderPutIn(const std::u16string& folder) {
  const std::u16string& prog = rt::ProgramFolder();
  if (prog.empty() || folder.compare(0, prog.size(), prog) != 0) return folder;
  // A match must end at a folder boundary: /opt/apple also begins with /opt/app but is stored
  // unchanged, because the next character is not a slash.
  if (folder.size() > prog.size() && folder[prog.size()] != u'/') return folder;
  return kProgramFolderPlaceholder + folder.substr(prog.size());
}

// The reverse of PlaceholderPutIn, using the program folder of the running process, which may
// differ from the one at saving. Paths without the placeholder pass through as they are.
std::u16string PlaceholderResolved(const std::u16string& folder) {
  const std::u16string_view mark = kProgramFolderPlaceholder;
  if (folder.compare(0, mark.size(), mark) != 0) return folder;
  return rt::ProgramFolder() + folder.substr(mark.size());
}

// A stored basis of 0 takes the word-list settings' type/token basis.
void FillBasis(TOne_text_stats_data& d) {
  if (d.sttr_basis != 0) return;
  settings::TWordlist_settings_rec w{};
  GetWordlistSettings(&w);
  d.sttr_basis = w.value0;
}

// Assigning to the base type slices off the file name, so just the 360 plain bytes are written,
// and the sentinel is set in the copy while the caller's record stays as it was. The name has to
// be written separately.
bool WriteRecord(TQSStream& s, const TOne_text_stats_data& d) {
  TOne_text_stats_data copy = d;
  copy.sentinel = kStatsRecordSentinel;
  return s.WriteBuffer(&copy, sizeof copy);
}

bool ReadRecord(TQSStream& s, int32_t version, TOne_text_stats_data& d) {
  if (version <= kLastOldStatsListVersion) {
    const std::string v = std::to_string(version);
    return Refuse(u"statistics of an older layout (version " + std::u16string(v.begin(), v.end()) +
                  u") cannot be read");
  }
  // Read into a temporary first, so a short read leaves the caller's record untouched. The
  // assignment below fills the plain data alone and does not touch the file name.
  TOne_text_stats_data tmp;
  if (!s.ReadBuffer(&tmp, sizeof tmp)) return false;
  FillBasis(tmp);
  d = tmp;
  return true;
}

}  // namespace

// The fixed record goes first and its file name directly after it; ReadFromStream relies on the
// same order.
bool TStatsEntry::SaveToStream(TQSStream& s) const {
  try {
    return WriteRecord(s, fdata) && WriteAString(s, fdata.filename);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a statistics row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TStatsEntry::ReadFromStream(TQSStream& s) {
  try {
    ZeroTheDataRec();
    // The row has no version of its own: the layout is decided by the parent list, and an entry
    // without a parent is taken as current.
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kStatsListVersion;
    if (version < 0 || !ReadRecord(s, version, fdata)) return false;
    return ReadAString(s, fdata.filename);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a statistics row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TQSStatsList::SaveToStream(TQSStream& s) {
  try {
    // Raised before anything is written, because the records below go out in the current layout
    // and ReadRecord refuses the old version numbers.
    if (GetVersionNumber() < kStatsListVersion) SetVersionNumber(kStatsListVersion);
    if (!TQSBaseLemmaMatchCapableList::SaveToStream(s)) return false;
    Overall_stats.sentinel = kStatsRecordSentinel;
    if (!WriteRecord(s, Overall_stats)) return false;
    if (folderlist.size() > static_cast<size_t>(INT32_MAX) || !s.WriteInt32(static_cast<int32_t>(folderlist.size())))
      return false;
    for (const std::u16string& f : folderlist)
      if (!WriteAString(s, PlaceholderPutIn(f))) return false;
    return WriteAString(s, Overall_stats.filename);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the statistics list: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TQSStatsList::ReadFromStream(TQSStream& s) {
  bool ok = false;
  try {
    Clear();
    folderlist.clear();
    ok = TQSBaseLemmaMatchCapableList::ReadFromStream(s);
    // The overall record and the folders are gathered in locals and moved into the list once the
    // last string has been read.
    TOne_text_stats_rec overall;
    ok = ok && ReadRecord(s, GetVersionNumber(), overall);
    int32_t n = 0;
    // Each folder name takes at least its 4-byte length.
    ok = ok && s.ReadInt32(n) && n >= 0 && int64_t{n} * 4 <= s.Remaining();
    // Nothing is reserved from the stored count; the vector grows only as names are really read,
    // and the loop stops at the first failure.
    std::vector<std::u16string> folders;
    for (int32_t i = 0; ok && i < n; ++i) {
      std::u16string f;
      ok = ReadAString(s, f);
      if (ok) folders.push_back(PlaceholderResolved(f));
    }
    ok = ok && ReadAString(s, overall.filename);
    if (ok) {
      Overall_stats = overall;
      folderlist = std::move(folders);
    }
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the statistics list: " + rt::CaughtExceptionText());
    ok = false;
  }
  if (!ok) {
    // Never half a list.
    Clear();
    folderlist.clear();
    Overall_stats = TOne_text_stats_rec{};
    Overall_stats.filename = kQSOverall;
  }
  return ok;
}

bool TQSStatsList::SaveToFile(const std::u16string& fname, int32_t identity) {
  std::unique_ptr<TSafeResultFileStream> f = TSafeResultFileStream::Create(fname);
  if (!f) return Refuse(u"cannot create " + fname);
  TCheckSignature check;
  FillCheckForList(check, lt_statistics);
  check.pixels = identity;
  // Commit runs only after header and list are both written; a failure at any of the three steps
  // abandons the new file.
  if (!WriteCheckSignature(*f, check) || !SaveToStream(*f) || !f->Commit()) {
    f->Abandon();
    return Refuse(u"failed to save " + fname);
  }
  return true;
}

bool TQSStatsList::ReadFromFile(const std::u16string& fname, int32_t* identity) {
  std::unique_ptr<TQSFileStream> f = TQSFileStream::Open(fname, TQSFileStream::Mode::kRead);
  if (!f) return Refuse(u"cannot open " + fname);
  TCheckSignature check;
  std::u16string why;
  if (!ReadCheckSignature(*f, check, &why)) return Refuse(why + u": " + fname);
  if (!CheckIsForList(check, lt_statistics, &why)) return Refuse(fname + u": " + why);
  if (!ReadFromStream(*f)) return Refuse(u"failed to read " + fname);
  // Handed back only after the whole list was read, so on failure the caller's value is unchanged.
  // It is the number SaveToFile put in the header's pixels field.
  if (identity) *identity = check.pixels;
  return true;
}

}  // namespace qs
