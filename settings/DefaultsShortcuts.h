// The factory menu shortcuts, by menu tag (0-224). A shortcut code is the
// virtual-key code in the low byte plus 0x2000 for Shift, 0x4000 for Ctrl and
// 0x8000 for Alt; letter keys have the codes of their capital letters and
// F1-F12 the codes 0x70-0x7B.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qs::settings {

constexpr int kMenuTags = 225;

// The code of a shortcut text such as "Shift+Ctrl+F8" or "Alt+X"; 0 for a
// text that names no key this table uses.
constexpr uint16_t ShortcutCode(std::string_view text) {
  uint16_t modifiers = 0;
  for (;;) {
    if (text.starts_with("Shift+")) { modifiers |= 0x2000; text.remove_prefix(6); }
    else if (text.starts_with("Ctrl+")) { modifiers |= 0x4000; text.remove_prefix(5); }
    else if (text.starts_with("Alt+")) { modifiers |= 0x8000; text.remove_prefix(4); }
    else break;
  }
  if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z') return modifiers | uint16_t(text[0]);
  if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F') {
    int n = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return modifiers | uint16_t(0x70 + n - 1);
  }
  return 0;
}

struct DefaultShortcut {
  int tag;
  std::string_view text;
};

// Every tag not listed has no default shortcut (0).
constexpr std::array<DefaultShortcut, 33> kDefaultShortcuts = {{
    {1, "Ctrl+F2"},   {3, "Ctrl+O"},        {4, "Ctrl+P"},        {5, "F3"},
    {8, "Ctrl+N"},    {10, "F6"},           {11, "Ctrl+Z"},       {18, "Alt+F5"},
    {19, "F4"},       {20, "Ctrl+F4"},      {22, "Ctrl+C"},       {26, "Ctrl+W"},
    {29, "Ctrl+L"},   {30, "F8"},           {31, "Ctrl+F8"},      {32, "Shift+Ctrl+F8"},
    {33, "F5"},       {34, "F10"},          {40, "F7"},           {50, "Shift+Ctrl+C"},
    {57, "Ctrl+F3"},  {69, "F11"},          {82, "Ctrl+U"},       {91, "Alt+X"},
    {95, "Ctrl+M"},   {97, "Ctrl+F6"},      {98, "Shift+Ctrl+F6"}, {145, "F9"},
    {167, "Shift+Alt+F5"}, {170, "Ctrl+F"}, {180, "Ctrl+Alt+E"},  {199, "Alt+F8"},
    {200, "Alt+Ctrl+F8"},
}};

// The whole table as codes, index = menu tag.
constexpr std::array<uint16_t, kMenuTags> DefaultShortcutCodes() {
  std::array<uint16_t, kMenuTags> codes{};
  for (const DefaultShortcut& s : kDefaultShortcuts) codes[s.tag] = ShortcutCode(s.text);
  return codes;
}

static_assert(ShortcutCode("Ctrl+F8") == 0x4077);
static_assert(ShortcutCode("Shift+Alt+F5") == 0xA074);
static_assert(ShortcutCode("Alt+Ctrl+F8") == 0xC077);
static_assert(ShortcutCode("Ctrl+Alt+E") == 0xC045);
static_assert([] {
  for (const DefaultShortcut& s : kDefaultShortcuts)
    if (ShortcutCode(s.text) == 0 || s.tag < 0 || s.tag >= kMenuTags) return false;
  return true;
}(), "every default shortcut names a key and a tag 0-224");

}  // namespace qs::settings
