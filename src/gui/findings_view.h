// The Findings view: every finding of the last run in a sortable, filterable
// table, and the selected one's evidence below it, made on demand on a worker
// thread. Open, Copy, Save as CSV and Save as spreadsheet act on the table.
#pragma once

#include <QFutureWatcher>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/review_marks.h"
#include "core/records.h"
#include "evidence/evidence.h"
#include "report/findings_table.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QVBoxLayout;

namespace icd::gui {

class EvidenceView;
class FindingsFilter;
class FindingsModel;

class FindingsView : public QWidget {
  Q_OBJECT

 public:
  explicit FindingsView(QWidget* parent = nullptr);
  ~FindingsView() override;

  // The run to show (null: none); `report` is where its report was written,
  // beside which the CSV is offered.
  void set_run(std::shared_ptr<const core::RunRecord> run, const std::string& report);
  // How the window opens a file in the desktop's viewer.
  void set_opener(std::function<void(const std::string&)> open) { open_ = std::move(open); }

  void focus_filter();
  // Tighter spacing for a short window.
  void set_dense(bool on);
  void open_selected();
  void copy_selected();
  void save_csv();

  // The selected PDF finding's page in the page viewer (findings_page.cpp);
  // null for a finding not on a PDF page.
  class PageViewer* view_page();
  // The selected finding where it stands: its page in the page viewer, or its
  // lines or coded entry in the record viewer; null when none is selected.
  class QDialog* view_place();

  // The evidence packet (findings_packet.cpp) of the selected findings when
  // more than one is selected, else of all shown, written on a worker;
  // packet_saved tells the outcome.
  void save_packet();
  void save_packet_to(const std::string& path);

  // Review marks (findings_review.cpp): on the selected rows, kept in the
  // per-user folder. `verdict` none removes the mark.
  void mark_selected(std::optional<app::Verdict> verdict);
  void note_selected();
  // Sets the note of the selected rows (keeping each one's verdict, or
  // marking them checked); false, with the status set, when it cannot.
  bool set_note(const QString& note);
  void clear_marks();
  // Where the marks are kept; empty when there is no per-user folder.
  void set_marks_file(const std::string& path);
  QComboBox* review_box() const { return review_; }
  // For tests: the marks file's fingerprints of the run's files are ready.
  bool marks_ready() const;
  // Writes the rows shown, in the order shown; false (with the status set)
  // when the file cannot be written.
  bool save_csv_to(const std::string& path);
  void save_xlsx();
  bool save_xlsx_to(const std::string& path);

  // For tests.
  QTableView* table() const { return table_; }
  QLineEdit* filter_field() const { return filter_; }
  QComboBox* system_box() const { return system_; }
  QComboBox* file_box() const { return file_; }
  QLabel* count_label() const { return count_; }
  EvidenceView* evidence() const { return evidence_; }
  QSplitter* splitter() const { return split_; }
  int shown() const;

 Q_SIGNALS:
  // A one-line outcome for the window's status ("Saved ...", "Copied ...").
  void status(const QString& text, const QString& kind);
  // The evidence of the current row is on screen.
  void evidence_shown();
  // The run's files are fingerprinted and their marks shown.
  void marks_shown();
  // The packet asked for is written (ok) or not, with the message shown.
  void packet_saved(bool ok, const QString& message);

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void current_changed();
  void start_pending();
  void evidence_ready();
  void update_count();
  // After a filter changed: the count, and a selection that is valid or none.
  void filtered();
  std::vector<report::Finding> shown_rows() const;
  void build_review_controls(QHBoxLayout* bar, QHBoxLayout* actions);
  void start_hashing();
  void build_packet_button(QHBoxLayout* actions);
  void build_page_button(QHBoxLayout* actions);
  void hashes_ready();
  bool save_marks();
  int source_row(int view_row) const;
  void size_rows(bool dense);
  void fit_description();

  FindingsModel* model_ = nullptr;
  FindingsFilter* filter_model_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QComboBox* system_ = nullptr;
  QComboBox* file_ = nullptr;
  QComboBox* review_ = nullptr;
  QLabel* count_ = nullptr;
  QTableView* table_ = nullptr;
  EvidenceView* evidence_ = nullptr;
  QPushButton* open_btn_ = nullptr;
  QPushButton* copy_btn_ = nullptr;
  QPushButton* csv_btn_ = nullptr;
  QPushButton* xlsx_btn_ = nullptr;
  QSplitter* split_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* actions_row_ = nullptr;
  std::string report_;
  std::function<void(const std::string&)> open_;
  // The evidence being made, and which request it answers: a newer selection
  // makes older answers stale. At most one request is being made and one
  // waits; a newer selection replaces the waiting one, so holding an arrow key
  // queues nothing and the window never waits for a worker.
  struct Request {
    int ask = 0;
    std::string path;
    core::Row row;
    QString where;
  };
  QFutureWatcher<evidence::Evidence> watcher_;
  evidence::OcrAccess ocr_;  // the OCR cache and engines kept for the view's life
  // The user's marks, and the fingerprints of the run's files worked out on
  // a worker (a large folder takes a moment to read through).
  std::unique_ptr<app::ReviewMarks> marks_;
  QFutureWatcher<std::vector<std::string>> hashes_;
  QFutureWatcher<std::string> packet_;  // the packet being written: its failure, or empty
  QPushButton* packet_btn_ = nullptr;
  QPushButton* page_btn_ = nullptr;
  std::string packet_path_;
  std::shared_ptr<const core::RunRecord> hashing_;  // the run being fingerprinted
  bool problem_told_ = false;
  bool busy_ = false;
  std::optional<Request> pending_;
  int asked_ = 0, answering_ = 0;
  QString answering_where_;
};

// Help > Clear review marks: asks first, then clears every mark the user made.
void confirm_clear_marks(QWidget* parent, FindingsView* view);

}  // namespace icd::gui
