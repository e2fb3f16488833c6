// Fuzz target: a text read from a ZIP entry must be read exactly as the same
// bytes in a plain file: the same chunks (start, end, text and kinds) in
// whole-file and window mode. Byte 0 picks the reading (8-bit or UTF-16
// holder, tags blanked, a small chunk size so that short inputs cross chunk
// ends, the code page), byte 1 the window's start; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "reader/BufferProcessorChunks.h"
#include "reader/TagHandler.h"
#include "results/BufferProcessor.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "tests/fuzz/fuzz_input_file.h"
#include "tests/fuzz/fuzz_settings.h"

namespace {

using namespace qs;

class Holder : public TTextoriumholder {
 public:
  explicit Holder(const settings::TTextsett_rec32& ts)
      : TTextoriumholder(nullptr, nullptr, nullptr, ts, false, false, nullptr, nullptr) {}
};

struct Chunk {
  int32_t start, end;
  std::u16string wide;
  std::string narrow;
  std::vector<uint16_t> kinds;
  bool operator==(const Chunk&) const = default;
};

class Reader : public TBufferProcessor {
 public:
  Reader(TTextoriumholder* h, const TChosenFileDetailsFullRec& d, TTextTagHandler* th)
      : TBufferProcessor(h, true, false, false, lt_wordlist, d, th, nullptr, nullptr) {}
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    Chunk c{ChunkStartByte(), LastChunkEndedAt(), {}, {}, {}};
    const int32_t n = ValidBufferCharacters();
    if (ChunkIsUnicode()) c.wide.assign(TextW(), static_cast<size_t>(n));
    else c.narrow.assign(TextA(), static_cast<size_t>(n));
    c.kinds.assign(Wchar_Kinds(), Wchar_Kinds() + n + 2);
    chunks.push_back(std::move(c));
    return true;
  }
  std::vector<Chunk> chunks;
};

// The chunks of one reading of the text the record names.
std::vector<Chunk> Read(const settings::TTextsett_rec32& ts, bool unicode, bool tags, const TChosenFileDetailsFullRec& d,
                        int window_from) {
  Holder h(ts);
  h.SetUnicode(unicode);
  TTextTagHandler th(0x0409, ts.lang.win_codepage, ts.ignore_tags);
  Reader r(&h, d, tags ? &th : nullptr);
  if (!r.SetupTheBuffer()) return {};
  if (window_from >= 0) {
    r.SetReadTheWholeFile(false);
    r.StartReadingFrom = static_cast<uint32_t>(window_from);
  }
  r.ReadAndProcess(1);
  return std::move(r.chunks);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::InputFile plain("text.txt"), zip("texts.zip");
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!plain.Write(data + 2, size - 2)) return 0;
  {
    rt::ZipArchive z;
    if (!z.Open(zip.Path16(), rt::ZipArchive::Mode::kTruncate) || !z.AddData(u"sub/text.txt", text) || !z.Close())
      return 0;
  }
  const uint8_t how = data[0];
  rt::SetStopState(0);
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  static const uint16_t kCodePages[] = {1252, 1251, 932, 1255};
  ts.lang.win_codepage = kCodePages[(how >> 5) & 3];
  const bool tags = how & 2;
  if (tags) {
    ts.ignore_tags.start_symbol[0] = u'<';
    ts.ignore_tags.end_symbol[0] = u'>';
  }
  SetIgnoreTagsSpan(tags ? 40 : 0);
  SetChunkBytesForTests((how & 4) ? 64 + (how & 24) * 8 : 0);
  TChosenFileDetailsFullRec file;
  file.folder = rt::Utf8ToUtf16(plain.Folder());
  file.short_name = u"text.txt";
  TChosenFileDetailsFullRec entry;
  entry.folder = zip.Path16() + u"/sub";
  entry.short_name = u"text.txt";
  entry.zip_entry = 1;
  for (int window : {-1, data[1] * 7}) {
    if (Read(ts, how & 1, tags, file, window) != Read(ts, how & 1, tags, entry, window)) __builtin_trap();
  }
  SetChunkBytesForTests(0);
  return 0;
}
