// Builds small Word packages for the tests.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <fstream>

#include <stdexcept>
#include <string>
#include <vector>

namespace icd::testing {

// Turns strings into small Word packages on disk, by two routes. In the usual one, paragraphs made
// here are joined into a body, wrapped as a main document part and packed by libzip with the two
// parts that lead a reader to it. The other writes the zip bytes directly, for archives that need
// repeated names or a chosen order. Text and body XML are inserted as they stand, so callers must
// escape characters such as "&" and "<" themselves.
inline std::string docx_para(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// The main document part holding `body_xml` (WordprocessingML elements; the
// w, mc, wps, v and w10 prefixes are declared).
inline std::string docx_document(const std::string& body_xml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
         " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
         " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
         " xmlns:v=\"urn:schemas-microsoft-com:vml\">"
         "<w:body>" +
         body_xml + "</w:body></w:document>";
}

// Writes a zip archive of stored (uncompressed) members, in the order given;
// a name may repeat, as a damaged package's does.
inline void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  // Zip numbers are little-endian, so the low byte goes first: 0x04034b50 is written as 50 4B 03
  // 04.
  auto u16 = [](std::string& o, unsigned v) { o.push_back(char(v & 0xFF)), o.push_back(char(v >> 8)); };
  auto u32 = [&](std::string& o, unsigned long v) { u16(o, unsigned(v & 0xFFFF)), u16(o, unsigned(v >> 16)); };
  // The central directory is collected apart because it must follow the last member.
  std::string out, central;
  for (const auto& [name, data] : members) {
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Taken before the member is appended, so it points at its local header. That header is 30
    // bytes plus the name: after a first member with a 5-byte name and 10 bytes of data, the
    // second starts at 45.
    const unsigned long offset = out.size();
    std::string head;
    u32(head, 0x04034b50), u16(head, 20), u16(head, 0), u16(head, 0), u16(head, 0), u16(head, 0);
    // Both sizes are the same because the data is stored, and they must agree with the directory
    // entry below.
    u32(head, crc), u32(head, data.size()), u32(head, data.size()), u16(head, unsigned(name.size())), u16(head, 0);
    out += head + name + data;
    u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0), u16(central, 0),
        u16(central, 0);
    u32(central, crc), u32(central, data.size()), u32(central, data.size()), u16(central, unsigned(name.size()));
    u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
    central += name;
  }
  std::string end;
  u32(end, 0x06054b50), u16(end, 0), u16(end, 0), u16(end, unsigned(members.size())),
      u16(end, unsigned(members.size()));
  // The directory starts where the members end, hence out.size() as its offset.
  u32(end, central.size()), u32(end, out.size()), u16(end, 0);
  // The temporary stream closes at the end of this statement, so the file can be read on return.
  std::ofstream(path, std::ios::binary) << out << central << end;
}

// Writes a .docx whose body holds `body_xml` (WordprocessingML elements).
inline void write_docx(const std::string& path, const std::string& body_xml) {
  const std::string doc = docx_document(body_xml);
  // The target must match the name given to the document part below, since readers find the body
  // through this relationship.
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  int err = 0;
  // Truncating discards the members of an archive already at this path.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  // libzip reads the buffers at zip_close, so they must outlive it.
  const std::vector<std::pair<const char*, const std::string*>> parts = {
      {"[Content_Types].xml", &types}, {"_rels/.rels", &rels}, {"word/document.xml", &doc}};
  for (const auto& [name, data] : parts) {
    // The last argument, 0, leaves the buffer with its string, so libzip does not free it.
    zip_source_t* src = zip_source_buffer(z, data->data(), data->size(), 0);
    zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
}

}  // namespace icd::testing
