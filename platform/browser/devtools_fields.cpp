// Field reads of protocol messages that check each field's type before taking it.
#include "platform/browser/devtools_fields.h"

namespace tavrimo::devtools {
namespace {

using Json = nlohmann::json;

const Json& EmptyObject() {
  static const Json empty = Json::object();
  return empty;
}

const Json& EmptyArray() {
  static const Json empty = Json::array();
  return empty;
}

}  // namespace

const Json* FieldReader::Find(const char* key) const {
  if (!object_.is_object()) return nullptr;
  const auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string FieldReader::String(const char* key, std::string fallback) {
  const Json* field = Find(key);
  if (field == nullptr) return fallback;
  if (!field->is_string()) {
    malformed_ = true;
    return fallback;
  }
  return field->get_ref<const std::string&>();
}

std::int64_t FieldReader::Integer(const char* key, std::int64_t fallback) {
  const Json* field = Find(key);
  if (field == nullptr) return fallback;
  if (field->is_number_integer()) return field->get<std::int64_t>();
  malformed_ = true;
  return fallback;
}

double FieldReader::Number(const char* key, double fallback) {
  const Json* field = Find(key);
  if (field == nullptr) return fallback;
  if (field->is_number()) return field->get<double>();
  malformed_ = true;
  return fallback;
}

bool FieldReader::Boolean(const char* key, bool fallback) {
  const Json* field = Find(key);
  if (field == nullptr) return fallback;
  if (field->is_boolean()) return field->get<bool>();
  malformed_ = true;
  return fallback;
}

const Json& FieldReader::Object(const char* key) {
  const Json* field = Find(key);
  if (field == nullptr) return EmptyObject();
  if (field->is_object()) return *field;
  malformed_ = true;
  return EmptyObject();
}

const Json& FieldReader::Array(const char* key) {
  const Json* field = Find(key);
  if (field == nullptr) return EmptyArray();
  if (field->is_array()) return *field;
  malformed_ = true;
  return EmptyArray();
}

}  // namespace tavrimo::devtools
