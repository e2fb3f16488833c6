// The shared save path of the list exports; see SaveResultList.h.
#include "api/SaveResultList.h"

#include <filesystem>
#include <system_error>

#include "api/ExportGuard.h"
#include "engine/BaseDataClass.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "results/Textoriumholder.h"

namespace qs::api {

namespace {

constexpr uint8_t kFormatText = 0;
constexpr uint8_t kFormatXml = 1;
constexpr uint8_t kFormatWorkbook = 2;
constexpr uint8_t kFormatOwn = 4;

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
  if (!rt::MadeFolderOf(file_name)) {
    Fail(name + u": could not make the folder of " + file_name);
    return kFalse;
  }
  std::u16string written;
  if (format == kFormatOwn) {
    written = ResultFileNameWithExt(file_name, own_list_type);
    if (!h->SaveToFile(written, 0, 0, 0)) {
      FailUnlessSaid(name + u": could not save " + written);
      return kFalse;
    }
  } else {
    written = ChangedFileNameForSaveASFormat(file_name, format, list);
    bool ok = false;
    switch (format) {
      case kFormatText: ok = h->SaveListAsTXT(list, written); break;
      case kFormatXml: ok = h->SaveListAsXML(list, written); break;
      case kFormatWorkbook: ok = h->SaveListAsExcel(list, written); break;
      default: ok = h->SaveListAsRTF(list, written); break;
    }
    if (!ok) {
      FailUnlessSaid(name + u": could not save " + written);
      return kFalse;
    }
  }
  SetNameField(name_field, written);
  return kTrue;
}

}  // namespace qs::api
