// The suite's tools by index (0-17): display names, which name the tools'
// default folders and their sections of the initialisation file, the short
// program file names, and the abbreviations used in log tags. Index 17 is "no
// tool" and has empty texts; every index above 17 does too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

constexpr int kToolCount = 18;
constexpr uint8_t kControllerTool = 16;
constexpr uint8_t kNoTool = 17;

// The tool's display name, e.g. "Word lists" for 0.
RT_API const std::u16string& ToolName(uint8_t tool);

// The short program file name of the tool (no folder, no extension), e.g.
// "quillo7" for the controller (16), whose initialisation file is that name
// with ".ini".
RT_API const std::u16string& ShortToolFilename(uint8_t tool);

// Two to four capital letters abbreviating the display name, for the log tags
// of tools 3 to 15; empty for tools whose tag is not built from it.
RT_API const std::u16string& ToolNameAbbreviation(uint8_t tool);

}  // namespace qs::rt
