// Reading the fields of a protocol message without ever throwing: a message of the wrong shape is told apart from
// one that only lacks a field, so that it can be dropped and counted instead of ending the thread that reads it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tavrimo::devtools {

// The fields of one JSON object. Each read gives the field, or the fallback when the field is absent; a field of
// another type gives the fallback too and marks the whole object malformed, as does an object that is no object.
class FieldReader {
 public:
  explicit FieldReader(const nlohmann::json& object) : object_(object), malformed_(!object.is_object()) {}

  bool Has(const char* key) const { return Find(key) != nullptr; }
  std::string String(const char* key, std::string fallback = {});
  std::int64_t Integer(const char* key, std::int64_t fallback = 0);
  double Number(const char* key, double fallback = 0);  // an integer or a fraction
  bool Boolean(const char* key, bool fallback = false);
  // The field when it is an object (an array); an empty one when it is absent or of another type.
  const nlohmann::json& Object(const char* key);
  const nlohmann::json& Array(const char* key);

  // Marks the object malformed unless condition holds: for a field the protocol always sends.
  void Require(bool condition) { malformed_ = malformed_ || !condition; }
  bool Malformed() const { return malformed_; }

 private:
  const nlohmann::json* Find(const char* key) const;

  const nlohmann::json& object_;
  bool malformed_;
};

}  // namespace tavrimo::devtools
