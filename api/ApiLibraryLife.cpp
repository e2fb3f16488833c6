// The library's life: constructed when libCorpusapi is loaded, destroyed when
// it is unloaded (or the process ends). This file defines nothing else, so a
// test program that links the static form of the library never pulls it in
// and keeps control of the load and unload steps itself.
#include "api/ApiLibrary.h"
#include "platform/failure.h"

namespace {

struct LibraryLife {
  LibraryLife() noexcept {
    try {
      qs::api::LoadCorpusapi();
    } catch (...) {
      qs::rt::Fail(u"loading: " + qs::rt::CaughtExceptionText());
    }
  }
  ~LibraryLife() {
    try {
      qs::api::UnloadCorpusapi();
    } catch (...) {
      qs::rt::Fail(u"unloading: " + qs::rt::CaughtExceptionText());
    }
  }
} library_life;

}  // namespace
