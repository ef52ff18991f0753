// Checking and expanding the file-name template.
#include "naming/name_template.h"

#include <optional>

#include "naming/file_naming.h"
#include "naming/name_cleaning.h"
#include "util/date_time_text.h"
#include "util/local_time.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

bool IsField(const Text& name) {
  for (const char* field : kNameTemplateFields) {
    if (name == field) return true;
  }
  return false;
}

// The cleaned value of a known field.
Text FieldValue(const Text& name, const NameFields& fields) {
  if (name == "title") return FileTitle(fields.title, fields.rowNumber);
  if (name == "id") return CleanNameComponent(fields.id);
  if (name == "date") return CleanNameComponent(fields.date);
  if (name == "author") return CleanNameComponent(fields.author);
  if (name == "mix") return CleanNameComponent(fields.mix);
  if (name == "source") return CleanNameComponent(fields.source);
  return std::to_string(fields.rowNumber);
}

// One component with its known fields replaced; anything else, unpaired braces included, stays literal.
Text ExpandComponent(const Text& component, const NameFields& fields) {
  Text out;
  for (std::size_t i = 0; i < component.size();) {
    const std::size_t close = component[i] == '{' ? component.find('}', i + 1) : Text::npos;
    if (close != Text::npos && IsField(component.substr(i + 1, close - i - 1))) {
      out += FieldValue(component.substr(i + 1, close - i - 1), fields);
      i = close + 1;
    } else {
      out += component[i++];
    }
  }
  return out;
}

// The problem of the braces: unpaired ones or an unknown field; "" when every brace pair names a field.
Text BraceProblem(const Text& nameTemplate) {
  for (std::size_t i = 0; i < nameTemplate.size(); ++i) {
    if (nameTemplate[i] == '}') return "命名模板的花括号不成对";
    if (nameTemplate[i] != '{') continue;
    const std::size_t close = nameTemplate.find_first_of("{}", i + 1);
    if (close == Text::npos || nameTemplate[close] == '{') return "命名模板的花括号不成对";
    const Text name = nameTemplate.substr(i + 1, close - i - 1);
    if (!IsField(name)) return "未知字段: {" + name + "}";
    i = close;
  }
  return Text();
}

// The problem of one component of a template whose braces are right.
Text ComponentProblem(const Text& component) {
  if (component == "." || component == "..") return "命名模板不能含有 . 或 .. 这一级";
  // A component without fields is only its literal text: when cleaning leaves nothing, no field can help.
  if (component.find('{') == Text::npos && CleanNameComponent(component).empty()) return "命名模板有一级名字为空";
  return Text();
}

}  // namespace

Text PostDate(std::int64_t createTime) {
  if (createTime <= 0) return Text();
  const std::optional<DateTime> local = LocalDateTimeOfUnixTime(createTime);
  return local ? DayText(*local) : Text();
}

Text NameTemplateFieldList() {
  Text list;
  for (const char* field : kNameTemplateFields) list += (list.empty() ? "{" : " {") + Text(field) + "}";
  return list;
}

Text NameTemplateProblem(const Text& nameTemplate) {
  if (nameTemplate.empty()) return "命名模板为空";
  if (nameTemplate.find('\\') != Text::npos) return "命名模板不能含有 \\";
  if (nameTemplate.front() == '/') return "命名模板不能以 / 开头";
  if (Text problem = BraceProblem(nameTemplate); !problem.empty()) return problem;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = nameTemplate.find('/', start);
    const Text component = nameTemplate.substr(start, slash == Text::npos ? Text::npos : slash - start);
    if (Text problem = ComponentProblem(component); !problem.empty()) return problem;
    if (slash == Text::npos) return Text();
    start = slash + 1;
  }
}

Text ExpandNameTemplate(const Text& nameTemplate, const NameFields& fields) {
  Text path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = nameTemplate.find('/', start);
    const bool last = slash == Text::npos;
    const Text component = nameTemplate.substr(start, last ? Text::npos : slash - start);
    Text name = CleanNameComponent(ExpandComponent(component, fields));
    // A subfolder is made as it is; the file name is fitted later together with its suffix.
    if (!last && name.size() > kMaxFileNameBytes) name = CleanNameComponent(CutAtUtf8Boundary(name, kMaxFileNameBytes));
    path += name.empty() ? Text("_") : name;
    if (last) return path;
    path += '/';
    start = slash + 1;
  }
}

}  // namespace tavrimo
