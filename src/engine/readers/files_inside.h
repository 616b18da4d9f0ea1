// The note for files a document holds of its own (Word's embedded objects,
// a PDF's attachments) that are not read: named, so that none is lost
// silently.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "text/escape.h"

namespace icd::readers {

// At most this many names are listed; the count says how many there are.
inline constexpr std::size_t NAMED_FILES = 10;

inline core::FileNote files_inside_note(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < NAMED_FILES; ++i)
    list += (i ? ", " : "") + text::printable(text::cut(names[i], 100));
  if (names.size() > NAMED_FILES) list += ", ...";
  return {core::NoteKind::kFilesInside, {}, names.size(), list};
}

}  // namespace icd::readers
