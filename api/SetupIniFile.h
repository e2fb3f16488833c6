// The controller's initialisation file as set-up reads it: in the suite's
// settings folder, else in the user's documents folder, named after the
// controller's short program name with ".ini".
#pragma once

#include <string>

namespace qs::api {

// The file's full name ("" when neither folder can be found).
std::u16string ControllerIniFileName();

// Reads the file into the settings block (mode 1, read). A missing file is
// logged; the defaults stay.
void ReadControllerIniFile();

}  // namespace qs::api
