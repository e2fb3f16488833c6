// One copy per process of the buffers declared in copy_buffers.h.
#include "platform/copy_buffers.h"

namespace qs::rt {
namespace {
char g_copyA[kCopyBufferLength];
char16_t g_copyW[kCopyBufferLength];
}  // namespace

char* copyA() { return g_copyA; }
char16_t* copyW() { return g_copyW; }

}  // namespace qs::rt
