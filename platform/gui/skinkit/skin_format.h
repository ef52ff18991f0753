// The skin kit's data format: a colour table and a style-sheet template, packed behind the ".SHE" magic.
//
// Layout (integers little-endian):
//   ".SHE"  u16 version (1)  u16 colour count
//   per colour: u8 name length, name (ASCII letters, digits, '_'), u8 red, u8 green, u8 blue
//   u32 style-sheet length, style sheet (UTF-8; "@Name" stands for the colour called Name)
//   u32 FNV-1a hash of every byte before it
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrimo::skinkit {

inline constexpr char kSkinMagic[] = ".SHE";
inline constexpr std::uint16_t kSkinVersion = 1;

struct SkinColour {
  std::string name;
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const SkinColour&) const = default;
};

struct SkinData {
  std::vector<SkinColour> colours;
  std::string styleSheet;
  bool operator==(const SkinData&) const = default;
};

// The packed bytes of skin; empty when a name is empty, longer than 255 bytes or not [A-Za-z0-9_], or when there
// are more than 65535 colours.
std::vector<std::uint8_t> PackSkin(const SkinData& skin);

// The skin in data; nothing when the magic, version, lengths or hash do not hold or bytes are left over.
std::optional<SkinData> ParseSkin(const std::uint8_t* data, std::size_t size);

// The style-sheet template with every "@Name" of a known colour replaced by "#rrggbb"; unknown names stay as written.
std::string ExpandStyleSheet(const std::string& styleSheet, const std::vector<SkinColour>& colours);

// Reads a colour table written one "Name #rrggbb" per line ('#' at the start of a line begins a comment); nothing
// when a line is malformed.
std::optional<std::vector<SkinColour>> ParseColourTable(const std::string& text);

}  // namespace tavrimo::skinkit
