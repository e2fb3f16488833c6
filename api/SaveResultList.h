// The save path the word-list and key-word-list exports share: a holder's
// list saved in the holder's own result-file format (4) or exported as text
// (0), XML (1), a workbook (2) or RTF (3), the file written named in a field
// of the result record.
#pragma once

#include <cstdint>
#include <string>

#include "api/ApiRecord.h"
#include "results/Signatures.h"

namespace qs {
class TTextoriumholder;
class TQSBaseLemmaMatchCapableList;
}  // namespace qs

namespace qs::api {

// export_name names the export in failure texts; own_list_type gives the
// extension added to a name without one for format 4. False (with a failure
// text, the field unchanged) when there is no holder or list, the format is
// not 0-4, the name is empty, its folder cannot be made or the save fails.
int16_t SaveResultList(const char16_t* export_name, TTextoriumholder* holder, TQSBaseLemmaMatchCapableList* list,
                       TTextoriumList own_list_type, char16_t (&name_field)[kMaxPathUnits],
                       const std::u16string& file_name, uint8_t format);

}  // namespace qs::api
