// The file-name template: a relative path of fields and literal text that names each downloaded post.
#pragma once

#include <cstdint>

#include "util/types.h"

namespace tavrimo {

// What a template can put into a name. date is yyyyMMdd; rowNumber counts the list's rows from 1. mix is the name of
// the mix the post belongs to ("" when none); source names what was listed (SourceNameOf).
struct NameFields {
  Text title;
  Text id;
  Text date;
  Text author;
  int rowNumber = 0;
  Text mix{};
  Text source{};
};

// The fields a template may name, in the order the settings window lists them.
inline constexpr const char* kNameTemplateFields[] = {"title", "id", "date", "author", "mix", "source", "n"};

// What {source} gives for the signed-in person's likes and collections.
inline constexpr char kLikesSourceName[] = "喜欢";
inline constexpr char kCollectionsSourceName[] = "收藏";

// Every field of kNameTemplateFields in braces, in order, one space apart: "{title} {id} ... {n}".
Text NameTemplateFieldList();

// The date a template's {date} gives for a post made at createTime (seconds since 1970): yyyyMMdd in local time, as
// the day folders are named; "" when unknown (0 or before, or outside the years 100 to 9999).
Text PostDate(std::int64_t createTime);

// "" when the template can name files; else why not, in a few words for the settings window: an unknown field
// ("未知字段: {foo}"), an unpaired brace, an empty template or a component that is empty whatever the fields, a "."
// or ".." component, a leading "/" or a "\". The fields are those of kNameTemplateFields, each in braces.
Text NameTemplateProblem(const Text& nameTemplate);

// The relative path, without extension, that the template gives for fields; "/" separates subfolders. Each field's
// value is cleaned by CleanNameComponent before it goes in, so no value can add a level or leave the folder, and each
// finished component is cleaned again; {title} is FileTitle's name (the blank-title text for a blank title). A
// component left empty becomes "_", so an empty {author}, {mix} or {source} still gives a real folder. Subfolder
// components are cut to kMaxFileNameBytes at a character boundary; the last one is left whole for the writer to fit
// with its suffix. A template with a problem still gives a safe path:
// unknown fields and unpaired braces stay as literal text.
Text ExpandNameTemplate(const Text& nameTemplate, const NameFields& fields);

}  // namespace tavrimo
