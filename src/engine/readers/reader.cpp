#include "readers/reader.h"

namespace icd::readers {

Reader reader_for(core::FileKind kind) {
  switch (kind) {
    case core::FileKind::kPdf: return read_pdf;
    case core::FileKind::kDocx: return read_docx;
    case core::FileKind::kText: return read_text;
    case core::FileKind::kHtml: return read_html;
    case core::FileKind::kXml: return read_cda;
  }
  return nullptr;
}

}  // namespace icd::readers
