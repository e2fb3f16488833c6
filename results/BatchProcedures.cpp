// The batch record; see BatchProcedures.h.
#include "results/BatchProcedures.h"

#include "platform/folders.h"

namespace qs {
namespace {

// Keeps the batch record and the object behind its default events in function-local statics,
// created on first use. InstallBatchDefaults resets the record and binds raw pointers to the
// TDummy object into it, so that object must live as long as those events can be called.
// SetBatchZipName works on the same record.
std::unique_ptr<TDummy>& Dummy() {
  static std::unique_ptr<TDummy> dummy;
  return dummy;
}

}  // namespace

TBatchProceduresRec& BatchProcedures() {
  static TBatchProceduresRec rec;
  return rec;
}

void SetBatchZipName(const std::u16string& Pattern, const std::u16string& TextName) {
  TBatchProceduresRec& b = BatchProcedures();
  std::u16string name = Pattern.empty() ? std::u16string(kQSBatchXZipname) : Pattern;
  if (name.find(u"%s") != std::u16string::npos) {
    std::u16string text;
    // An extension such as ".cnc" goes in without its dot: the default pattern gives
    // "batch_cnc.zip".
    for (char16_t c : TextName)
      if (c != u'.') text.push_back(c);
    // Only "%s" is filled in: the pattern is a name, not a format string.
    std::u16string out;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == u'%' && i + 1 < name.size() && name[i + 1] == u's') {
        out += text;
        ++i;
      } else {
        out.push_back(name[i]);
      }
    }
    name = std::move(out);
  }
  if (!rt::HasExtension(name)) name += u".zip";
  b.ZipShortFilename = name;
  b.ZipShortFilenameBase = name;
}

void InstallBatchDefaults() {
  TBatchProceduresRec& b = BatchProcedures();
  b = TBatchProceduresRec{};
  Dummy() = std::make_unique<TDummy>();
  TDummy* d = Dummy().get();
  b.OnBatchFileNameAndMaxN = [d](const std::u16string& f, const std::u16string& p, int32_t n) {
    d->NoteBatchStart(f, p, n);
  };
  b.OnProgressing = [d](int32_t n) { d->NoteBatchStep(n); };
  b.OnZippingASection = [d](int32_t upto, int32_t end, bool multiple, bool last) {
    d->NoteZipSection(upto, end, multiple, last);
  };
}

void ReleaseBatchProcedures() {
  // The events hold raw pointers to the TDummy object, so they are dropped before it is freed.
  BatchProcedures() = TBatchProceduresRec{};
  Dummy().reset();
}

}  // namespace qs
