// PDFs written object by object, for the shapes no PDF library would write:
// page trees with thousands of pages or a cycle, pages of any size, damaged
// files.
#pragma once

#include <string>
#include <vector>

namespace icd::testing {

// A PDF whose objects 1..n are `objects` (their dictionaries and streams,
// without "n 0 obj"), object 1 the catalog, with a correct cross-reference
// table and trailer.
inline std::string raw_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    std::string n = std::to_string(off);
    out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A content stream object.
inline std::string pdf_stream(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Text in Helvetica at the top of a page, one line per entry.
inline std::string pdf_text(const std::vector<std::string>& lines) {
  std::string s = "BT /F1 11 Tf 72 720 Td 14 TL";
  for (const auto& l : lines) s += " (" + l + ") '";
  return s + " ET";
}

inline const char* const PDF_FONT = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

}  // namespace icd::testing
