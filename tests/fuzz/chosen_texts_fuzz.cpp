// Fuzz target: the chosen-texts readers. The first byte picks the binary
// form, a plain list (".txt") or the tool's temporary file; the rest is the
// file. A list that reads must save and read back to the same texts.
#include <cstddef>
#include <cstdint>

#include "engine/BaseStream.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "tests/fuzz/fuzz_input_file.h"
#include "texts/ChosenTextsFile.h"

namespace {

void SavesAndReadsBack(qs::TQSFileDetails& list) {
  qs::TQSMemoryStream out;
  if (!list.SaveToStream(out)) return;
  out.Seek(0);
  qs::TQSFileDetails back(false, 0);
  if (!back.ReadFromStream(out) || back.FileCount() != list.FileCount() || back.Folders() != list.Folders())
    __builtin_trap();
  for (int32_t i = 0; i < list.FileCount(); ++i)
    if (back.FullFilename(i) != list.FullFilename(i) || back.File(i).size != list.File(i).size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qs;
  static const fuzz::InputFile plain("list.txt");
  static const fuzz::InputFile temp("unused");
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 3;
  ++data;
  --size;
  TQSFileDetails list(false, 0);
  bool read = false;
  if (pick == 0) {
    TQSMemoryStream in(data, size);
    read = list.ReadFromStream(in);
  } else if (pick == 1) {
    if (!plain.Write(data, size)) return 0;
    read = list.ReadChosenFromFile(plain.Path16()) == tvl_txt;
  } else {
    rt::SetTempFolder(rt::Utf8ToUtf16(temp.Folder()));
    const std::u16string name = list.TempFilename();
    std::FILE* f = std::fopen(rt::Utf16ToUtf8(name).c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    read = list.LoadedChosenFromTempFile();
    std::remove(rt::Utf16ToUtf8(name).c_str());
  }
  if (read) SavesAndReadsBack(list);
  return 0;
}
