// Reading QSettings' INI text.
#include "settings/ini_settings_file.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace tavrimo {
namespace {

// Turns INI text into a map of decoded keys and values, and answers reads from that map. The
// constructor loads the file up to a size limit and hands it to ParseQtIniText, which goes line by
// line and carries the current group from one line to the next. Names are decoded by
// UnescapedName; values are cut into parts by ValueParts and joined again by UnescapedValue. A
// line is split at its '=' before the name is decoded, so an escaped "%3D" stays inside the name.
constexpr std::size_t kMostFileBytes = 1 << 20;  // a settings file is a few hundred bytes; more is not ours

// Gives -1 for a character that is no hex digit, which callers test before they use the result as
// a digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picks the length by the size of the code: 0xE9 becomes the two bytes C3 A9, 0x6700 the three
// bytes E6 9C 80.
void AppendUtf8(Text& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The result is a view into the caller's text and lives no longer than it. '\r' is cut at the end
// only, for lines that end in "\r\n".
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A key or group name: %XX is one byte's character, %UXXXX one UTF-16 unit's, "\" the "/" of a nested name.
Text UnescapedName(std::string_view name) {
  Text out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\') {
      out += '/';
    } else if (c == '%' && i + 5 < name.size() && name[i + 1] == 'U') {
      // All four digits are known to be within the name here, so name[k] needs no check of its
      // own.
      unsigned code = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = HexValue(name[k]);
        hex = hex && digit >= 0;
        code = code * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
      }
      if (!hex) {
        // Not an escape after all: the '%' stays as it is and the following characters are read as
        // ordinary ones.
        out += c;
        continue;
      }
      AppendUtf8(out, code);
      // Skips 'U' and the four digits; the loop's own ++i steps past the last one.
      i += 5;
    } else if (c == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0) {
      // The byte is taken as a character code, not copied raw: "%E9" adds the two UTF-8 bytes of
      // U+00E9.
      AppendUtf8(out, static_cast<unsigned>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2])));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The parts of a value: quoted runs taken as they are (escapes decoded), unquoted runs trimmed, ',' outside quotes
// between parts.
std::vector<Text> ValueParts(std::string_view value) {
  std::vector<Text> parts;
  Text part;
  Text pendingSpaces;  // spaces inside an unquoted run, kept only when more of the run follows
  bool quoted = false;
  bool started = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') {
      quoted = !quoted;
      // A quote also counts as more of the run, so spaces between an unquoted word and a quoted
      // one are kept.
      part += pendingSpaces;
      pendingSpaces.clear();
      started = true;
      continue;
    }
    if (!quoted && c == ',') {
      parts.push_back(part);
      part.clear();
      pendingSpaces.clear();
      started = false;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      // Spaces before the part's first character are dropped; later ones wait, and a ',' or the
      // end of the value discards them. " a b ," gives "a b".
      if (started) pendingSpaces += c;
      continue;
    }
    part += pendingSpaces;
    pendingSpaces.clear();
    started = true;
    if (c != '\\' || i + 1 >= value.size()) {
      part += c;
      continue;
    }
    const char e = value[++i];
    switch (e) {
      case 'a': part += '\a'; break;
      case 'b': part += '\b'; break;
      case 'f': part += '\f'; break;
      case 'n': part += '\n'; break;
      case 'r': part += '\r'; break;
      case 't': part += '\t'; break;
      case 'v': part += '\v'; break;
      case 'x': {
        unsigned code = 0;
        std::size_t k = i + 1;
        // Takes at most four hex digits after the 'x' and stops early at the first other
        // character; i then rests on the last digit used, for the loop to step on.
        for (; k < value.size() && k < i + 5 && HexValue(value[k]) >= 0; ++k) {
          code = code * 16 + static_cast<unsigned>(HexValue(value[k]));
        }
        AppendUtf8(part, code);
        i = k - 1;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned code = 0;
          std::size_t k = i;
          // Octal: e is itself the first digit, so the scan starts at i and takes up to three.
          // "\101" is 65, "A".
          for (; k < value.size() && k < i + 3 && value[k] >= '0' && value[k] <= '7'; ++k) {
            code = code * 8 + static_cast<unsigned>(value[k] - '0');
          }
          AppendUtf8(part, code);
          i = k - 1;
        } else {
          part += e;  // \" \\ \' \? and anything else: the character itself
        }
    }
  }
  // The last part has no ',' behind it. An empty value therefore still gives one part, an empty
  // one.
  parts.push_back(part);
  return parts;
}

Text UnescapedValue(std::string_view value) {
  const std::vector<Text> parts = ValueParts(value);
  Text joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i == 0 ? "" : ", ") + parts[i];
  // Drops one '@' of a doubled leading pair, for a single value only: "@@home" reads as "home"
  // with one '@' before it, while a list keeps its text.
  if (parts.size() == 1 && joined.rfind("@@", 0) == 0) joined.erase(0, 1);
  return joined;
}

}  // namespace

Text ProgramSettingsFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  Text folder;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = Text(home) + "/.config";
  } else {
    return "";
  }
  return folder + "/tavrimo/tavrimo.conf";
}

std::map<Text, Text> ParseQtIniText(std::string_view text) {
  std::map<Text, Text> values;
  Text group;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' takes all that is left, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      group = UnescapedName(Trimmed(line.substr(1, close - 1)));
      // With an empty group the keys below stand alone, without a "General/" prefix.
      if (group == "General") group.clear();
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const Text key = UnescapedName(Trimmed(line.substr(0, equals)));
    if (key.empty()) continue;
    // Under "[download]", "folder=/data" is kept as "download/folder". When a key comes twice the
    // later line wins.
    values[group.empty() ? key : group + "/" + key] = UnescapedValue(Trimmed(line.substr(equals + 1)));
  }
  return values;
}

IniSettingsFile::IniSettingsFile(const Text& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  // The one byte beyond the limit tells a file that is too large from one of exactly the limit;
  // the former is ignored whole, not cut.
  Text content(kMostFileBytes + 1, '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  const std::streamsize got = file.gcount();
  if (got < 0 || static_cast<std::size_t>(got) > kMostFileBytes) return;
  content.resize(static_cast<std::size_t>(got));
  for (auto& [key, value] : ParseQtIniText(content)) values_.emplace(key, std::move(value));
}

std::optional<Text> IniSettingsFile::Read(std::string_view key) const {
  // The map's std::less<> lets the view be looked up without building a Text.
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void IniSettingsFile::Write(std::string_view key, const Text& value) { values_[Text(key)] = value; }

}  // namespace tavrimo
