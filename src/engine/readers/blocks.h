// The numbered blocks a reader scans, read again for one finding's evidence:
// a text file's lines, an HTML file's text lines, a Word document's
// paragraphs (each as UTF-8, numbered from 1 in the order given), and a
// clinical XML document's n-th coded element. Throws as the readers do.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd::readers {

std::vector<std::string> text_file_lines(const std::string& path);
std::vector<std::string> html_lines(const std::string& path);
std::vector<std::string> docx_paragraphs(const std::string& path);

struct CodedElement {
  std::string path;  // "/ClinicalDocument/component/structuredBody/component[2]/section/..."
  std::string code, code_system, display_name;
  int line = 0;  // of its start tag
};

// Entry `n` (from 1); none when the document has fewer coded elements.
std::optional<CodedElement> cda_coded_element(const std::string& path, int n);

// "ICD-10-CM (2.16.840.1.113883.6.90)" for the systems the reader knows, else
// the identifier as given.
std::string code_system_name(const std::string& oid);

}  // namespace icd::readers
