// The client hints a browser gives of itself, turned into the override's userAgentMetadata: whole when they are of
// the browser's shape, headless brands left out, nothing at all when any part is of another shape.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/browser/browser_identity.h"

namespace tavrimo::devtools {
namespace {

using Json = nlohmann::json;

// What Chromium 156 on Linux gives a page for getHighEntropyValues.
Json PersonsHints() {
  return Json::parse(R"({"architecture":"x86","bitness":"64","brands":[{"brand":"Not:A-Brand","version":"8"},
      {"brand":"Chromium","version":"156"}],"formFactors":["Desktop"],"fullVersionList":[{"brand":"Not:A-Brand",
      "version":"8.0.0.0"},{"brand":"Chromium","version":"156.0.8078.149"}],"mobile":false,"model":"",
      "platform":"Linux","platformVersion":"","wow64":false})");
}

TEST(BrowserIdentityTest, TheHintsOfABrowserBecomeItsMetadataWhole) {
  const std::optional<Json> metadata = UserAgentMetadataOf(PersonsHints());
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ((*metadata)["brands"], PersonsHints()["brands"]);
  EXPECT_EQ((*metadata)["fullVersionList"], PersonsHints()["fullVersionList"]);
  EXPECT_EQ((*metadata)["platform"], "Linux");
  EXPECT_EQ((*metadata)["architecture"], "x86");
  EXPECT_EQ((*metadata)["bitness"], "64");
  EXPECT_EQ((*metadata)["mobile"], false);
  EXPECT_EQ((*metadata)["formFactors"], Json::array({"Desktop"}));
}

TEST(BrowserIdentityTest, AHeadlessBrandIsLeftOutAndTheOthersKept) {
  Json hints = PersonsHints();
  hints["brands"].push_back({{"brand", "HeadlessChrome"}, {"version", "156"}});
  hints["fullVersionList"].push_back({{"brand", "HeadlessChrome"}, {"version", "156.0.8078.149"}});
  const std::optional<Json> metadata = UserAgentMetadataOf(hints);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ((*metadata)["brands"], PersonsHints()["brands"]);
  EXPECT_EQ((*metadata)["fullVersionList"], PersonsHints()["fullVersionList"]);
}

TEST(BrowserIdentityTest, HintsOfAnotherShapeGiveNoMetadata) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
  };
  const Case cases[] = {
      {"not an object", [](Json& h) { h = Json::array(); }},
      {"no brands", [](Json& h) { h.erase("brands"); }},
      {"brands empty", [](Json& h) { h["brands"] = Json::array(); }},
      {"only headless brands", [](Json& h) { h["brands"] = Json::array({{{"brand", "HeadlessChrome"}, {"version", "1"}}}); }},
      {"brands not a list", [](Json& h) { h["brands"] = "Chromium"; }},
      {"a brand without version", [](Json& h) { h["brands"][0].erase("version"); }},
      {"a version of another type", [](Json& h) { h["fullVersionList"][1]["version"] = 156; }},
      {"platform of another type", [](Json& h) { h["platform"] = 1; }},
      {"no mobile", [](Json& h) { h.erase("mobile"); }},
      {"a form factor of another type", [](Json& h) { h["formFactors"] = Json::array({1}); }},
  };
  for (const Case& c : cases) {
    Json hints = PersonsHints();
    c.change(hints);
    EXPECT_FALSE(UserAgentMetadataOf(hints).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace tavrimo::devtools
