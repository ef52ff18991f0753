// The request header lines a request will carry, with the Windows rule for adding one: a header of the same name
// (letter case ignored) is replaced, so the last value given wins.
#pragma once

#include <vector>

#include "util/types.h"

namespace tavrimo {

struct HeaderField {
  Text name;
  Text value;
};

class RequestHeaderList {
 public:
  // Adds the header or replaces the one of the same name (which moves to the end). An empty value removes an
  // existing header, and adds an empty one when none existed. Returns false, changing nothing, when the name is
  // not an HTTP token or the value holds CR, LF or NUL (one header line can never become two).
  bool Set(const Text& name, const Text& value);

  // Sets every non-empty line of a CR LF separated text, "name: value" each (spaces after the colon skipped).
  // Returns false at the first line that has no colon, an empty or invalid name, or a bad value; lines before it
  // stay set.
  bool AddLines(const Text& text);

  // True when a header of that name (letter case ignored) is set.
  bool Has(const Text& name) const;

  const std::vector<HeaderField>& Fields() const { return fields_; }
  void Clear() { fields_.clear(); }

 private:
  std::vector<HeaderField> fields_;
};

}  // namespace tavrimo
