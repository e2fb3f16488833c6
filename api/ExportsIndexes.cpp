// The word-list index exports and their saved names.
#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "corpusapi.h"

using namespace qs;
using namespace qs::api;

namespace {

constexpr int32_t kMinClusterSize = 1;
constexpr int32_t kMaxClusterSize = 102;

int16_t NotInThisBuild(const char16_t* name) {
  Fail(std::u16string(name) + u": word-list indexes are not available in this build");
  return kFalse;
}

}  // namespace

extern "C" {

CORPUSAPI_API int16_t ComputeWordListIndex(const char16_t* index_file) {
  return RunExport(u"ComputeWordListIndex", ExportKind::kAction, kFalse, [&]() -> int16_t {
    if (ChosenTextsEmpty()) {
      Fail(u"ComputeWordListIndex: no texts chosen for tool " + Num(rt::CurrentTool()));
      return kFalse;
    }
    return NotInThisBuild(u"ComputeWordListIndex");
  });
}

CORPUSAPI_API int16_t ComputeWordListClusters(int32_t cluster_size, const char16_t* index_file,
                                              const char16_t* out_file) {
  return RunExport(u"ComputeWordListClusters", ExportKind::kAction, kFalse, [&]() -> int16_t {
    if (cluster_size < kMinClusterSize || cluster_size > kMaxClusterSize) {
      Fail(u"ComputeWordListClusters: cluster size " + Num(cluster_size) + u" is not 1-102");
      return kFalse;
    }
    return NotInThisBuild(u"ComputeWordListClusters");
  });
}

CORPUSAPI_API int16_t ComputeAndSaveIndexMovingWindow(const char16_t* index_file) {
  return RunExport(u"ComputeAndSaveIndexMovingWindow", ExportKind::kAction, kFalse, [&]() -> int16_t {
    SetNameField(ApiRec().wordlist_index_moving_window_filename, u"");
    return NotInThisBuild(u"ComputeAndSaveIndexMovingWindow");
  });
}

CORPUSAPI_API const char16_t* GetSavedWordlistIndexFilename(void) {
  return RunExport(u"GetSavedWordlistIndexFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return static_cast<const char16_t*>(ApiRec().wordlist_index_filename); });
}

CORPUSAPI_API const char16_t* GetSavedWordlistIndexMovingWindowFilename(void) {
  return RunExport(u"GetSavedWordlistIndexMovingWindowFilename", ExportKind::kQuery,
                   static_cast<const char16_t*>(u""),
                   [] { return static_cast<const char16_t*>(ApiRec().wordlist_index_moving_window_filename); });
}

}  // extern "C"
