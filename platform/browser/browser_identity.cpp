// Client hints read from the browser itself, handed back to it with the User-Agent override.
#include "platform/browser/browser_identity.h"

#include "platform/browser/devtools_fields.h"

namespace tavrimo::devtools {

using Json = nlohmann::json;

const char kIdentityExpression[] =
    "(function () { var d = navigator.userAgentData; if (!d) return null;"
    " return d.getHighEntropyValues(['architecture', 'bitness', 'formFactors', 'fullVersionList', 'model',"
    " 'platformVersion', 'wow64']); })()";

namespace {

// A brand list of {brand, version} objects without the headless ones; nothing when an entry is not of that shape.
std::optional<Json> BrandList(const Json& list) {
  if (!list.is_array()) return std::nullopt;
  Json brands = Json::array();
  for (const Json& item : list) {
    FieldReader fields(item);
    const std::string brand = fields.String("brand");
    const std::string version = fields.String("version");
    fields.Require(fields.Has("brand") && fields.Has("version"));
    if (fields.Malformed()) return std::nullopt;
    if (brand.find("Headless") != std::string::npos) continue;
    brands.push_back({{"brand", brand}, {"version", version}});
  }
  return brands;
}

}  // namespace

std::optional<Json> UserAgentMetadataOf(const Json& hints) {
  if (!hints.is_object()) return std::nullopt;
  FieldReader fields(hints);
  const std::optional<Json> brands = BrandList(fields.Array("brands"));
  const std::optional<Json> fullVersions = BrandList(fields.Array("fullVersionList"));
  Json metadata{{"platform", fields.String("platform")},
                {"platformVersion", fields.String("platformVersion")},
                {"architecture", fields.String("architecture")},
                {"model", fields.String("model")},
                {"mobile", fields.Boolean("mobile")},
                {"bitness", fields.String("bitness")},
                {"wow64", fields.Boolean("wow64")}};
  fields.Require(fields.Has("brands") && fields.Has("platform") && fields.Has("mobile"));
  if (fields.Malformed() || !brands || !fullVersions || brands->empty()) return std::nullopt;
  metadata["brands"] = *brands;
  metadata["fullVersionList"] = *fullVersions;
  if (fields.Has("formFactors")) {
    Json formFactors = Json::array();
    for (const Json& item : fields.Array("formFactors")) {
      if (!item.is_string()) return std::nullopt;
      formFactors.push_back(item);
    }
    metadata["formFactors"] = formFactors;
  }
  if (fields.Malformed()) return std::nullopt;
  return metadata;
}

}  // namespace tavrimo::devtools
