// One fuzz input through the vedivarance stream readers:
//   byte 0        bit 0 UTF-16 lines, bits 1-7 choose the list version (20..25)
//   UInt16 n, n bytes   a file list
//   UInt16 m, m bytes   an unused-file list
//   UInt16 k, k bytes   a vedivarance list (its lines naming the file list's texts)
//   the rest            vedivarance lines, read until one fails (at most 256)
// What was read is saved and must read back whole; every line read is drawn
// (shown text and grid cells) with and without the display options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/BaseHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/VedivaranceStreams.h"

namespace qs::fuzz {

inline void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// Draws every row of a list: its shown line and each grid cell, plainly and
// with blanking, sentences, the tag pair and hidden tags.
inline void DrawEveryLine(TVedivaranceList& list) {
  settings::TConcSettingsRec32 conc{};
  list.conc_settings = &conc;
  for (int pass = 0; pass < 2; ++pass) {
    conc.Blanking = static_cast<uint8_t>(pass);
    conc.DisplayOptions = pass ? 0x19 : 0;
    conc.HideOptions = pass ? 0x1F : 0;
    conc.tag_display_distance = pass ? 0 : 200;
    conc.CharactersToSaveOnDisk = pass ? 30 : 0;
    list.tag_string_only_on = u"<s>";
    list.tag_string_only_off = u"</s>";
    for (int32_t r = 0; r < list.Count(); ++r) {
      list.BuildDisplayedLine(r);
      for (int32_t c = 0; c <= 16; ++c) {
        int32_t row = r;
        list.DrawgridDataRec(c, row, list.BaseGridKind());
      }
    }
  }
  list.conc_settings = nullptr;
}

inline void ReadVedivaranceStreamsBytes(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool unicode = data[0] & 1;
  const int32_t version = 20 + (data[0] >> 1) % 6;
  size_t at = 1;
  auto section = [&](TQSMemoryStream& out) {
    uint16_t n = 0;
    if (at + 2 <= size) std::memcpy(&n, data + at, 2);
    at = at + 2 <= size ? at + 2 : size;
    const size_t take = n < size - at ? n : size - at;
    out = TQSMemoryStream(data + at, take);
    at += take;
  };
  TQSMemoryStream files_bytes, unused_bytes, list_bytes;
  section(files_bytes);
  section(unused_bytes);
  section(list_bytes);

  TQSBaseHolder holder;
  THitlinerFilenamelist files{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
  if (ReadHitlinerFilenamelist(files_bytes, files)) {
    TQSMemoryStream again;
    Require(SaveHitlinerFilenamelist(again, files));
    THitlinerFilenamelist back{&holder, &MakeEntryOf<THitlinerFilenameEntry>, 0};
    Require(again.Seek(0) && ReadHitlinerFilenamelist(again, back) && back.Count() == files.Count());
  }
  TUnusedFileList unused;
  if (ReadUnusedFileList(unused_bytes, unused)) {
    TQSMemoryStream again;
    Require(SaveUnusedFileList(again, unused));
    TUnusedFileList back;
    Require(again.Seek(0) && ReadUnusedFileList(again, back) && back.Count() == unused.Count());
  }

  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  list.file_list = &files;
  TVedivaranceListReadContext list_ctx;
  list_ctx.files = &files;
  if (ReadVedivaranceList(list_bytes, list, list_ctx)) {
    DrawEveryLine(list);
    TQSMemoryStream again;
    Require(SaveVedivaranceList(again, list));
    TVedivaranceList back{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
    TVedivaranceListReadContext now;
    Require(again.Seek(0) && ReadVedivaranceList(again, back, now) && back.Count() == list.Count());
  }

  TQSMemoryStream lines(data + at, size - at);
  THitlinerReadContext ctx;
  ctx.version = version;
  ctx.unicode = unicode;
  ctx.file_count = files.Count();
  // The lines are drawn in a holder of their encoding.
  TQSBaseHolder line_holder;
  line_holder.SetUnicode(unicode);
  TVedivaranceList drawn{&line_holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  drawn.file_list = &files;
  for (int i = 0; i < 256; ++i) {
    THitlinerEntryRec rec;
    if (!ReadHitlinerEntry(lines, rec, ctx)) break;
    TQSMemoryStream again;
    Require(SaveHitlinerEntry(again, rec, unicode));
    THitlinerEntryRec back;
    THitlinerReadContext now;
    now.unicode = unicode;
    Require(again.Seek(0) && ReadHitlinerEntry(again, back, now) && again.Position() == again.Size());
    Require(back.tag_positions_in_line.Count() == rec.tag_positions_in_line.Count());
    drawn.AddLine(std::move(back));
  }
  DrawEveryLine(drawn);
}

}  // namespace qs::fuzz
