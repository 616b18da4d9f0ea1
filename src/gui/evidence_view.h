// The evidence pane of the Findings view: a finding's lines with the match
// marked, its page with the match boxed, or its coded element; or a message
// while the evidence is being made or when there is none.
#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

#include "evidence/evidence.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTextBrowser;

namespace icd::gui {

class EvidenceView : public QWidget {
  Q_OBJECT

 public:
  explicit EvidenceView(QWidget* parent = nullptr);

  // `where` names the finding's place ("visit.pdf, page 3").
  void show_evidence(const evidence::Evidence& e, const QString& where);
  void show_message(const QString& text);

  // For tests: what is shown.
  QString caption() const;
  QString text() const;    // the text or XML shown, as plain text
  QImage picture() const;  // the page as drawn, boxes included
  int boxes() const { return boxes_; }

 private:
  void show_text(const evidence::TextEvidence& t);
  void show_page(const evidence::PageEvidence& p);
  void show_xml(const evidence::XmlEvidence& x);
  // The page scrolled so that its first box is in the middle of the pane.
  void show_first_box();
  void resizeEvent(QResizeEvent* e) override;

  QLabel* caption_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* message_ = nullptr;
  QTextBrowser* text_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* page_ = nullptr;
  int boxes_ = 0;
  std::optional<QPointF> first_box_;  // the page's first box, in the picture's pixels
};

}  // namespace icd::gui
