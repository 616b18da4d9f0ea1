/*
 * Shows one piece of evidence at a time in a stack of three pages: a plain message, a text browser
 * and a scrolled picture. show_evidence picks the page by the kind of evidence, writes the caption
 * and hands the content to show_text, show_page or show_xml; text and coded elements share the
 * browser. Each of these also sets the count that boxes() reports and brings its own page to the
 * front. Page pictures are scrolled to their first box later, from the event loop, once the layout
 * has settled.
 */
#include "gui/evidence_view.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "gui/theme.h"

namespace icd::gui {
namespace {

// Does not escape: text bound for the HTML of the browser goes through esc, while the plain text
// labels take this form.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Pages are shown about this wide, whatever resolution they were drawn at.
constexpr int SHOWN_WIDTH = 850;
const char* const MARK = "#FFE08A";

QString esc(const std::string& s) { return qs(s).toHtmlEscaped(); }

}  // namespace

EvidenceView::EvidenceView(QWidget* parent) : QWidget(parent) {
  setAccessibleName("Evidence");
  setAccessibleDescription("The selected finding as it stands in its file, the match highlighted.");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  caption_ = new QLabel(this);
  caption_->setTextFormat(Qt::PlainText);  // names and text from the records
  caption_->setWordWrap(true);
  caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  set_style(caption_, "hint");
  col->addWidget(caption_);
  stack_ = new QStackedWidget(this);
  col->addWidget(stack_, 1);

  message_ = new QLabel(this);
  message_->setTextFormat(Qt::PlainText);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  set_style(message_, "hint");
  stack_->addWidget(message_);

  text_ = new QTextBrowser(this);
  text_->setFont(fonts().at("mono"));
  text_->setOpenLinks(false);
  text_->setAccessibleName("Evidence text");
  stack_->addWidget(text_);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setAccessibleName("Evidence page");
  page_ = new QLabel(scroll_);
  page_->setAccessibleName("Page picture");
  scroll_->setWidget(page_);
  stack_->addWidget(scroll_);
  show_message("Select a finding to see it in its file.");
}

void EvidenceView::show_message(const QString& text) {
  // The caption belongs to the evidence shown before, so it is cleared along with the box count.
  caption_->clear();
  message_->setText(text);
  boxes_ = 0;
  stack_->setCurrentWidget(message_);
}

void EvidenceView::show_evidence(const evidence::Evidence& e, const QString& where) {
  switch (e.kind) {
    case evidence::Kind::kNone: show_message("Cannot show " + where + ": " + qs(e.problem)); return;
    case evidence::Kind::kText:
      caption_->setText(where + (e.text.marks.empty() ? " - where on this line is not known" : QString()));
      show_text(e.text);
      return;
    case evidence::Kind::kPage: {
      // The caption is built up by what is known: "visit.pdf, page 3" becomes "visit.pdf, page 3,
      // read again by OCR" for a page that was recognised, with the misread form and the lack of
      // boxes added after it.
      QString c = where + (e.page.ocr ? ", read again by OCR" : "");
      if (!e.page.read_as.empty())
        c += QString(" - printed here; OCR read it as \"%1\" and it was taken for the code").arg(qs(e.page.read_as));
      if (e.page.boxes.empty()) c += " - where on the page is not known; check the page by eye";
      caption_->setText(c);
      show_page(e.page);
      return;
    }
    case evidence::Kind::kXml:
      caption_->setText(where);
      show_xml(e.xml);
      return;
  }
}

void EvidenceView::show_text(const evidence::TextEvidence& t) {
  QString html = "<pre style=\"margin:0\">";
  for (std::size_t i = 0; i < t.lines.size(); ++i) {
    const std::string& line = t.lines[i];
    // t.at is an index into the lines given, not a line number of the file; the number shown is
    // t.first plus the index, so with t.first 41 the third line is numbered 43.
    const bool here = static_cast<int>(i) == t.at;
    html += QString("%1 %2 ").arg(t.first + static_cast<int>(i), 6).arg(here ? ">" : " ");
    std::vector<evidence::Span> marks;
    if (here) marks = t.marks;
    for (const evidence::LineMark& m : t.more)
      if (m.line == i) marks.push_back(m.span);
    if (marks.empty()) {
      html += esc(line) + "\n";
      continue;
    }
    // The spans are byte offsets into the UTF-8 line and must come in ascending order without
    // overlap, since each piece of plain text is cut from the end of the span before. In "Dx E11.9
    // noted" a span from 3 to 8 gives "Dx ", the highlighted "E11.9" and then " noted". Each piece
    // is escaped after cutting, because escaping first would shift the offsets.
    std::size_t pos = 0;
    html += here ? "<a name=\"here\"></a><b>" : "<b>";
    for (const evidence::Span& s : marks) {
      html += esc(line.substr(pos, s.begin - pos));
      html +=
          QString("<span style=\"background:%1\">").arg(MARK) + esc(line.substr(s.begin, s.end - s.begin)) + "</span>";
      pos = s.end;
    }
    html += esc(line.substr(pos)) + "</b>\n";
  }
  html += "</pre>";
  text_->setHtml(html);
  // With more lines than fit, the finding's line is brought into view.
  text_->scrollToAnchor("here");
  // Counts the finding's own marks; the further marks in t.more are highlighted but not counted.
  boxes_ = static_cast<int>(t.marks.size());
  stack_->setCurrentWidget(text_);
}

void EvidenceView::show_page(const evidence::PageEvidence& p) {
  const readers::GrayImage& g = p.picture;
  // This image only borrows the pixels of the evidence. The conversion below makes a copy of its
  // own, which can take coloured paint and does not depend on the evidence staying alive.
  QImage gray(g.pixels.data(), g.width, g.height, g.stride, QImage::Format_Grayscale8);
  QImage img = gray.convertToFormat(QImage::Format_RGB32);
  // Wide pages are shrunk and narrow ones are never enlarged: a width of 1700 gives 850 / 1700 =
  // 0.5, a width of 600 gives 1.0.
  const double scale = g.width > SHOWN_WIDTH ? double(SHOWN_WIDTH) / g.width : 1.0;
  if (scale < 1.0) img = img.scaledToWidth(SHOWN_WIDTH, Qt::SmoothTransformation);
  QPainter paint(&img);
  paint.setRenderHint(QPainter::Antialiasing);
  QRectF first;
  for (const evidence::Box& b : p.boxes) {
    // Boxes are in pixels of the original picture, so they are scaled first and then widened by 3
    // pixels on each side. At scale 0.5 a box from x 200 to 300 is drawn from 97 with a width of
    // 56.
    const QRectF r(b.x0 * scale - 3, b.y0 * scale - 3, (b.x1 - b.x0) * scale + 6, (b.y1 - b.y0) * scale + 6);
    QColor fill(MARK);
    fill.setAlpha(110);
    paint.fillRect(r, fill);
    paint.setPen(QPen(QColor(DANGER), 2));
    paint.drawRect(r);
    if (first.isNull()) first = r;
  }
  paint.end();
  page_->setPixmap(QPixmap::fromImage(img));
  // The scroll area does not resize its widget by itself here, so the label has to be given the
  // picture's size for the scroll range to fit.
  page_->resize(img.size());
  boxes_ = static_cast<int>(p.boxes.size());
  stack_->setCurrentWidget(scroll_);
  // Scrolled to the first box once the page has its size on screen, and
  // again whenever the pane's size changes.
  first_box_ = first.isNull() ? std::optional<QPointF>() : first.center();
  QTimer::singleShot(0, this, &EvidenceView::show_first_box);
}

void EvidenceView::show_first_box() {
  // By the time the timer fires, another kind of evidence may be in front, or the page may have no
  // box.
  if (!first_box_ || stack_->currentWidget() != scroll_) return;
  // Margins of half the viewport leave only one place where the point fits, the middle, except
  // near the edges of the page.
  scroll_->ensureVisible(int(first_box_->x()), int(first_box_->y()), scroll_->viewport()->width() / 2,
                         scroll_->viewport()->height() / 2);
}

void EvidenceView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  QTimer::singleShot(0, this, &EvidenceView::show_first_box);
}

