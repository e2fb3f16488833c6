// What a writer or reader of a stored list or row does with an exception:
// StreamBody(what, body) runs body() and gives its result; an exception it
// throws makes it false, with the failure message "what: " and the
// exception's text, unless a deeper failure already said what went wrong.
#pragma once

#include <exception>
#include <string>

#include "platform/failure.h"

namespace qs {

template <class Body>
bool StreamBody(const char16_t* what, Body body) {
  try {
    return body();
  } catch (const std::exception&) {
    rt::FailUnlessSaid(what + std::u16string(u": ") + rt::CaughtExceptionText());
    return false;
  }
}

}  // namespace qs
