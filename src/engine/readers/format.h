// One kind of document the program reads: its names, how its content tells
// it, and its reader. Each reader's file defines its format; formats.cpp
// lists them, and the run, the evidence, embedded documents, the window's
// file filter and the help text all follow from that list.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "readers/block_sink.h"
#include "readers/reader.h"
#include "readers/source.h"

namespace icd::readers {

// How a finding of the format is shown again: its block among the blocks the
// reader hands over, or its page drawn.
enum class EvidenceForm : unsigned char { kBlocks, kPage };

using ReadBlocks = void (*)(const Source& source, const ReadContext& ctx, BlockSink& sink);

struct Format {
  std::string_view name;                          // for people: "PDF", "clinical XML"
  std::span<const std::string_view> extensions;   // lower case, with the dot: what a name alone says
  std::span<const std::string_view> media_types;  // of a document embedded in another
  // Tells the format from a document's first bytes, whatever its name; none:
  // told by its name only.
  bool (*recognises)(std::string_view head);
  ReadBlocks read;
  EvidenceForm evidence;
  // Its pages keep time limits of their own, so the file as a whole has none.
  bool pages_timed = false;
  // Told by its content only: its extensions are where it is expected (a
  // report saved as text), not what a name alone says.
  bool content_only = false;
};

// Every format, in the order their content tests are tried.
std::span<const Format* const> formats();

// Bytes the content tests look at.
inline constexpr std::size_t HEAD_BYTES = 4096;

// How a document was recognised.
struct Recognised {
  const Format* format = nullptr;   // none: no reader takes it
  const Format* by_name = nullptr;  // what its name alone says; none when it says nothing
};

// The format of `source`, known by `name`: by its content where a format's
// test tells it, else by its name.
Recognised recognise(const Source& source, std::string_view name);
// The same for a document whose first bytes are `head`.
Recognised recognise_head(std::string_view head, std::string_view name);

// The format a name's extension gives; none when no format has it.
const Format* format_of_name(std::string_view name);

// The format an embedded document's media type names ("application/pdf").
const Format* format_of_media_type(std::string_view media_type);

// The extensions formats are known by, joined by `separator` and each
// preceded by `prefix`: ".pdf .docx ..." or "*.pdf *.docx ...".
std::string supported_extensions(std::string_view separator = " ", std::string_view prefix = "");

// Lower-cased extension of a path's file name, with its dot ("" when none).
std::string lower_extension(std::string_view path);

}  // namespace icd::readers
