// A stop asked while a list is exported (Ctrl-C, the host's stop): the
// export is abandoned and the previous file kept, as a stopped save keeps
// it. A stop left from an earlier run does not count.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "platform/process_state.h"

namespace qs {

class TExportStop {
 public:
  bool operator()() const { return at_start_ == 0 && rt::StopState() != 0; }

 private:
  int32_t at_start_ = rt::StopState();
};

// Says the export to fname was stopped; false, for the export to return.
inline bool ReportExportStopped(const std::u16string& fname) {
  rt::Fail(u"stopped; " + fname + u" was not saved");
  return false;
}

}  // namespace qs
