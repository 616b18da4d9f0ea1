// Builds small Word packages for the tests.
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace icd::testing {

inline std::string docx_para(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Writes a .docx whose body holds `body_xml` (WordprocessingML elements).
inline void write_docx(const std::string& path, const std::string& body_xml) {
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body>" +
      body_xml + "</w:body></w:document>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  // libzip reads the buffers at zip_close, so they must outlive it.
  const std::vector<std::pair<const char*, const std::string*>> parts = {
      {"[Content_Types].xml", &types}, {"_rels/.rels", &rels}, {"word/document.xml", &doc}};
  for (const auto& [name, data] : parts) {
    zip_source_t* src = zip_source_buffer(z, data->data(), data->size(), 0);
    zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
}

}  // namespace icd::testing
