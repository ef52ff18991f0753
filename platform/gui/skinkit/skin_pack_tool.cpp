// Build tool: packs a colour table and a style-sheet template into the skin kit's ".SHE" data.
// Usage: tavrimo_skin_pack COLOURS STYLESHEET OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/gui/skinkit/skin_format.h"

namespace {

// Turns two text sources into one skin file: main reads both through ReadWhole, parses the
// colours, packs them with the style sheet and writes the result. The output is opened only after
// packing succeeds, so bad input leaves an existing file untouched. The exit code is 2 for wrong
// usage and 1 for a failed step.
bool ReadWhole(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrimo::skinkit;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s COLOURS STYLESHEET OUTPUT\n", argv[0]);
    return 2;
  }
  std::string colourText, styleSheet;
  if (!ReadWhole(argv[1], &colourText) || !ReadWhole(argv[2], &styleSheet)) {
    std::fprintf(stderr, "cannot read the skin sources\n");
    return 1;
  }
  std::optional<std::vector<SkinColour>> colours = ParseColourTable(colourText);
  if (!colours) {
    std::fprintf(stderr, "%s: malformed colour table\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> packed = PackSkin(SkinData{*colours, styleSheet});
  // A valid skin has at least its magic and version, so no bytes means PackSkin refused it.
  if (packed.empty()) {
    std::fprintf(stderr, "cannot pack the skin\n");
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  // Also catches a failed open, since the stream stays in its failed state.
  if (!out.flush()) {
    std::fprintf(stderr, "%s: write failed\n", argv[3]);
    return 1;
  }
  return 0;
}
