// The holder base's result-file operations: saving with the header and
// holder data, reading and checking them, and the fixed blocks that derived
// holders place later in the file. Layout in ResultFileHeader.h.
#include <cstring>

#include "engine/Progress.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

// ReadTextSettings copies these bytes as one raw block, 330 up to and including 533 of
// TTextsett_rec32, so both numbers depend on the record's exact layout.
constexpr size_t kDisplayFontOffset = 330;
constexpr size_t kDisplayFontBytes = 204;

}  // namespace

// ---- saving ------------------------------------------------------------------------

std::unique_ptr<TSafeResultFileStream> TTextoriumholder::CreateResultFile(const std::u16string& fname) {
  // A null result is how SaveToFile learns that the file could not be made.
  return TSafeResultFileStream::Create(fname);
}

// Builds the header from the list type and the three measures, then writes it at position 0.
// SaveToFile calls this before SaveToStream, which changes fCheck and writes the header again.
bool TTextoriumholder::StartSaveToFile(TQSStream& stream, const std::u16string& fname, int32_t cheight,
                                       int32_t cwidth, int32_t pixels) {
  fCheck = ResultFileCheck(ToolTypeFromListType(ListType()), ListType(), cheight, cwidth, pixels);
  if (!stream.Seek(0) || !WriteCheckSignature(stream, fCheck)) return false;
  // Set before SavedTextSettings writes ftextsettings, so a settings block saved after this call
  // carries the flag.
  ftextsettings.lang.saved_flag = 1;
  SourceTextFilename = texts::kNone;
  // Only raises the version: a holder already at or above the minimum keeps its own number.
  if (TextoriumExtraStuff.TextoriumHolderVersion() < kMinWrittenHolderVersion)
    TextoriumExtraStuff.SetTextoriumHolderVersion(kMinWrittenHolderVersion);
  return true;
}

// Each step runs only if the one before succeeded, and the file is committed last. Any failure or
// stop after creation ends in Abandon instead.
bool TTextoriumholder::SaveToFile(const std::u16string& fname, int32_t cheight, int32_t cwidth, int32_t pixels) {
  const bool batch = rt::BatchMode();
  if (!batch) LibraryProgress().ProgressShortMessage(texts::kSaving);
  // The destructor clears the progress message on every way out, including the early return when
  // no file could be created. Batch mode showed no message, so it clears none.
  struct ClearMessage {
    bool batch;
    ~ClearMessage() {
      if (!batch) LibraryProgress().ProgressShortMessage(u"");
    }
  } clear_message{batch};
  const std::u16string name = ResultFileNameWithExt(fname, ListType());
  std::unique_ptr<TSafeResultFileStream> file = CreateResultFile(name);
  if (!file) {
    rt::Fail(u"could not create " + name);
    return false;
  }
  bool ok = StartSaveToFile(*file, name, cheight, cwidth, pixels);
  ok = ok && SaveToStream(*file);
  // A stop asked while the file was written: the previous file stays.
  const bool stopped = ok && rt::StopState() != 0;
  ok = ok && !stopped && file->Commit();
  if (!ok) {
    file->Abandon();
    rt::Fail(stopped ? u"stopped; " + name + u" was not saved" : u"could not save " + name);
  }
  return ok;
}

// Adds the holder data at the stream's current position. The header is rewritten on the way, so
// the position is noted first and restored afterwards. A position of 0, for example, becomes
// kCheckSignatureBytes, while one beyond the header is kept.
bool TTextoriumholder::SaveToStream(TQSStream& s) {
  int64_t pos = s.Position();
  if (TextoriumExtraStuff.TextoriumHolderVersion() < kMinWrittenHolderVersion)
    TextoriumExtraStuff.SetTextoriumHolderVersion(kMinWrittenHolderVersion);
  // The marker takes the last element of the header text and must be set before the header is
  // written, or the file would not carry it.
  fCheck.text[kCheckSignatureTextMax - 1] = kHolderDataMarker;
  if (!s.Seek(0) || !WriteCheckSignature(s, fCheck)) return false;
  // The holder data never overwrites the header.
  if (pos < kCheckSignatureBytes) pos = kCheckSignatureBytes;
  if (!s.Seek(pos)) return false;
  return TextoriumExtraStuff.SaveToStream(s);
}

// ---- reading -------------------------------------------------------------------------

bool TTextoriumholder::StartReadFromStream(TQSStream& stream) {
  std::u16string why;
  TCheckSignature c;
  if (!ReadCheckSignature(stream, c, &why)) {
    rt::Fail(why);
    return false;
  }
  if (!IsResultFileCheck(c, &why)) {
    rt::Fail(why);
    return false;
  }
  // Assigned only after both checks have passed, so a rejected stream leaves the previous header
  // in place.
  fCheck = c;
  return true;
}

