// The page viewer: a finding's PDF page drawn by the engine's evidence code,
// the finding boxed and the page's other findings boxed lightly; zoom in and
// out, fit width, previous and next page. Pages are drawn (scanned ones read
// by OCR again) on a worker, so the window never waits.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

#include "core/records.h"
#include "evidence/page_findings.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace icd::gui {

class PageViewer : public QDialog {
  Q_OBJECT

 public:
  // Shows page `row`'s page of file `file` of `run`, that row's finding boxed.
  PageViewer(std::shared_ptr<const core::RunRecord> run, std::size_t file, std::size_t row,
             std::function<void(const std::string&)> open, QWidget* parent = nullptr);
  ~PageViewer() override;

  void go_to(int page);
  void zoom_by(double factor);
  void fit_width();

  // For tests: the page shown, its picture as drawn, boxes on it.
  int page() const { return page_; }
  double zoom() const { return zoom_; }
  const QImage& drawn() const { return drawn_; }
  int strong_boxes() const { return strong_; }
  int light_boxes() const { return light_; }

 Q_SIGNALS:
  void page_shown();

 private:
  struct Drawn {
    int page = 0, pages = 0;
    evidence::PageFindings found;
    std::vector<std::size_t> rows;  // the file's rows on that page
  };
  void drawn_ready();
  void redraw();

  std::shared_ptr<const core::RunRecord> run_;
  std::size_t file_ = 0, row_ = 0;
  int page_ = 1, pages_ = 0;
  double zoom_ = 1.0;
  bool fit_ = true;
  QImage page_image_, drawn_;
  int strong_ = 0, light_ = 0;
  QLabel* caption_ = nullptr;
  QLabel* picture_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPushButton *prev_ = nullptr, *next_ = nullptr;
  QFutureWatcher<Drawn> watcher_;
  int wanted_ = 0;  // the page asked for last; older answers are dropped
};

}  // namespace icd::gui
