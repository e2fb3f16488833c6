// The holder's list exports as UTF-16 text, XML and RTF.
//
// XML layout (UTF-8 with a byte-order mark, lines ending CR LF, the last
// line without one):
//   <Textorium_Tools>
//   <LISTNAME>                      the XML name of the list's name
//   \t<RowN>                        N the list row (0 the headings)
//   \t\t<HEADINGC>"text"</HEADINGC> the XML name of the cell's heading,
//                                   then its grid column when above 0
//   \t</RowN>
//   </LISTNAME>
//   </Textorium_Tools>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "engine/RtfWriter.h"
#include "results/ExportStop.h"
#include "results/Textoriumholder.h"

namespace qs {
namespace {

inline constexpr char16_t kControllerCaption[] = u"Textorium Tools";

// Bytes gathered and written to a SafeFile a megabyte at a time.
class ExportFile {
 public:
  explicit ExportFile(const std::u16string& fname) : file_(rt::SafeFile::Create(rt::Utf16ToUtf8(fname))) {}
  bool Ok() const { return file_ != nullptr && ok_; }
  void Add(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  void AddUtf16(std::u16string_view text) {
    for (char16_t u : text) {
      buffer_ += static_cast<char>(u & 0xFF);
      buffer_ += static_cast<char>(u >> 8);
    }
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  std::string& Buffer() { return buffer_; }
  bool Commit() {
    Flush();
    return Ok() && file_->Commit();
  }

 private:
  void Flush() {
    if (file_ && !buffer_.empty() && !file_->Write(buffer_)) ok_ = false;
    buffer_.clear();
  }
  std::unique_ptr<rt::SafeFile> file_;
  std::string buffer_;
  bool ok_ = true;
};

// Calls row_fn(list_row, cells) for every exported row that has cells, with
// the cells that are exported (column chosen and shown); yields per cell.
// False when a stop was asked: the rows after it are left out.
template <class RowFn>
bool ForEachExportedRow(TTextoriumholder& holder, TQSBaseLemmaMatchCapableList& list, const TExportStop& stopped,
                        RowFn&& row_fn) {
  const int32_t rows = list.TotalRowCount();
  std::vector<const TGrid_data_rec*> chosen;
  for (int32_t r = 0; r <= rows; ++r) {
    if (stopped()) return false;
    if (!holder.ExportsRow(r)) continue;
    const std::vector<TGrid_data_rec> cells = list.EntryDetailsAsGridDataRecs(r);
    if (cells.empty()) continue;
    chosen.clear();
    for (size_t c = 0; c < cells.size(); ++c) {
      rt::MaybeYield();
      if (holder.ExportsColumn(static_cast<int32_t>(c)) && cells[c].include) chosen.push_back(&cells[c]);
    }
    row_fn(r, chosen);
  }
  return true;
}

bool CommitOrReport(TTextoriumholder& holder, ExportFile& file, const std::u16string& fname,
                    const TExportStop& stopped) {
  if (stopped()) return ReportExportStopped(fname);
  if (file.Commit()) return true;
  rt::Fail(u"The list could not be saved as " + fname);
  return false;
}

}  // namespace

bool TTextoriumholder::SaveListAsTXT(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname) {
  if (!list) return false;
  CheckExportSettings();
  list->text_export = true;
  ExportFile file(fname);
  file.Add("\xFF\xFE");
  int64_t lines = 0;
  std::u16string line;
  const TExportStop stopped;
  const auto add_line = [&](int32_t, const std::vector<const TGrid_data_rec*>& cells) {
    line.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line += u'\t';
      line += list->DoExportaCellToTXT(*cells[i]);
    }
    line += u"\r\n";
    file.AddUtf16(line);
    ++lines;
  };
  if (!ForEachExportedRow(*this, *list, stopped, add_line)) return ReportExportStopped(fname);
  if (lines == 0) return false;  // the temporary file is removed unwritten
  return CommitOrReport(*this, file, fname, stopped);
}

bool TTextoriumholder::SaveListAsXML(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname) {
  if (!list) return false;
  CheckExportSettings();
  ExportFile file(fname);
  const std::string root = MarkupUtf8(XmlNameOf(kControllerCaption));
  const std::string name = MarkupUtf8(XmlNameOf(list->ListName()));
  file.Add("\xEF\xBB\xBF<" + root + ">\r\n<" + name + ">\r\n");
  const TExportStop stopped;
  ForEachExportedRow(*this, *list, stopped, [&](int32_t r, const std::vector<const TGrid_data_rec*>& cells) {
    const std::string row = "Row" + std::to_string(r);
    file.Add("\t<" + row + ">\r\n");
    for (const TGrid_data_rec* c : cells) file.Add(list->DoExportaCellToXML(*c));
    file.Add("\t</" + row + ">\r\n");
  });
  file.Add("</" + name + ">\r\n</" + root + ">");
  return CommitOrReport(*this, file, fname, stopped);
}

bool TTextoriumholder::SaveListAsRTF(TQSBaseLemmaMatchCapableList* list, const std::u16string& fname) {
  if (!list) return false;
  CheckExportSettings();
  TRtfDocument doc;
  const uint32_t base = TQSBaseLemmaMatchCapableList::StyleColour(0, 0);
  for (const std::u16string& title : {std::u16string(kControllerCaption), list->ListName(), OpenedFilename}) {
    doc.AddRun(title, 12, base);
    doc.EndParagraph();
  }
  const TExportStop stopped;
  ForEachExportedRow(*this, *list, stopped, [&](int32_t r, const std::vector<const TGrid_data_rec*>& cells) {
    for (const TGrid_data_rec* c : cells) list->DoExportaCellToRTF(doc, *c, r == 0);
    doc.EndParagraph();
  });
  if (stopped()) return ReportExportStopped(fname);
  if (doc.Lines() == 0) return false;
  ExportFile file(fname);
  file.Add(doc.Text());
  return CommitOrReport(*this, file, fname, stopped);
}

}  // namespace qs
