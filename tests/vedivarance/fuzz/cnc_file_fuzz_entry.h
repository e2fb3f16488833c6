// One input of the vedivarance-file fuzzing: the bytes are read as a
// vedivarance file by a fresh holder (the header's tool check left out, so
// that every input reaches the sections after it). Every input must end in a
// clean true or false; a file read is saved and must read back with the
// same lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/BaseStream.h"
#include "platform/process_state.h"
#include "results/ResultFileHeader.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs::fuzz {

inline void RequireCnc(bool ok) {
  if (!ok) __builtin_trap();
}

inline bool ReadCncFileBytes(const uint8_t* data, size_t size) {
  rt::SetStopState(0);
  rt::SetCurrentTool(1);
  TQSMemoryStream s(data, size);
  TCheckSignature check{};
  if (!ReadCheckSignature(s, check)) return false;
  T_WholeHitlinerHolder holder(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr, nullptr);
  holder.SetCheck(check);
  if (!holder.ReadWholeFromStream(s)) return false;
  TQSMemoryStream again;
  RequireCnc(holder.StartSaveToFile(again, u"x.cnc", 0, 0, 0) && holder.SaveToStream(again) && again.Seek(0));
  TCheckSignature check2{};
  RequireCnc(ReadCheckSignature(again, check2));
  T_WholeHitlinerHolder back(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr, nullptr);
  back.SetCheck(check2);
  RequireCnc(back.ReadWholeFromStream(again) &&
             back.VedivaranceList().Count() == holder.VedivaranceList().Count());
  return true;
}

}  // namespace qs::fuzz
