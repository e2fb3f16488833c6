// What reading the texts of a job left for the user to be told although the
// job succeeds (a text whose bad bytes were replaced): the readers add the
// lines, the export that runs the job takes them when it ends well (each as
// "<export>: warning: <line>"). Lines said once already in the job are not
// added again. Safe to call from several threads.
#pragma once

#include <string>
#include <vector>

namespace qs {

void AddReadingWarning(const std::u16string& line);
// The lines added since the last take (or clear), in order; none are left.
std::vector<std::u16string> TakeReadingWarnings();
void ClearReadingWarnings();

}  // namespace qs