// In the result, first tells that the file was read and second passes on HasAllDataFields.
// OpenedFilename keeps the name only after a successful read.
T2_BooleanRec TTextoriumholder::ReadWholeFromFile(const std::u16string& fname, uint8_t as_tool) {
  T2_BooleanRec r;
  HasAllDataFields = true;
  // Old messages must go first, because a failure text found further down is taken as the reason
  // for this read.
  rt::ClearFailureMessage();
  std::unique_ptr<TQSFileStream> f = TQSFileStream::Open(fname, TQSFileStream::Mode::kRead);
  if (!f) {
    rt::Fail(u"could not open " + fname);
    OpenedFilename.clear();
    return r;
  }
  OpenedFilename = fname;
  std::u16string why;
  TCheckSignature c;
  bool ok = ReadCheckSignature(*f, c, &why);
  if (ok && !CheckIsOfTool(c, as_tool, &why)) ok = false;
  if (ok) {
    // ReadWholeFromStream takes the list type and the test for holder data from fCheck, so it must
    // be set before that call.
    fCheck = c;
    try {
      ok = ReadWholeFromStream(*f);
    } catch (const std::exception&) {
      rt::FailUnlessSaid(u"could not read the result file: " + rt::CaughtExceptionText());
      ok = false;
    }
    // A reason from the header checks wins, then the message left by the reading code, then the
    // general text.
    if (!ok && why.empty()) why = rt::FailureMessage().empty() ? u"the file is damaged" : rt::FailureMessage();
  }
  if (!ok) {
    rt::Fail(fname + u": " + why);
    OpenedFilename.clear();
    return r;
  }
  r.first = true;
  r.second = HasAllDataFields;
  return r;
}

bool TTextoriumholder::ReadWholeFromStream(TQSStream& s) {
  HasAllDataFields = true;
  dud_source_Files.clear();
  // A negative type means the header gives no usable list type, and the current one stays.
  const int type = DiskFileType(fCheck);
  if (type >= 0) SetListType(static_cast<TTextoriumList>(type));
  if (!HasHolderData(fCheck)) {
    // An older file: no holder data; the derived holder reads on.
    TextoriumExtraStuff.Clear();
    return true;
  }
  std::u16string why;
  if (!TextoriumExtraStuff.ReadFromStream(s, &why)) {
    rt::Fail(why);
    return false;
  }
  if (fOnMainListEntriesKnown && TextoriumExtraStuff.MainListCount() > 0)
    fOnMainListEntriesKnown(TextoriumExtraStuff.MainListCount());
  return true;
}

// ---- fixed blocks ------------------------------------------------------------------------

bool TTextoriumholder::SavedTextSettings(TQSStream& s) { return WriteTextSettingsBlock(s, ftextsettings); }

// Reads into a local record, so a failed read leaves ftextsettings as it was. If the language ids
// differ, the font stored in the file is kept.
bool TTextoriumholder::ReadTextSettings(TQSStream& s) {
  std::u16string why;
  settings::TTextsett_rec32 rec;
  if (!ReadTextSettingsBlock(s, TextoriumHolderVersionNumber(), rec, &why)) {
    rt::Fail(why);
    return false;
  }
  settings::TTextsett_rec32 shared{};
  GetTextSettings(&shared);
  // The display font of this system is used for texts of the same language.
  if (shared.lang.lcid == rec.lang.lcid)
    std::memcpy(reinterpret_cast<uint8_t*>(&rec) + kDisplayFontOffset,
                reinterpret_cast<const uint8_t*>(&shared) + kDisplayFontOffset, kDisplayFontBytes);
  ftextsettings = rec;
  return true;
}

bool TTextoriumholder::SavedColours(TQSStream& s) { return WriteColoursBlock(s, fColours); }

bool TTextoriumholder::ReadColours(TQSStream& s, int32_t version) {
  std::u16string why;
  if (!ReadColoursBlock(s, fColours, &why)) {
    rt::Fail(why);
    return false;
  }
  return true;
}

bool TTextoriumholder::KWSettingsSaved(TQSStream& s, settings::QS_keywords_settings_type32& rec) {
  return WriteKeywordSettingsBlock(s, rec);
}

// The values go to the caller's record. The holder version is passed along, as in
// ReadTextSettings, because reading the block depends on it.
bool TTextoriumholder::KWSettingsRead(TQSStream& s, settings::QS_keywords_settings_type32& rec) {
  std::u16string why;
  if (!ReadKeywordSettingsBlock(s, TextoriumHolderVersionNumber(), rec, &why)) {
    rt::Fail(why);
    return false;
  }
  return true;
}

// Stops the build if a changed record moves font_charset away from byte 330. The length of 204 is
// not covered and must be kept in step by hand.
static_assert(offsetof(settings::TTextsett_rec32, lang) + offsetof(settings::Tfixed_lang_details32, font_charset) ==
              kDisplayFontOffset);

}  // namespace qs
