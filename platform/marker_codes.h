// The stored form of line breaks and tabs in text markers: a marker is typed
// and shown as readable codes ("{CR}", "{LF}", "{TAB}") and stored with the
// characters themselves. Both directions live here, so that the notes that
// show a marker and the initialisation file that stores one agree.
#pragma once

#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

// "{CR}", "{LF}" and "{TAB}" (exactly so spelled) become CR, LF and TAB.
RT_API std::u16string EncodedCRLFTAB(const std::u16string& text);

// CR, LF and TAB become "{CR}", "{LF}" and "{TAB}".
RT_API std::u16string EncodedCRLFTABToReadableStr(const std::u16string& text);

}  // namespace qs::rt
