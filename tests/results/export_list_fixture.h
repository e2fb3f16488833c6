// A small result list for the export tests: rows of a word and a number,
// with whatever headings a test gives (column 1 is the word column, numeric
// columns show the row's number or a fixed record), and a holder for it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "results/Textoriumholder.h"

namespace qs::test {

// Builds a result list in memory and a folder to export it to, then reads the exported bytes back
// for comparison. A test fills ExportList through Headings and AddRow; the list takes over the
// rows, and answers with text from them and with figures from NumericalData. ExportHolder must
// outlive the list, which refers back to it. ExportDir supplies the folder, and ReadBytes or
// DumpWorkbook shows what was written there.
class ExportRow : public TQSBaseListObject {
 public:
  ExportRow(TQSBaseDataClass* list, TQSBaseHolder* holder) : TQSBaseListObject(list, holder) {}
  // A column past the end of texts falls back to the word. After AddRow(u"cat", 3) column 0 is
  // empty, column 1 is "cat" and so is column 5.
  std::u16string GetAWordAsString(int32_t, int32_t column) const override {
    return column < static_cast<int32_t>(texts.size()) ? texts[static_cast<size_t>(column)] : word;
  }
  std::u16string MainWordOnly() const override { return word; }
  std::u16string word;
  float number = 0;
  std::vector<std::u16string> texts;  // per column, for text columns other than 1
};

class ExportList : public TQSBaseLemmaMatchCapableList {
 public:
  explicit ExportList(TQSBaseHolder* h, TTextoriumList type = lt_wordlist)
      : TQSBaseLemmaMatchCapableList(h, &MakeEntryOf<ExportRow>, 77, type, 6) {}
  // Column 1 is text whatever data_kinds says for it, and columns past the end of data_kinds are
  // numbers. With four texts and two kinds, column 0 takes the first kind, the second is ignored,
  // and columns 2 and 3 are numbers.
  void Headings(const std::vector<std::u16string>& texts, const std::vector<uint8_t>& data_kinds = {}) {
    TGridHeaderList h;
    for (size_t c = 0; c < texts.size(); ++c) {
      TGridHeading g;
      g.true_col = static_cast<int32_t>(c);
      g.text = texts[c];
      g.data_kind = c == 1 ? uint8_t{gdk_text} : (c < data_kinds.size() ? data_kinds[c] : uint8_t{gdk_number});
      h.Add(std::move(g));
    }
    SetGridHeadings(std::move(h));
  }
  void AddRow(const std::u16string& word, float number) {
    auto e = std::make_unique<ExportRow>(this, Holder());
    e->word = word;
    e->texts = {u"", word};
    e->number = number;
    Add(std::move(e));
  }
  // Column 0 is left to the base class; the other columns all show the row's one number, or
  // kNoNumber when Get finds no row.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override {
    if (column == 0) return TQSBaseLemmaMatchCapableList::NumericalData(column, row);
    TNumberDisplayAndSinglesRec r;
    const auto* e = static_cast<const ExportRow*>(Get(row));
    r.value = e ? e->number : kNoNumber;
    return r;
  }
};

inline settings::TTextsett_rec32 ExportTextSettings() {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  ts.MaxTexts = 50;
  return ts;
}

class ExportHolder : public TTextoriumholder {
 public:
  ExportHolder()
      : TTextoriumholder(nullptr, nullptr, nullptr, ExportTextSettings(), false, false, nullptr, nullptr) {}
};

class ExportDir {
 public:
  ExportDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("qs_export_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    // An earlier run with the same process id may have left this folder behind, and EntryCount
    // would count its files.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ExportDir() { std::filesystem::remove_all(path_); }
  std::string Utf8(const std::string& name) const { return (path_ / name).string(); }
  std::u16string File(const std::string& name) const { return rt::Utf8ToUtf16(Utf8(name)); }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
  }

 private:
  static inline int n_ = 0;
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Low byte first and no byte order mark: U+4E2D becomes 2D 4E.
inline std::string Utf16LE(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// What tests/results/tools/dump_workbook.py prints of a workbook for the
// cells asked for ("1!B5 2!D:width"), its errors included.
inline std::string DumpWorkbook(const std::string& path, const std::string& cells) {
  // The path is quoted for the shell but cells is not, so "1!B5 2!D:width" arrives as two
  // arguments.
  const std::string cmd = std::string("/usr/bin/python3 ") + QS_SOURCE_DIR +
                          "/tests/results/tools/dump_workbook.py '" + path + "' " + cells + " 2>&1";
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
  return out;
}

}  // namespace qs::test
