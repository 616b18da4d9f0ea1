/*
 * Draws one PDF page at a time on a worker thread, boxes the findings on it and shows it at a
 * chosen zoom. go_to() notes the wanted page and starts a job unless one is running.
 * drawn_ready(), on the window thread, drops an outdated answer and asks again, or paints the
 * boxes into page_image_. redraw() scales that picture into drawn_ for the label, so zooming needs
 * no new job. page_ and pages_ change only when an accepted answer arrives.
 */
#include "gui/page_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>

#include "core/system.h"
#include "gui/theme.h"
#include "text/utf.h"

namespace icd::gui {
namespace {

// The QImage constructor only wraps the pixel buffer, so copy() is what lets the result outlive g.
QImage to_qimage(const readers::GrayImage& g) {
  if (g.pixels.empty()) return {};
  return QImage(g.pixels.data(), g.width, g.height, g.stride, QImage::Format_Grayscale8).copy();
}

}  // namespace

PageViewer::PageViewer(std::shared_ptr<const core::RunRecord> run, std::size_t file, std::size_t row,
                       std::function<void(const std::string&)> open, QWidget* parent)
    : QDialog(parent), run_(std::move(run)), file_(file), row_(row) {
  const core::FileEntry& entry = run_->files[file_];
  setWindowTitle(QString::fromStdString(text::printable(core::sys::file_name(entry.path))));
  resize(900, 1000);
  auto* col = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  prev_ = new QPushButton("&Previous page", this);
  next_ = new QPushButton("&Next page", this);
  auto* out = new QPushButton("Zoom &out", this);
  auto* in = new QPushButton("Zoom &in", this);
  auto* fit = new QPushButton("&Fit width", this);
  auto* usual = new QPushButton("Open in the &usual application", this);
  for (QPushButton* b : {prev_, next_, out, in, fit, usual}) {
    set_style(b, "secondary");
    bar->addWidget(b);
  }
  bar->addStretch(1);
  col->addLayout(bar);
  caption_ = new QLabel(this);
  caption_->setTextFormat(Qt::PlainText);
  caption_->setWordWrap(true);
  col->addWidget(caption_);
  scroll_ = new QScrollArea(this);
  picture_ = new QLabel(scroll_);
  picture_->setAccessibleName("Page picture");
  scroll_->setWidget(picture_);
  scroll_->setAlignment(Qt::AlignHCenter);
  col->addWidget(scroll_, 1);

  // Steps count from the page on display: two quick clicks on page 3 both ask for page 4.
  connect(prev_, &QPushButton::clicked, this, [this] { go_to(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { go_to(page_ + 1); });
  connect(out, &QPushButton::clicked, this, [this] { zoom_by(1 / 1.25); });
  connect(in, &QPushButton::clicked, this, [this] { zoom_by(1.25); });
  connect(fit, &QPushButton::clicked, this, &PageViewer::fit_width);
  const std::string path = entry.path;
  connect(usual, &QPushButton::clicked, this, [open, path] {
    if (open) open(path);
  });
  new QShortcut(QKeySequence::ZoomIn, this, [this] { zoom_by(1.25); });
  new QShortcut(QKeySequence::ZoomOut, this, [this] { zoom_by(1 / 1.25); });
  new QShortcut(QKeySequence(Qt::Key_PageDown), this, [this] { go_to(page_ + 1); });
  new QShortcut(QKeySequence(Qt::Key_PageUp), this, [this] { go_to(page_ - 1); });
  connect(&watcher_, &QFutureWatcher<Drawn>::finished, this, &PageViewer::drawn_ready);
  go_to(entry.rows[row_].loc.n);
}

// Waits for the job to end, since one begun by QtConcurrent::run cannot be cancelled.
PageViewer::~PageViewer() { watcher_.waitForFinished(); }

void PageViewer::go_to(int page) {
  // pages_ is 0 until the first answer, so the first request has no upper limit.
  if (page < 1 || (pages_ && page > pages_)) return;
  wanted_ = page;
  caption_->setText(QString("Drawing page %1...").arg(page));
  // With page 4 in work, requests for 5 and then 6 only change wanted_; the answer for 4 starts 6,
  // and 5 is never drawn.
  if (watcher_.isRunning()) return;  // its answer asks for the newest page
  const core::FileEntry& entry = run_->files[file_];
  std::vector<std::size_t> rows;
  std::vector<core::Row> on_page;
  for (std::size_t i = 0; i < entry.rows.size(); ++i)
    if (entry.rows[i].loc == core::Location{core::LocKind::kPage, page}) {
      // rows[k] is the index in the file of on_page[k]; drawn_ready() pairs it with boxes[k], so
      // the order must stay the same.
      rows.push_back(i);
      on_page.push_back(entry.rows[i]);
    }
  const std::string path = entry.path;
  watcher_.setFuture(QtConcurrent::run([path, page, rows, on_page] {
    Drawn d;
    d.page = page;
    d.pages = evidence::pdf_page_count(path);
    d.found = evidence::find_page_findings(path, page, on_page);
    d.rows = rows;
    return d;
  }));
}

void PageViewer::drawn_ready() {
  Drawn d = watcher_.result();
  if (d.page != wanted_) {  // the selection moved on meanwhile
    go_to(wanted_);
    return;
  }
  page_ = d.page;
  pages_ = d.pages;
  prev_->setEnabled(page_ > 1);
  next_->setEnabled(page_ < pages_);
  if (d.found.page.kind != evidence::Kind::kPage) {
    caption_->setText(
        QString("Page %1 could not be drawn: %2").arg(page_).arg(QString::fromStdString(d.found.page.problem)));
    // page_ has already moved, so Previous and Next count from the page that failed.
    page_image_ = {};
    redraw();
    Q_EMIT page_shown();
    return;
  }
  // The finding's own boxes strong, the page's other findings light.
  page_image_ = to_qimage(d.found.page.page.picture).convertToFormat(QImage::Format_RGB32);
  strong_ = light_ = 0;
  QPainter p(&page_image_);
  p.setRenderHint(QPainter::Antialiasing);
  // Pens and margins grow with the picture: at 1200 pixels wide px is 2, giving pens of 6 and 3
  // and a margin of 4.
  const double px = page_image_.width() / 600.0;
  for (std::size_t k = 0; k < d.rows.size(); ++k) {
    const bool own = d.rows[k] == row_;
    p.setPen(QPen(own ? QColor(DANGER) : QColor(WARN_DOT), std::max(1.0, (own ? 3.0 : 1.5) * px)));
    for (const evidence::Box& b : d.found.boxes[k]) {
      p.drawRect(QRectF(b.x0 - 2 * px, b.y0 - 2 * px, b.x1 - b.x0 + 4 * px, b.y1 - b.y0 + 4 * px));
      ++(own ? strong_ : light_);
    }
  }
  p.end();
  caption_->setText(
      QString("Page %1 of %2%3").arg(page_).arg(pages_).arg(d.found.page.page.ocr ? ", read by OCR" : ""));
  redraw();
  Q_EMIT page_shown();
}

void PageViewer::zoom_by(double factor) {
  fit_ = false;
  // redraw() stores the fitted zoom, so steps go on from it: a fitted 0.8 becomes 1.0.
  zoom_ = std::clamp(zoom_ * factor, 0.2, 5.0);
  redraw();
}

void PageViewer::fit_width() {
  fit_ = true;
  redraw();
}

void PageViewer::redraw() {
  if (page_image_.isNull()) {
    picture_->clear();
    drawn_ = {};
    return;
  }
  if (fit_) {
    const int room = scroll_->viewport()->width() - 4;
    // A viewport 884 wide and a page 1760 wide give 0.5; with no room the zoom is 1.
    zoom_ = room > 0 ? double(room) / page_image_.width() : 1.0;
  }
  // Scaled from page_image_ each time, so repeated zooming does not add blur.
  drawn_ = page_image_.scaledToWidth(std::max(1, int(page_image_.width() * zoom_)), Qt::SmoothTransformation);
  picture_->setPixmap(QPixmap::fromImage(drawn_));
  // The scroll area leaves its widget's size alone, so the label is resized here.
  picture_->resize(drawn_.size());
}

}  // namespace icd::gui
