// The exports' output locks; see OutputLocks.h.
#include "api/OutputLocks.h"

#include <sys/stat.h>

#include <map>

#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/log_writer.h"

namespace qs::api {
namespace {

// Keyed by the owner's address, so an owner holds at most one lock, kept in the shared state after
// the call that took it returns.
std::map<const void*, std::unique_ptr<rt::OutputLock>>& SaveLocks() { return State().save_locks; }

}  // namespace

// The lock is taken on the path without its extension, so list.txt and list.xml share one. On
// failure *lock is null and a failure text is set.
bool TakeOutputLock(const char16_t* export_name, const std::u16string& file_name,
                    std::unique_ptr<rt::OutputLock>* lock) {
  bool busy = false;
  std::string why;
  *lock = rt::OutputLock::TryTake(rt::WithoutExtension(rt::PathToUtf8(file_name)), &busy, &why);
  if (*lock) return true;
  if (busy) {
    Fail(std::u16string(export_name) + u": " + file_name +
         u" is being written by another run; nothing was written (try again when that run has ended)");
    return false;
  }
  // Without its lock a result could be written by two runs at once.
  Fail(std::u16string(export_name) + u": " + file_name + u" was not written: " + rt::Utf8ToUtf16(why));
  return false;
}

bool HoldSaveLock(const char16_t* export_name, const void* owner, const std::u16string& file_name,
                  const std::u16string& written, bool* taken) {
  // Becomes true only when this call took a new lock, not when one was already held.
  if (taken) *taken = false;
  struct stat st {};
  // An existing target that is no regular file, such as a FIFO, needs no lock; one that does not
  // exist yet does.
  if (::stat(rt::PathToUtf8(written).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;
  auto& locks = SaveLocks();
  const std::string base = rt::WithoutExtension(rt::PathToUtf8(file_name));
  auto it = locks.find(owner);
  if (it != locks.end() && it->second->Base() == base) return true;
  // The owner's lock on another base goes first, so if the new one is refused the owner holds
  // none.
  if (it != locks.end()) locks.erase(it);
  std::unique_ptr<rt::OutputLock> lock;
  if (!TakeOutputLock(export_name, file_name, &lock)) return false;
  if (lock) {
    locks[owner] = std::move(lock);
    if (taken) *taken = true;
  }
  return true;
}

// An owner without a lock is ignored.
void LetGoOfSaveLock(const void* owner) { SaveLocks().erase(owner); }

}  // namespace qs::api
