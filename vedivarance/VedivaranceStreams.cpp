/*
 * Writes and reads the binary form of a saved vedivarance: its lines, the list of texts they came
 * from, the unused texts and the jump list. Each writer sends counts and fixed records in a set
 * order that the matching reader follows, so the two must change together. Readers fill local
 * objects and hand them over once everything has come, so a refused read leaves the caller's items
 * as they were. The version number in the list header, together with layout flags kept in a read
 * context shared by successive lines, decides which fields are expected. Counts are compared with
 * the bytes left in the stream before they drive a loop or an allocation.
 */
#include "vedivarance/VedivaranceStreams.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <set>

#include "engine/BaseDataClass.h"
#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "engine/UserNotice.h"
#include "setstore7.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "vedivarance/StreamFailure.h"
#include "vedivarance/VedivaranceTexts.h"

namespace qs {
namespace {

// Kept as 64-bit values so that a count multiplied by a record size is worked out in 64 bits and
// cannot wrap for a 32-bit count.
constexpr int64_t kSortInfoSize = sizeof(TSortInfoRec);
constexpr int64_t kTagRunSize = sizeof(TTagPositionRec);
constexpr int64_t kTagExtraSize = sizeof(TTagPositionsExtraRec);

// Returns false so that a reader can give its reason and leave in a single return statement.
bool Refuse(const char16_t* why) {
  rt::Fail(why);
  return false;
}

// A refusal that first puts back the list's header block and stored list
// information as they were when it was made (before a read began).
template <class List>
auto RefusalRestoring(List& list) {
  // The header and list information are captured by copy, but the list itself by reference. The
  // returned function must therefore be made before the stream front is read and must not outlive
  // the list.
  return [&list, header = list.HeaderBlock(), info = list.StoredListInfo()](const char16_t* why) {
    list.HeaderBlock() = header;
    list.StoredListInfo() = info;
    return Refuse(why);
  };
}

// Both words of a line in the holder's encoding.
bool WriteLineWord(TQSStream& s, const void* word, bool unicode) {
  return unicode ? WriteUnknownLengthWordW(s, static_cast<const char16_t*>(word))
                 : WriteUnknownLengthWordA(s, static_cast<const char*>(word));
}

// On success the holder takes ownership of the newly made word. On failure it is left untouched,
// as nothing is handed to it.
bool ReadLineWord(TQSStream& s, bool unicode, THolderWord& out) {
  if (unicode) {
    char16_t* w = nullptr;
    if (!ReadUnknownLengthWordNewW(s, w)) return false;
    out.reset(w);
  } else {
    char* a = nullptr;
    if (!ReadUnknownLengthWordNewA(s, a)) return false;
    out.reset(a);
  }
  return true;
}

int32_t LineWordLength(const THolderWord& w, bool unicode) {
  return static_cast<int32_t>(unicode ? WordLengthW(static_cast<const char16_t*>(w.get()))
                                      : WordLengthA(static_cast<const char*>(w.get())));
}

// Int32 count, then that many 6-byte elements.
bool ReadCountedSortInfo(TQSStream& s, TSortInfoRecList& out) {
  // The count is passed on unchecked because ReadSortInfoRecList compares it with the data left. A
  // zero or negative count succeeds and adds nothing.
  int32_t n = 0;
  if (!s.ReadInt32(n)) return false;
  return ReadSortInfoRecList(s, n, out);
}

bool WriteCountedSortInfo(TQSStream& s, const TSortInfoRecList& list) {
  return s.WriteInt32(list.Count()) && SaveSortInfoRecList(s, list);
}

// Keeps the closing slash: "/a/b.txt" gives "/a/". A name without a slash gives an empty string,
// which FilenamelistFilesStillExisting treats as the current folder.
std::u16string FolderPart(const std::u16string& name) {
  const size_t slash = name.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : name.substr(0, slash + 1);
}

// Needs two equal leading slashes, either both forward or both backward. A mixed pair, or a string
// shorter than two characters, is not taken as a network path.
bool IsNetworkPath(const std::u16string& folder) {
  return folder.size() >= 2 && ((folder[0] == u'/' && folder[1] == u'/') ||
                                (folder[0] == u'\\' && folder[1] == u'\\'));
}

}  // namespace

// ---- sort-info lists --------------------------------------------------------

bool SaveSortInfoRecList(TQSStream& s, const TSortInfoRecList& list) {
  // The records go out as they lie in memory, so the field order, sizes and packing of
  // TSortInfoRec are part of the file format. The count is not written here; WriteCountedSortInfo
  // puts it in front.
  const auto& items = list.Items();
  return s.WriteBuffer(items.data(), items.size() * sizeof(TSortInfoRec));
}

// A count of zero or less succeeds and leaves the output list as it was. Otherwise the records are
// gathered in a local list, and the output is replaced only when all n have been read.
bool ReadSortInfoRecList(TQSStream& s, int32_t n, TSortInfoRecList& out) {
  if (n <= 0) return true;
  if (!s.Holds(static_cast<int64_t>(n) * kSortInfoSize)) return Refuse(u"sort-info list: count beyond the data");
  TSortInfoRecList read;
  for (int32_t i = 0; i < n; ++i) {
    TSortInfoRec r;
    if (!s.ReadBuffer(&r, sizeof r)) return false;
    read.Add(r);
  }
  out = std::move(read);
  return true;
}

// ---- tag runs ---------------------------------------------------------------

bool SaveTagPositionsList(TQSStream& s, TTagPositionsList& list) {
  // Raises an older version number to the current one before the extra record is taken, so that
  // the record written carries it. This changes the caller's list. The reader uses a version of 0
  // to recognise the older layout.
  list.extrainfo.version = std::max(list.extrainfo.version, kTagPositionsVersion);
  const auto& runs = list.Items();
  const TTagPositionsExtraRec extra = list.extrainfo.Stored();
  return s.WriteBuffer(&extra, sizeof extra) &&
         s.WriteBuffer(runs.data(), runs.size() * sizeof(TTagPositionRec));
}

// The sign of t tells the layout. With -3, one extra record comes first and then three runs; with
// 3, the runs follow at once without an extra record; with 0, nothing is read and the output stays
// as it is.
bool ReadTagPositionsList(TQSStream& s, int32_t t, TTagPositionsList& out) {
  if (t == 0) return true;
  // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const int64_t runs = t < 0 ? -static_cast<int64_t>(t) : t;
  if (!s.Holds(runs * kTagRunSize + (t < 0 ? kTagExtraSize : 0)))
    return Refuse(u"tag runs: count beyond the data");
  TTagPositionsList read;
  // Starts from what the caller already put in the output. For a positive t no extra record
  // replaces it, so the centre position set by ReadHitlinerEntry survives and can be compared with
  // the first run below.
  TTagPositionsExtraRec extra = out.extrainfo.Stored();
  if (t < 0 && !s.ReadBuffer(&extra, sizeof extra)) return false;
  read.extrainfo.SetStored(extra);
  for (int64_t i = 0; i < runs; ++i) {
    TTagPositionRec r;
    if (!s.ReadBuffer(&r, sizeof r)) return false;
    read.Add(r);
  }
  // The older layout tells by its first run whether the search word starts with a tag.
  if (read.extrainfo.version == 0 && read.Count() > 0 &&
      read.Items()[0].tag_position == read.extrainfo.centre_sw_position)
    read.extrainfo.SetSearchWordStartedWithTag(1);
  out = std::move(read);
  return true;
}

// ---- oldest records ---------------------------------------------------------

bool ReadOldEntryRecord(THitlinerEntryRecStored& base, TQSStream& s) {
  // The whole record is read as bytes and its fields are picked out by fixed offset, so it does
  // not depend on how the present structure is laid out. Bytes 12 to 15 and 30 to 35 are passed
  // over without being used.
  uint8_t b[kOldEntryRecordSize];
  if (!s.ReadBuffer(b, sizeof b)) return false;
  auto i32 = [&](int off) {
    int32_t v;
    std::memcpy(&v, b + off, 4);
    return v;
  };
  base.hit_characters = i32(0);
  std::memcpy(&base.byte_position, b + 4, 4);
  base.word_num = i32(8);
  base.filename_num_original = i32(16);
  base.sw_number = i32(20);
  // The whole percentage goes into both fields: lists older than version 23
  // take percent_of_file from spare_percent_of_file after this record.
  base.percent_of_file = static_cast<float>(b[24]);
  base.spare_percent_of_file = b[24];
  base.has_percent = b[25];
  base.ExtraHitlinerEntryDatNum = b[26];
  base.tag_context_sort_Ptrpos = b[27];
  std::memcpy(&base.midpoint, b + 28, 2);
  std::memcpy(base.fixed_sort_positions, b + 36, sizeof base.fixed_sort_positions);
  return true;
}

// Moves the stream past a block whose contents are dropped: 40 bytes for kind 1, 60 for kind 2.
// With another kind nothing is read and the call succeeds.
bool SkipOldContextBlock(int32_t kind, TQSStream& s) {
  uint8_t b[60];
  if (kind == 1) return s.ReadBuffer(b, 40);
  if (kind == 2) return s.ReadBuffer(b, 60);
  return true;
}

// ---- one line ---------------------------------------------------------------

bool SaveHitlinerEntry(TQSStream& s, THitlinerEntryRec& rec, bool unicode, const void* whole_line) {
  // Writes the fixed record, the extra record, the line text, the tag context, the context words,
  // the tag runs and then the left and right word positions. ReadHitlinerEntry expects this same
  // order. The caller may pass the whole text of a line whose record keeps only a part; it is
  // preferred over the kept text.
  return StreamBody(u"could not write a vedivarance line", [&] {
    rec.base.ExtraHitlinerEntryDatNum = kExtraHitlinerEntryDatNum;
    const THitlinerEntryRecStored base = rec.StoredBase();
    bool ok = s.WriteBuffer(&base, sizeof base) && s.WriteBuffer(&rec.extra_base().Get(), sizeof(THitlinerEntryRecExtraBase));
    // A short line given no whole text is written in its shape: its kept part at its place.
    THolderWord shape;
    // The shape word is held by a variable outside this statement because whole_line becomes a
    // plain pointer into it and is used by the write that follows.
    if (!whole_line && rec.kept_from >= 0) whole_line = (shape = LineShapeWord(rec, unicode)).get();
    ok = ok && WriteLineWord(s, whole_line ? whole_line : rec.conc_line.get(), unicode) &&
         WriteLineWord(s, rec.tag_context().get(), unicode);
    ok = ok && WriteCountedSortInfo(s, rec.other_context_words());
    const int32_t runs = rec.tag_positions_in_line.Count();
    // The negated count announces that an extra record precedes the runs, which is how
    // ReadTagPositionsList tells this layout from the older one. Without runs, a plain 0 is
    // written and no extra record follows.
    ok = ok && s.WriteInt32(-runs);
    if (ok && runs > 0) ok = SaveTagPositionsList(s, rec.tag_positions_in_line);
    return ok && WriteCountedSortInfo(s, rec.other_left_collocs()) &&
           WriteCountedSortInfo(s, rec.other_right_collocs());
  });
}

// Reads one line in the layout that the context describes. The three result flags are cleared for
// each line, while old_entry_layout and unicode carry over to the next. The output is assigned at
// the very end, but the context may already have changed when a read fails.
bool ReadHitlinerEntry(TQSStream& s, THitlinerEntryRec& out, THitlinerReadContext& ctx) {
  ctx.old_layout_line = false;
  ctx.dud_filename = false;
  ctx.has_tag_file_data = false;
  return StreamBody(u"could not read a vedivarance line", [&] {
    const int64_t start = s.Position();
    int32_t sentinel = 0;
    // The first four bytes are only looked at: the stream goes back to the start, since they
    // belong to the record read below.
    if (!s.ReadInt32(sentinel) || !s.Seek(start)) return Refuse(u"vedivarance entry read problem!");
    const int64_t magnitude = sentinel < 0 ? -static_cast<int64_t>(sentinel) : sentinel;
    // In the newer layout the record opens with 0 or with the sentinel, of either sign. Another
    // value marks the old layout, and from then on old_entry_layout stays set for the following
    // lines too.
    if (magnitude != 0 && magnitude != kHitlinerSentinel) {
      ctx.old_layout_line = true;
      ctx.old_entry_layout = true;
      // Called before the texts of the line are read, because the callback may change the
      // context's encoding and the reads further down depend on it.
      if (ctx.first_line && ctx.on_old_layout_first_line) ctx.on_old_layout_first_line(ctx);
    }

    THitlinerEntryRec rec;
    THitlinerEntryRecStored stored{};
    // Both conditions are needed for the short record. From version 24 on the full record is read
    // even when the old-layout flag is set, although that flag still governs the context block
    // below.
    if (ctx.version < 24 && ctx.old_entry_layout) {
      if (!ReadOldEntryRecord(stored, s)) return Refuse(u"vedivarance entry: short old record");
    } else if (!s.ReadBuffer(&stored, sizeof stored)) {
      return Refuse(u"vedivarance entry: short record");
    }
    // Lists before version 23 hold the percentage in the spare field. After an old record this
    // changes nothing, as both fields were given the same value.
    if (ctx.version < 23) stored.percent_of_file = stored.spare_percent_of_file;
    rec.SetStoredBase(stored);
    if (ctx.version >= 25) {
      THitlinerEntryRecExtraBase extra{};
      if (!s.ReadBuffer(&extra, sizeof extra)) return Refuse(u"vedivarance entry: short extra record");
      // The extra record is read in any case to keep the stream in step, but it is stored on the
      // line only when something in it is set.
      if (THitlinerExtraBase::AnySet(extra)) rec.MutableRare().extra_base.Set(extra);
    }

    const int32_t file_number = rec.base.filename_num_original;
    // File numbers on lines count from 1. A file count of -1 means no file list was given, and the
    // check is then left out.
    if (ctx.file_count >= 0 && (file_number < 1 || file_number > ctx.file_count)) ctx.dud_filename = true;
    // A size of 0 means the line does not know it. The callback is asked if there is one, and a
    // negative answer, or no callback, gives kUnknownFileSize.
    if (rec.base.byte_size_of_file == 0) {
      const int64_t size = ctx.file_size_of ? ctx.file_size_of(file_number) : -1;
      rec.base.byte_size_of_file = size >= 0 ? size : kUnknownFileSize;
    }
    // Used when the lines themselves do not carry this flag. The search-word number indexes the
    // caller's list, so it is tested for being negative before the cast to an unsigned type and
    // then against the list's size.
    if (!ctx.lines_carry_sw_tag_flag && ctx.sw_contains_paired_tags && rec.base.sw_number >= 0 &&
        static_cast<size_t>(rec.base.sw_number) < ctx.sw_contains_paired_tags->size())
      rec.base.sw_contains_a_tag = (*ctx.sw_contains_paired_tags)[static_cast<size_t>(rec.base.sw_number)];

    if (!ReadLineWord(s, ctx.unicode, rec.conc_line)) return Refuse(u"vedivarance entry: bad line text");
    // Before version 22 the stored character count is not relied on; it is taken from the text
    // just read, so this must follow the reading of the text.
    if (ctx.version < 22) rec.base.conc_line_chars = LineWordLength(rec.conc_line, ctx.unicode);
    THolderWord tag_context;
    if (!ReadLineWord(s, ctx.unicode, tag_context)) return Refuse(u"vedivarance entry: bad tag context");
    // The shared empty word stands for a context that is present but empty, and is recorded as
    // such without being moved into the line. A null word leaves the line with no tag context.
    if (IsSharedEmptyWord(tag_context.get()))
      rec.SetEmptyTagContext();
    else if (tag_context)
      rec.MutableRare().tag_context = std::move(tag_context);

    // Must be set before the runs are read, as the older layout compares it with the first run.
    // With a midpoint of 40 and a centre start position of 3, it becomes 43.
    rec.tag_positions_in_line.extrainfo.centre_sw_position =
        rec.base.midpoint + rec.base.fixed_sort_positions[kSpanCentre - 45].start_position;

    // Old lines have a fixed 60-byte block here in place of a counted list. It must be skipped, or
    // the tag-run count would be read from the wrong place.
    if (ctx.old_entry_layout) {
      if (!SkipOldContextBlock(2, s)) return Refuse(u"vedivarance entry: short old context block");
    } else {
      TSortInfoRecList words;
      if (!ReadCountedSortInfo(s, words)) return Refuse(u"vedivarance entry: bad context words");
      if (words.Count() > 0) rec.MutableRare().other_context_words = std::move(words);
    }

    int32_t t = 0;
    if (!s.ReadInt32(t)) return Refuse(u"vedivarance entry: no tag runs");
    if (t != 0) {
      if (!ReadTagPositionsList(s, t, rec.tag_positions_in_line)) return false;
      // The extra information may come without a sort number for the centre, as it can with the
      // older layout. The numbers are then worked out from the line.
      if (rec.tag_positions_in_line.extrainfo.TagSortNumber(kSpanCentre - 45) == 0)
        FindTagSortNumbers(rec);
      ctx.has_tag_file_data = true;
    }
    TSortInfoRecList left, right;
    if (!ReadCountedSortInfo(s, left) || !ReadCountedSortInfo(s, right))
      return Refuse(u"vedivarance entry: bad word positions");
    if (left.Count() > 0) rec.MutableRare().other_left_collocs = std::move(left);
    if (right.Count() > 0) rec.MutableRare().other_right_collocs = std::move(right);

    TSortInfoRec& centre = rec.base.fixed_sort_positions[kSpanCentre - 45];
    // A negative length at the centre is replaced by the number of hit characters when the search
    // word contains a tag.
    if (rec.base.sw_contains_a_tag && centre.coll_length < 0)
      centre.coll_length = static_cast<int16_t>(rec.base.hit_characters);
    // Reached only when every part has been read, so a failed read never leaves a half-filled line
    // in the output.
    out = std::move(rec);
    return true;
  });
}

// ---- the vedivarance list ----------------------------------------------------------

namespace {

// Writes a line, a flag with optional private data, then a flag with optional joined lines. Joined
// lines are written as bare entries without flags of their own, so a join is one level deep in the
// stream.
bool SaveLineWithFlags(TQSStream& s, TVedivaranceEntry& e, bool unicode) {
  // Declared here so that a whole text handed back by WholeLine can stay alive until the entry has
  // been written.
  THolderWord keep;
  bool ok = SaveHitlinerEntry(s, e.MutableData(), unicode, e.WholeLine(keep)) &&
            s.WriteByte(e.PrivateObjExists() ? 1 : 0);
  if (ok && e.PrivateObjExists()) ok = e.SavePrivateToStream(s);
  // The joined lines are collected first so that the count written matches the entries that
  // follow; objects that are not vedivarance lines are left out of both.
  std::vector<TVedivaranceEntry*> joined;
  for (TQSBaseListObject* j : e.JoinedEntries())
    if (auto* line = dynamic_cast<TVedivaranceEntry*>(j)) joined.push_back(line);
  ok = ok && s.WriteByte(joined.empty() ? 0 : 1);
  if (ok && !joined.empty()) {
    ok = s.WriteInt32(static_cast<int32_t>(joined.size()));
    for (TVedivaranceEntry* j : joined) {
      THolderWord keep_joined;
      ok = ok && SaveHitlinerEntry(s, j->MutableData(), unicode, j->WholeLine(keep_joined));
    }
  }
  return ok;
}

}  // namespace

// Lines marked as not for saving are left out, so the row count is given after the loop from what
// was really written. The colour block follows it. The list is marked unmodified only when every
// write succeeded.
bool SaveVedivaranceList(TQSStream& s, TVedivaranceList& list) {
  return StreamBody(u"could not write the vedivarance lines", [&] {
    list.SetVersionNumber(std::max(kVedivaranceListVersion, list.GetVersionNumber()));
    bool ok = list.SaveStreamFront(s);
    const bool unicode = list.Holder() ? list.Holder()->Unicode() : true;
    int32_t written = 0;
    for (int32_t r = 0; ok && r < list.Count(); ++r) {
      if (list.GetNotForSaving(r)) continue;
      TVedivaranceEntry* e = list.VedivaranceEntry(r);
      if (!e) continue;
      rt::MaybeYield();
      // A stop asked meanwhile: the file is abandoned (the holder's save
      // keeps the previous one), so the lines left need not be read back.
      if (rt::StopState() != 0) break;
      list.WholeLinesAheadFor(r);
      ok = SaveLineWithFlags(s, *e, unicode);
      if (ok) ++written;
    }
    ok = ok && list.SaveStreamRowCount(s, written);
    ok = ok && s.WriteBuffer(list.fSpare_colours, sizeof list.fSpare_colours);
    if (ok) list.SetModified(0);
    return ok;
  });
}

bool ReadVedivaranceList(TQSStream& s, TVedivaranceList& list, TVedivaranceListReadContext& ctx) {
  // Taken before the stream front is read, because that call changes the header and the list
  // information which a refusal has to put back.
  const auto refuse = RefusalRestoring(list);
  try {
    uint8_t unicode = 0;
    if (!list.ReadStreamFront(s, unicode)) return refuse(u"vedivarance list: bad list header");
    const int32_t to_read = list.StoredListInfo().EntriesToRead();
    // A line takes at least an oldest record (104 bytes), two texts, three
    // counts and two flags.
    constexpr int64_t kLeastLine = kOldEntryRecordSize + 8 + 12 + 2;
    // The least size comes to 104 + 8 + 12 + 2 = 126 bytes, so 1000 lines need at least 126,000
    // bytes left. This also bounds the reserve made further down.
    if (to_read < 0 || static_cast<int64_t>(to_read) * kLeastLine > s.Remaining())
      return refuse(u"vedivarance list: count beyond the data");

    THitlinerFilenamelist* files = ctx.files;
    THitlinerReadContext line;
    line.version = list.GetVersionNumber();
    line.unicode = unicode != 0;
    line.file_count = files ? files->Count() : -1;
    line.lines_carry_sw_tag_flag = ctx.lines_carry_sw_tag_flag;
    line.sw_contains_paired_tags = ctx.sw_contains_paired_tags;
    line.old_entry_layout = ctx.old_entry_layout;
    if (files && ctx.texts_in_place)
      line.file_size_of = [files](int32_t n) -> int64_t {
        // The number on the line is turned into an index for the file list. A missing name or file
        // answers -1, which ReadHitlinerEntry turns into kUnknownFileSize.
        rt::FoundFile details;
        const std::u16string name = files->GetAFullFilename(FileIndexOfNumber(n), true);
        if (name.empty() || !rt::FileDetails(name, &details)) return -1;
        return details.size;
      };
    // Lines of the oldest layout: the user is told, asked for the encoding
    // of their texts when the first text has a name, and told what is tried.
    line.on_old_layout_first_line = [files](THitlinerReadContext& c) {
      NoticeToUser(vtexts::kANoLongerCurrentLayout);
      const std::u16string first = files && files->Count() > 0 ? files->GetAFullFilename(0, false) : u"";
      if (!first.empty())
        c.unicode = AskUserYesNo(
            QSFormat(vtexts::kAssumeTextFileXIsInUnicodeQ, {first.substr(first.find_last_of(u"/\\") + 1)}));
      NoticeToUser(QSFormat(vtexts::kTryingX, {c.unicode ? vtexts::kUnicode : vtexts::kAnsi}));
    };
    int32_t lines_read = 0;
    bool old_met = false, dud = false, tags = false;
    // Shared by main and joined lines. It marks only the first line of the stream as first, so the
    // user is asked once at most, and gathers the flags that ReadHitlinerEntry clears for each
    // line.
    auto read_line = [&](std::unique_ptr<TVedivaranceEntry>& out) {
      THitlinerEntryRec rec;
      line.first_line = lines_read++ == 0;
      if (!ReadHitlinerEntry(s, rec, line)) return false;
      old_met = old_met || line.old_layout_line;
      dud = dud || line.dud_filename;
      tags = tags || line.has_tag_file_data;
      out = std::make_unique<TVedivaranceEntry>(&list, std::move(rec));
      return true;
    };
    // The rows wait here until the whole stream has been read, so a bad line late in the data does
    // not cost the list the lines it already had.
    std::vector<std::unique_ptr<TVedivaranceEntry>> rows;
    rows.reserve(static_cast<size_t>(to_read));
    for (int32_t r = 0; r < to_read; ++r) {
      rt::MaybeYield();
      std::unique_ptr<TVedivaranceEntry> e;
      uint8_t flag = 0;
      if (!read_line(e)) return refuse(u"vedivarance list: bad line");
      // A flag byte can only be 0 or 1. Another value shows that the stream is out of step, so
      // reading stops there.
      if (!s.ReadByte(flag) || flag > 1) return refuse(u"vedivarance list: bad line flags");
      if (flag == 1 && !e->ReadPrivateFromStream(s)) return refuse(u"vedivarance list: bad line category");
      if (!s.ReadByte(flag) || flag > 1) return refuse(u"vedivarance list: bad line flags");
      if (flag == 1) {
        int32_t joined = 0;
        if (!s.ReadInt32(joined) || joined < 0 || static_cast<int64_t>(joined) * kLeastLine > s.Remaining())
          return refuse(u"vedivarance list: bad joined lines");
        for (int32_t k = 0; k < joined; ++k) {
          std::unique_ptr<TVedivaranceEntry> j;
          if (!read_line(j)) return refuse(u"vedivarance list: bad joined line");
          e->AddPrivateJoinInstance(std::move(j));
        }
      }
      rows.push_back(std::move(e));
    }
    uint8_t colours[sizeof list.fSpare_colours];
    // Has to be decided after the lines, since meeting an old line sets this flag on the way. Old
    // lists end without a colour block, and the list then keeps the colours it has.
    const bool with_colours = !line.old_entry_layout;
    if (with_colours && !s.ReadBuffer(colours, sizeof colours))
      return refuse(u"vedivarance list: no colour block");

    // The whole list came: it replaces the lines, in the encoding they were
    // read in.
    if (list.Holder()) list.Holder()->SetUnicode(line.unicode);
    list.ClearButNotGridHeadings();
    for (auto& e : rows) list.Add(std::move(e));
    list.SetTextFormat(line.unicode);
    if (with_colours) std::memcpy(list.fSpare_colours, colours, sizeof colours);
    list.Dud_CNC_Filenames_found = dud;
    list.fHasTagFileData = tags;
    ctx.old_entry_layout = line.old_entry_layout;
    ctx.old_layout_met = old_met;
    if (list.Count() > 0) {
      const THitlinerEntryRec* first = list.HitlinerData(0);
      // The first line stands for the whole list: if it has no percentage, it is worked out for
      // all lines from the word counts in the file list.
      if (first && !first->base.has_percent) {
        for (int32_t r = 0; r < list.Count(); ++r) {
          THitlinerEntryRec* rec = list.MutableHitlinerData(r);
          if (!rec) continue;
          const int32_t words =
              files ? files->GetAnEntryRec(FileIndexOfNumber(rec->base.filename_num_original), true).base.words_in_source_file
                    : 0;
          // Word 250 of a text with 10,000 words gives 2.5. Without a file list, or with a word
          // count below 1, the line gets 0.01, which also avoids dividing by zero.
          rec->base.percent_of_file =
              words < 1 ? 0.01f : static_cast<float>(static_cast<double>(rec->base.word_num) * 100.0 / words);
          rec->base.has_percent = 1;
        }
      }
      if (files) {
        // Each line's text keeps the number the line knows it by, when the
        // file list did not store its original numbers.
        if (!files->OriginalFilenumbersKnown) {
          for (int32_t r = 0; r < list.Count(); ++r) {
            const THitlinerEntryRec* rec = list.HitlinerData(r);
            const int32_t n = rec ? FileIndexOfNumber(rec->base.filename_num_original) : -1;
            if (n >= 0 && n < files->Count()) files->SetOriginalFilenumber(n);
          }
        }
        files->EnsureOrderTableAllocated();
      }
    }
    // Comes last, so that filling in percentages and file numbers during the read does not leave
    // the list marked as modified.
    list.SetModified(0);
    return true;
  } catch (const std::exception&) {
    return refuse(u"vedivarance list: damaged");
  }
}

// ---- file list --------------------------------------------------------------

std::u16string FilenameWithFolderPlaceholder(const std::u16string& name) {
  // With the program folder "/opt/app", the name "/opt/app/x.txt" becomes the placeholder followed
  // by "/x.txt". The next test keeps "/opt/app2/x.txt" as it is, since its match ends in the
  // middle of a folder name.
  const std::u16string& prog = rt::ProgramFolder();
  if (prog.empty() || name.compare(0, prog.size(), prog) != 0) return name;
  if (name.size() > prog.size() && name[prog.size()] != u'/') return name;
  return kProgramFolderPlaceholder + name.substr(prog.size());
}

// Reverses FilenameWithFolderPlaceholder with the program folder of the running program, so such
// names still resolve after that folder has moved. Names without the leading mark come back
// unchanged.
std::u16string FilenameWithFolderExpanded(const std::u16string& name) {
  const std::u16string_view mark = kProgramFolderPlaceholder;
  if (name.compare(0, mark.size(), mark) != 0) return name;
  return rt::ProgramFolder() + name.substr(mark.size());
}

bool SaveHitlinerFilenameEntry(TQSStream& s, const THitlinerFilenameEntryRecPlus& rec) {
  return StreamBody(u"could not write a text of the vedivarance", [&] {
    // Byte 0 holds the status and bytes 4 to 7 the word count; bytes 1 to 3 are written as zeros.
    // The reader takes the fields from the same offsets.
    uint8_t head[8] = {};
    head[0] = rec.base.filestatus;
    std::memcpy(head + 4, &rec.base.words_in_source_file, 4);
    return s.WriteBuffer(head, sizeof head) &&
           WriteAString(s, FilenameWithFolderPlaceholder(rec.base.full_filename)) &&
           s.WriteBuffer(&rec.other_data, sizeof rec.other_data);
  });
}

// Up to version 10 the name is a short ANSI string; later it is a wide string that may start with
// the folder placeholder. The additional record is present from version 12, so version 11 has the
// newer name but no such record.
bool ReadHitlinerFilenameEntry(TQSStream& s, int32_t version, THitlinerFilenameEntryRecPlus& out,
                               bool* original_number_known) {
  return StreamBody(u"could not read a text of the vedivarance", [&] {
    THitlinerFilenameEntryRecPlus rec;
    rec.other_data = THitlinerFilenameEntryAdditionalRec{};
    uint8_t head[8];
    if (!s.ReadBuffer(head, sizeof head)) return Refuse(u"file list entry: short record");
    rec.base.filestatus = head[0];
    std::memcpy(&rec.base.words_in_source_file, head + 4, 4);
    if (version <= 10) {
      std::string old;
      if (!ReadShortAnsiString(s, old)) return Refuse(u"file list entry: bad name");
      // Each byte becomes the character with the same value, without a code page. The step through
      // unsigned char keeps bytes above 127 from turning into large values by sign extension.
      for (char c : old) rec.base.full_filename += static_cast<char16_t>(static_cast<unsigned char>(c));
    } else {
      std::u16string name;
      if (!ReadAString(s, name)) return Refuse(u"file list entry: bad name");
      rec.base.full_filename = FilenameWithFolderExpanded(name);
    }
    if (version >= 12) {
      if (!s.ReadBuffer(&rec.other_data, sizeof rec.other_data))
        return Refuse(u"file list entry: short additional record");
      // This is only ever set to true, so the caller must start it at false; one entry with a
      // number above 0 settles it for the list. Zero proves nothing, as it is also the value of an
      // unset record.
      if (rec.other_data.zero_based_filename_num > 0 && original_number_known) *original_number_known = true;
    }
    out = std::move(rec);
    return true;
  });
}

bool SaveHitlinerFilenamelist(TQSStream& s, THitlinerFilenamelist& list) {
  return StreamBody(u"could not write the texts of the vedivarance", [&] {
    list.SetVersionNumber(std::max(kHitlinerFilenamelistMinVersion, list.GetVersionNumber()));
    // The common list stream (engine prefix, header, encoding byte, reserved
    // byte), each entry followed by its private-data and joined flags.
    bool ok = list.SaveStreamFront(s);
    int32_t written = 0;
    for (int32_t r = 0; ok && r < list.Count(); ++r) {
      if (list.GetNotForSaving(r)) continue;
      const THitlinerFilenameEntry* e = list.Entry(r);
      if (!e) continue;
      ok = SaveHitlinerFilenameEntry(s, e->EntryRec()) && s.WriteByte(e->PrivateObjExists() ? 1 : 0);
      if (ok && e->PrivateObjExists()) ok = e->SavePrivateToStream(s);
      ok = ok && s.WriteByte(0);  // file entries are never joined
      if (ok) ++written;
    }
    ok = ok && list.SaveStreamRowCount(s, written);
    if (ok) list.SetModified(0);
    return ok;
  });
}

namespace {

bool ReadFilenamelistRows(TQSStream& s, THitlinerFilenamelist& list) {
  const auto refuse = RefusalRestoring(list);
  uint8_t unicode = 0;
  if (!list.ReadStreamFront(s, unicode)) return refuse(u"file list: bad list header");
  const int32_t version = list.GetVersionNumber();
  const int32_t to_read = list.StoredListInfo().EntriesToRead();
  // Every entry takes at least 8 bytes, a name and two flag bytes.
  if (to_read < 0 || static_cast<int64_t>(to_read) * 11 > s.Remaining())
    return refuse(u"file list: count beyond the data");
  std::vector<std::unique_ptr<THitlinerFilenameEntry>> rows;
  rows.reserve(static_cast<size_t>(to_read));
  bool known = false;
  for (int32_t r = 0; r < to_read; ++r) {
    THitlinerFilenameEntryRecPlus rec;
    uint8_t flag = 0;
    if (!ReadHitlinerFilenameEntry(s, version, rec, &known)) return refuse(u"file list: bad entry");
    auto e = std::make_unique<THitlinerFilenameEntry>(&list, rec);
    if (!s.ReadByte(flag) || flag > 1) return refuse(u"file list: bad entry flags");
    if (flag == 1 && !e->ReadPrivateFromStream(s)) return refuse(u"file list: bad entry category");
    // The second flag must be 0, because the writer never joins file entries and no joined data
    // would be read here.
    if (!s.ReadByte(flag) || flag != 0) return refuse(u"file list: bad entry flags");
    rows.push_back(std::move(e));
  }
  if (list.Holder()) list.Holder()->SetUnicode(unicode != 0);
  list.ClearButNotGridHeadings();
  for (auto& e : rows) list.Add(std::move(e));
  // When no entry carried a number, the old numbers are cleared so that they cannot be applied to
  // the new rows. ReadVedivaranceList then sets them from its lines.
  list.OriginalFilenumbersKnown = known;
  if (known) list.EnsureOrderTableAllocated();
  else list.OriginalFilenumbers.clear();
  list.SetModified(0);
  return true;
}

}  // namespace

bool ReadHitlinerFilenamelist(TQSStream& s, THitlinerFilenamelist& list) {
  const bool ok =
      StreamBody(u"could not read the texts of the vedivarance", [&] { return ReadFilenamelistRows(s, list); });
  // Runs whether or not the read succeeded, so the statuses fit the list as it now stands. Passing
  // false leaves files on network paths unchecked.
  FilenamelistFilesStillExisting(list, false);
  SetNewChoiceOfTextFiles(1, 1);
  return ok;
}

// Gives every entry a fresh status and returns how many files are present. The list's own state
// starts at 1 and becomes 2 as soon as one file is found.
int32_t FilenamelistFilesStillExisting(THitlinerFilenamelist& list, bool check_unc_files) {
  list.SetTextFilesStillInPlace(1);
  std::set<std::u16string> missing_folders;
  int32_t found = 0;
  const int32_t n = list.Count();
  for (int32_t i = 0; i < n; ++i) {
    rt::MaybeYield();
    // An empty list never enters the loop, so n is not zero here. The product is made in 64 bits
    // so that long lists do not overflow; entry 50 of 200 gives 25.
    LibraryProgress().ThisPercent(static_cast<int32_t>(int64_t{i} * 100 / n));
    rt::MaybeYield();
    THitlinerFilenameEntry* e = list.Entry(i);
    if (!e) continue;
    const std::u16string folder = FolderPart(e->FullFilename());
    rt::FoundFile details;
    // A folder found missing is remembered, so its other files are marked without asking the disk
    // again.
    if (missing_folders.count(folder)) {
      e->SetFilestatus(fs_missing);
    } else if (IsNetworkPath(folder) && !check_unc_files) {
      e->SetFilestatus(fs_not_checked);
    } else if (!rt::FolderExists(folder.empty() ? std::u16string(u".") : folder)) {
      e->SetFilestatus(fs_missing);
      missing_folders.insert(folder);
    } else if (!rt::FileDetails(e->FullFilename(), &details)) {
      e->SetFilestatus(fs_missing);
    } else {
      e->SetFilestatus(fs_present);
      ++found;
      list.SetTextFilesStillInPlace(2);
    }
  }
  return found;
}

// ---- unused files -----------------------------------------------------------

bool SaveUnusedFileList(TQSStream& s, TUnusedFileList& list) {
  return StreamBody(u"could not write the unused texts", [&] {
    // A negative count tells the reader that a version number follows: three texts are written as
    // -3. Zero has no sign to carry that message, so an empty list is written as a marker.
    const int32_t n = list.Count() == 0 ? kEmptyListMarker : -list.Count();
    list.set_version_num(std::max(list.version_num(), 1));
    bool ok = s.WriteInt32(n) && s.WriteInt32(list.version_num());
    for (const TUnusedFileRec& r : list.Items()) {
      if (!ok) break;
      ok = s.WriteBuffer(&r.old, sizeof r.old) && WriteAString(s, r.filename);
    }
    return ok;
  });
}

// A count of zero or more is the older form, with neither version nor names. A negative count or
// the empty marker is followed by a version, and names are read when that version is above 0.
bool ReadUnusedFileList(TQSStream& s, TUnusedFileList& out) {
  return StreamBody(u"could not read the unused texts", [&] {
    int32_t n = 0, version = 0;
    if (!s.ReadInt32(n)) return Refuse(u"unused files: no count");
    int64_t count = 0;
    // Tested before the sign, so that the marker is never taken for a count.
    if (n == kEmptyListMarker) {
      if (!s.ReadInt32(version)) return Refuse(u"unused files: no version");
    } else if (n < 0) {
      if (!s.ReadInt32(version)) return Refuse(u"unused files: no version");
      count = -static_cast<int64_t>(n);
    } else {
      count = n;
    }
    // Each text takes its 56 bytes, and a name of at least 4 bytes when there are names.
    const int64_t per_text = static_cast<int64_t>(sizeof(TUnusedFileRecOLd)) + (version > 0 ? 4 : 0);
    if (!s.Holds(count * per_text)) return Refuse(u"unused files: count beyond the data");
    TUnusedFileList read;
    read.set_version_num(version);
    for (int64_t i = 0; i < count; ++i) {
      TUnusedFileRec r;
      if (!s.ReadBuffer(&r.old, sizeof r.old)) return Refuse(u"unused files: short record");
      if (version > 0 && !ReadAString(s, r.filename)) return Refuse(u"unused files: bad name");
      read.Add(r);
    }
    out = std::move(read);
    return true;
  });
}

// ---- jump list --------------------------------------------------------------

bool SaveHitlinerJumpToList(TQSStream& s, THitlinerJumpToList& list) {
  return StreamBody(u"could not write the jump list", [&] {
    // Works on a copy that is sorted and also put back into the list, so the list in memory and
    // the stream have the same order.
    std::vector<THitlinerJumpToHolder> items = list.Items();
    if (items.size() > 1) {
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // Positions are compared as unsigned numbers, so one beyond 2^31, which is negative as a
        // signed value, sorts after the smaller ones. The stable sort keeps entries with equal
        // positions in their earlier order.
        return static_cast<uint32_t>(a.byte_position) < static_cast<uint32_t>(b.byte_position);
      });
      list.Clear();
      for (const auto& h : items) list.Add(h.text, h.byte_position);
    }
    bool ok = s.WriteInt32(list.Count());
    for (const auto& h : items) {
      if (!ok) break;
      ok = s.WriteInt32(h.text) && s.WriteInt32(h.byte_position);
    }
    return ok;
  });
}

