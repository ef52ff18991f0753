// Packing and reading of the skin kit's ".SHE" data.
#include "platform/gui/skinkit/skin_format.h"

#include <cstring>
#include <sstream>

namespace tavrimo::skinkit {
namespace {

// Converts a skin between its in-memory form and its packed bytes, and handles the text forms
// around it. PackSkin appends the fields in order and hashes them last; ParseSkin walks the same
// order through Reader, so a layout change must be made in both. ParseColourTable makes colours
// from text, and ExpandStyleSheet writes colours into a template. Names are checked and matched
// with the same IsNameCharacter, so a name that packs can also be found whole after '@'.
constexpr std::size_t kMagicSize = 4;

// The multiplication wraps modulo 2^32, as FNV expects, and each byte is mixed in before it.
// Changing either step would make existing skins fail their hash check.
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 16777619u;
  }
  return hash;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The 255 limit comes from the single length byte in the packed form.
bool IsValidName(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Bounds-checked reader over the packed bytes; every read fails once the end is passed.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Bytes(std::size_t count, const std::uint8_t** out) {
    // Compares with what is left, since pos_ + count could overflow for a huge count. A failed
    // read moves nothing, so pos_ never exceeds size_.
    if (count > size_ - pos_) return false;
    *out = data_ + pos_;
    pos_ += count;
    return true;
  }
  bool U8(std::uint8_t* out) {
    const std::uint8_t* p = nullptr;
    if (!Bytes(1, &p)) return false;
    *out = p[0];
    return true;
  }
  bool U16(std::uint16_t* out) {
    const std::uint8_t* p = nullptr;
    if (!Bytes(2, &p)) return false;
    *out = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
  }
  bool U32(std::uint32_t* out) {
    const std::uint8_t* p = nullptr;
    // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more
    // would reach the sign bit.
    if (!Bytes(4, &p)) return false;
    *out = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return true;
  }
  std::size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::uint8_t> PackSkin(const SkinData& skin) {
  // Checked before the casts below narrow the sizes: 65536 colours would otherwise be written as a
  // count of 0.
  if (skin.colours.size() > 0xFFFF || skin.styleSheet.size() > 0xFFFFFFFFu) return {};
  std::vector<std::uint8_t> out(kSkinMagic, kSkinMagic + kMagicSize);
  PutU16(out, kSkinVersion);
  PutU16(out, static_cast<std::uint16_t>(skin.colours.size()));
  for (const SkinColour& colour : skin.colours) {
    if (!IsValidName(colour.name)) return {};
    out.push_back(static_cast<std::uint8_t>(colour.name.size()));
    out.insert(out.end(), colour.name.begin(), colour.name.end());
    out.push_back(colour.red);
    out.push_back(colour.green);
    out.push_back(colour.blue);
  }
  PutU32(out, static_cast<std::uint32_t>(skin.styleSheet.size()));
  out.insert(out.end(), skin.styleSheet.begin(), skin.styleSheet.end());
  // The hash is computed before PutU32 appends, so it covers the magic through the style sheet but
  // not itself.
  PutU32(out, Fnv1a(out.data(), out.size()));
  return out;
}

std::optional<SkinData> ParseSkin(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return std::nullopt;
  Reader reader(data, size);
  const std::uint8_t* magic = nullptr;
  std::uint16_t version = 0, count = 0;
  if (!reader.Bytes(kMagicSize, &magic) || std::memcmp(magic, kSkinMagic, kMagicSize) != 0) return std::nullopt;
  if (!reader.U16(&version) || version != kSkinVersion || !reader.U16(&count)) return std::nullopt;
  SkinData skin;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint8_t length = 0;
    const std::uint8_t* name = nullptr;
    SkinColour colour;
    // A length of 0 reads successfully here and is then refused by IsValidName.
    if (!reader.U8(&length) || !reader.Bytes(length, &name)) return std::nullopt;
    colour.name.assign(reinterpret_cast<const char*>(name), length);
    if (!IsValidName(colour.name)) return std::nullopt;
    if (!reader.U8(&colour.red) || !reader.U8(&colour.green) || !reader.U8(&colour.blue)) return std::nullopt;
    skin.colours.push_back(std::move(colour));
  }
  std::uint32_t sheetLength = 0;
  const std::uint8_t* sheet = nullptr;
  if (!reader.U32(&sheetLength) || !reader.Bytes(sheetLength, &sheet)) return std::nullopt;
  skin.styleSheet.assign(reinterpret_cast<const char*>(sheet), sheetLength);
  // Taken before the stored hash is read, so the hash covers the same bytes as in PackSkin.
  std::size_t hashed = reader.Position();
  std::uint32_t hash = 0;
  if (!reader.U32(&hash) || !reader.AtEnd() || hash != Fnv1a(data, hashed)) return std::nullopt;
  return skin;
}

std::string ExpandStyleSheet(const std::string& styleSheet, const std::vector<SkinColour>& colours) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(styleSheet.size());
  for (std::size_t i = 0; i < styleSheet.size();) {
    if (styleSheet[i] != '@') {
      out.push_back(styleSheet[i++]);
      continue;
    }
    // Takes the longest run of name characters: "@WindowText" looks up WindowText, not Window
    // followed by "Text".
    std::size_t end = i + 1;
    while (end < styleSheet.size() && IsNameCharacter(styleSheet[end])) ++end;
    std::string name = styleSheet.substr(i + 1, end - i - 1);
    const SkinColour* found = nullptr;
    // The search runs to the end, so the last of several colours with the same name wins.
    for (const SkinColour& colour : colours) {
      if (colour.name == name) found = &colour;
    }
    if (found == nullptr) {
      // Copies the '@' along with the name, which also keeps a lone '@' as it is.
      out.append(styleSheet, i, end - i);
    } else {
      out.push_back('#');
      for (std::uint8_t channel : {found->red, found->green, found->blue}) {
        // High digit first: a channel of 165 (0xA5) becomes "a5".
        out.push_back(kHex[channel >> 4]);
        out.push_back(kHex[channel & 0xF]);
      }
    }
    // Continues after the whole token, so inserted text is not scanned again.
    i = end;
  }
  return out;
}

std::optional<std::vector<SkinColour>> ParseColourTable(const std::string& text) {
  std::vector<SkinColour> colours;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, value, extra;
    // Extraction skips leading blanks, so blank lines and indented comments are passed over too.
    if (!(words >> name) || name[0] == '#') continue;
    if (!(words >> value) || (words >> extra) || !IsValidName(name)) return std::nullopt;
    if (value.size() != 7 || value[0] != '#') return std::nullopt;
    int channels[3];
    for (int c = 0; c < 3; ++c) {
      int high = HexDigit(value[1 + 2 * c]), low = HexDigit(value[2 + 2 * c]);
      if (high < 0 || low < 0) return std::nullopt;
      // Digit pairs start at positions 1, 3 and 5: "#1e90ff" gives 30, 144 and 255.
      channels[c] = high * 16 + low;
    }
    colours.push_back(SkinColour{name, static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                                 static_cast<std::uint8_t>(channels[2])});
  }
  return colours;
}

}  // namespace tavrimo::skinkit
