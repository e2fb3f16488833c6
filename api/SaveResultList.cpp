// The shared save path of the list exports; see SaveResultList.h.
#include "api/SaveResultList.h"

#include <filesystem>
#include <system_error>

#include "api/ExportGuard.h"
#include "api/OutputLocks.h"
#include "engine/BaseDataClass.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "platform/process_state.h"
#include "results/Textoriumholder.h"

namespace qs::api {

namespace {

constexpr uint8_t kFormatText = 0;
constexpr uint8_t kFormatXml = 1;
constexpr uint8_t kFormatWorkbook = 2;
constexpr uint8_t kFormatOwn = 4;

// A save that failed: the file the user named and the system's reason when
// the file could not be written (a full disk, no permission, a device);
// else what a deeper step said.
void CouldNotSave(const std::u16string& export_name, const std::u16string& written) {
  const std::string reason = rt::LastSafeFileFailure();
  if (!reason.empty() && rt::StopState() < 2)
    Fail(export_name + u": could not save " + written + u": " + rt::Utf8ToUtf16(reason));
  else
    FailUnlessSaid(export_name + u": could not save " + written);
}

}  // namespace

int16_t SaveResultList(const char16_t* export_name, TTextoriumholder* h, TQSBaseLemmaMatchCapableList* list,
                       TTextoriumList own_list_type, char16_t (&name_field)[kMaxPathUnits],
                       const std::u16string& file_name, uint8_t format) {
  const std::u16string name(export_name);
  if (h == nullptr || list == nullptr) {
    Fail(name + u": there is no list to save");
    return kFalse;
  }
  if (format > kFormatOwn) {
    Fail(name + u": format " + Num(format) + u" is not 0-4");
    return kFalse;
  }
  if (file_name.empty()) {
    Fail(name + u": no file name");
    return kFalse;
  }
  std::u16string why;
  if (!rt::MadeFolderOf(file_name, &why)) {
    Fail(name + u": could not make the folder of " + file_name + (why.empty() ? u"" : u": " + why));
    return kFalse;
  }
  rt::ForgetSafeFileFailure();
  const std::u16string written = format == kFormatOwn ? ResultFileNameWithExt(file_name, own_list_type)
                                                      : ChangedFileNameForSaveASFormat(file_name, format, list);
  // The list and its exports come from one run: the name stays locked for
  // this list until it goes.
  // A save is a job of its own: a stop asked during an earlier one (or
  // between jobs) does not stop it.
  rt::SetStopState(0);
  bool taken = false;
  if (!HoldSaveLock(export_name, h, file_name, written, &taken)) return kFalse;
  bool ok = false;
  switch (format) {
    case kFormatOwn: ok = h->SaveToFile(written, 0, 0, 0); break;
    case kFormatText: ok = h->SaveListAsTXT(list, written); break;
    case kFormatXml: ok = h->SaveListAsXML(list, written); break;
    case kFormatWorkbook: ok = h->SaveListAsExcel(list, written); break;
    default: ok = h->SaveListAsRTF(list, written); break;
  }
  if (!ok) {
    CouldNotSave(name, written);
    // The name this save took goes with it: nothing was saved under it.
    if (taken) LetGoOfSaveLock(h);
    return kFalse;
  }
  SetNameField(name_field, written);
  return kTrue;
}

}  // namespace qs::api
