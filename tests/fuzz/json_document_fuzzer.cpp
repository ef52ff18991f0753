// Fuzzes the JSON document the way the listing reads a server's answer: Parse, then Count and the two paths of
// every listed video, plus the key listing and the kind of the root.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/json_document.h"

using namespace tavrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  JsonDocument document;
  if (!document.Parse(Text(reinterpret_cast<const char*>(data), size))) return 0;
  int videos = document.Count("aweme_list");
  for (int k = 0; k < videos && k < 50; ++k) {
    const std::string index = std::to_string(k);
    document.GetValue("['aweme_list'][" + index + "]['share_info']['share_desc']");
    document.GetValue("['aweme_list'][" + index + "].video['play_addr']['url_list'][1]");
  }
  std::vector<Text> names;
  document.ListKeys(names);
  document.TypeOf();
  document.ToJson();
  return 0;
}
