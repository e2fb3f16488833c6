// Fuzz target: the text reader over arbitrary bytes. The first byte picks
// the reading: 8-bit or UTF-16 holder, precomposed characters, window mode
// (from a position the second byte sets), tags blanked, a header cut, the
// code page; the rest is the text, read from a file as a tool reads it. Each
// chunk is also stored in the processed-buffer form and read back.
#include <cstddef>
#include <cstdint>

#include "engine/BaseStream.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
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

class Reader : public TBufferProcessor {
 public:
  Reader(TTextoriumholder* h, const TChosenFileDetailsFullRec& d, TTextTagHandler* th, bool precomposed)
      : TBufferProcessor(h, true, false, precomposed, lt_wordlist, d, th, nullptr, nullptr) {}
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    // Every chunk's text and kinds are read whole, as the tools do.
    uint64_t sum = 0;
    const int32_t n = ValidBufferCharacters();
    const uint16_t* kinds = Wchar_Kinds();
    for (int32_t i = 0; kinds && i < n + 2; ++i) sum += kinds[i];
    sink_ = sink_ + sum;
    TQSMemoryStream stream;
    if (SaveProcessedBufferToStream(stream, false)) {
      stream.Seek(0);
      Reader back(holder_, details_, nullptr, false);
      back.ReadProcessedBufferFromStream(stream, false);
    }
    return true;
  }
  TTextoriumholder* holder_ = nullptr;
  TChosenFileDetailsFullRec details_;
  static inline volatile uint64_t sink_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::InputFile file("text.txt");
  if (size < 2 || !file.Write(data + 2, size - 2)) return 0;
  const uint8_t how = data[0];
  rt::SetStopState(0);
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  static const uint16_t kCodePages[] = {1252, 1251, 932, 1255};
  ts.lang.win_codepage = kCodePages[(how >> 5) & 3];
  const bool tags = how & 8;
  if (tags) {
    ts.ignore_tags.start_symbol[0] = u'<';
    ts.ignore_tags.end_symbol[0] = u'>';
  }
  SetIgnoreTagsSpan(tags ? 100 : 0);
  SetEndOfTextHeader((how & 16) ? u"</head>;***" : u"");
  Holder h(ts);
  h.SetUnicode(how & 1);
  TTextTagHandler th(0x0409, ts.lang.win_codepage, ts.ignore_tags);
  TChosenFileDetailsFullRec d;
  d.folder = rt::Utf8ToUtf16(file.Folder());
  d.short_name = u"text.txt";
  Reader r(&h, d, tags ? &th : nullptr, how & 2);
  r.holder_ = &h;
  r.details_ = d;
  if (!r.SetupTheBuffer()) return 0;
  if (how & 4) {
    r.SetReadTheWholeFile(false);
    r.StartReadingFrom = uint32_t{data[1]} * 97;
  }
  r.ReadAndProcess(1);
  return 0;
}