void EvidenceView::show_xml(const evidence::XmlEvidence& x) {
  QString html = "<table cellspacing=\"4\">";
  // Values are escaped here but names are not, so a name must be a literal without markup. Name
  // and value go into one arg call, which leaves a "%2" inside a value alone.
  auto row = [&](const char* name, const std::string& value, bool marked = false) {
    html +=
        QString("<tr><td><b>%1</b></td><td>%2</td></tr>")
            .arg(name, marked ? QString("<span style=\"background:%1\">%2</span>").arg(MARK, esc(value)) : esc(value));
  };
  row("Display name", x.display_name.empty() ? "(none)" : x.display_name);
  row("Code system", x.code_system);
  row("Code", x.code, true);
  row("Date", x.date.empty() ? "(none)" : x.date);
  row("Element", x.path);
  row("Line", std::to_string(x.line));
  html += "</table>";
  text_->setHtml(html);
  boxes_ = 1;
  stack_->setCurrentWidget(text_);
}

QString EvidenceView::caption() const { return caption_->text(); }

QString EvidenceView::text() const {
  return stack_->currentWidget() == text_ ? text_->toPlainText() : message_->text();
}

// Taken from the label, so it is the picture after scaling, and it remains the last page drawn
// when another view is in front.
QImage EvidenceView::picture() const { return page_->pixmap().toImage(); }

}  // namespace icd::gui
