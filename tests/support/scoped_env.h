// Sets environment variables for one test and puts every old value (or its
// absence) back when it goes out of scope.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace qs::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

  // Sets name to value, or removes it when value is empty.
  void Set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace qs::test