bool ReadHitlinerJumpToList(TQSStream& s, THitlinerJumpToList& out) {
  return StreamBody(u"could not read the jump list", [&] {
    int32_t n = 0;
    if (!s.ReadInt32(n)) return Refuse(u"jump list: no count");
    // Each entry is two 32-bit numbers, hence 8 bytes.
    if (n < 0 || !s.Holds(static_cast<int64_t>(n) * 8)) return Refuse(u"jump list: count beyond the data");
    THitlinerJumpToList read;
    for (int32_t i = 0; i < n; ++i) {
      int32_t text = 0, pos = 0;
      if (!s.ReadInt32(text) || !s.ReadInt32(pos)) return false;
      // Entries keep the order of the stream; the reader does not sort them again but relies on
      // the order made when saving.
      read.Add(text, pos);
    }
    out = std::move(read);
    return true;
  });
}

bool THitlinerFilenamelist::SaveToStream(TQSStream& s) { return SaveHitlinerFilenamelist(s, *this); }
bool THitlinerFilenamelist::ReadFromStream(TQSStream& s) { return ReadHitlinerFilenamelist(s, *this); }
int32_t THitlinerFilenamelist::FilesStillExisting(bool checkUNC_files) {
  return FilenamelistFilesStillExisting(*this, checkUNC_files);
}

}  // namespace qs
