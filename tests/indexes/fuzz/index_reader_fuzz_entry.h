// One input of the index reader fuzz target: the bytes are cut into the
// token, type and markup files of one index
//   UInt32 token-file length, UInt32 type-file length, the token file, the
//   type file, the rest as the markup file
// which is then opened read-only; every type read is looked up and its chain
// walked, and a phrase of the first two types is searched.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "indexes/IndexHandler.h"
#include "platform/process_state.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs::fuzz {

inline void ReadIndexBytes(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qs_index_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  if (size < 8) return;
  uint32_t token_len = 0, type_len = 0;
  std::memcpy(&token_len, data, 4);
  std::memcpy(&type_len, data + 4, 4);
  const size_t left = size - 8;
  if (token_len > left || type_len > left - token_len) return;
  const auto* p = reinterpret_cast<const char*>(data + 8);
  std::ofstream(dir / "f.tokens", std::ios::binary | std::ios::trunc).write(p, token_len);
  std::ofstream(dir / "f.types", std::ios::binary | std::ios::trunc).write(p + token_len, type_len);
  std::ofstream(dir / "f.markup", std::ios::binary | std::ios::trunc)
      .write(p + token_len + type_len, static_cast<std::streamsize>(left - token_len - type_len));
  fs::remove(dir / "f.stats");
  rt::SetCurrentTool(0);
  T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  const std::string base = (dir / "f").string();
  TIndexHandler index(&holder, &holder.StatsList(), std::u16string(base.begin(), base.end()), ifom_read);
  if (!index.LoadedTheFiles()) return;
  std::u16string phrase;
  try {
    for (const TIndexTypeRec* t : index.TypeIndexTree.Records()) {
      const std::u16string word = index.WidestringFromPointer(t->w);
      if (phrase.size() < 64) phrase += (phrase.empty() ? u"" : u" ") + word;
      (void)index.WordNumberFromWord(word);
      int64_t steps = 0;
      index.ForEachPlaceOf(*t, [&](int64_t, const TTokensFileRec&) { ++steps; });
    }
    (void)index.AllContextsOf(phrase);
  } catch (const std::runtime_error&) {
    // "Index Seek problem": a record that cannot be read ends the walk.
  }
}

}  // namespace qs::fuzz
