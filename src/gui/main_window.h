// The main window: pick a target, run the extraction on a worker thread with
// live progress and Stop, show the report, and act on it.
#pragma once

#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "run/extraction.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace icd::gui {

class FindingsView;
class RunWorker;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow();
  ~MainWindow() override;  // a run still going is stopped and waited for

  // Builds the menu bar and body; called once the gate has been passed.
  void build(const std::optional<std::string>& gate_note);

  // The size the window opens at on a screen of this free area.
  static QSize default_size(const QRect& available);
  // The least size that shows the run's controls; the body scrolls below it.
  QSize minimum_for_body() const;

  void choose_file();
  void choose_folder();
  void start();
  void stop();
  void clear();
  void copy_codes();
  void make_handoff();
  void make_export();
  void show_about();

  // Status kinds: "idle", "busy", "good", "warn", "bad".
  void set_status(const QString& text, const std::string& kind = "idle");
  void log_line(const QString& text, const char* tag = nullptr);

  bool running() const { return running_; }
  // Whether the window is laid out for a short screen, and shows its title
  // band.
  bool dense() const { return dense_; }
  bool title_band_shown() const { return header_ && !header_->isHidden(); }
  // Whether a new handoff document is opened in its application (not in tests).
  void set_open_documents(bool on) { open_documents_ = on; }
  bool has_report() const { return result_.has_value(); }

  // For tests: the widgets by role.
  QLineEdit* target_field() const { return target_; }
  QCheckBox* unique_box() const { return unique_; }
  QCheckBox* skip_box() const { return skip_; }
  QCheckBox* wide_box() const { return wide_; }
  QAction* all_coded_action() const { return all_coded_; }
  QPushButton* extract_button() const { return extract_; }
  QPushButton* stop_button() const { return stop_btn_; }
  QPushButton* clear_button() const { return clear_; }
  QWidget* footer() const { return footer_; }
  QTextEdit* log() const { return log_; }
  QLabel* status_label() const { return status_; }
  QLabel* status_dot() const { return dot_; }
  QProgressBar* progress_bar() const { return progress_; }
  QLabel* progress_label() const { return progress_text_; }
  QPushButton* footer_button(int i) const { return footer_buttons_[i]; }
  QTabWidget* tabs() const { return tabs_; }
  FindingsView* findings() const { return findings_; }
  void show_findings();

 Q_SIGNALS:
  // Emitted on the window thread once a run's completion has been handled.
  void run_finished();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void set_running(bool on);
  void on_progress(const QString& line);
  void on_update();
  void done();
  void show_result(const run::RunResult& result);
  void open_path(const std::string& path);
  bool guard() const;
  std::optional<std::string> write_document(const char* no_run,
                                            const std::function<std::string(const core::RunRecord&)>& build,
                                            std::string_view suffix, const char* cannot_write, const char* saved);
  void build_menus();
  QWidget* build_body();
  QWidget* build_scan_card(QWidget* parent);
  QLayout* build_target(QWidget* card_frame);
  QLayout* build_options(QWidget* card_frame);
  QLayout* build_actions(QWidget* parent);
  QWidget* build_progress(QWidget* parent);
  QWidget* build_bottom(QWidget* parent);
  void show_footer(bool on);
  // The layout for a short window, or the full one (window_layout.cpp).
  void fit_layout_to_height();
  void set_dense(bool on);
  QWidget* build_log(QWidget* parent);
  QWidget* build_tabs(QWidget* parent);
  void set_findings(const run::RunResult* result);
  QWidget* build_footer(QWidget* parent);

  QLineEdit* target_ = nullptr;
  QCheckBox* unique_ = nullptr;
  QCheckBox* skip_ = nullptr;
  QCheckBox* wide_ = nullptr;
  QAction* all_coded_ = nullptr;
  QPushButton* extract_ = nullptr;
  QPushButton* stop_btn_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* dot_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progress_text_ = nullptr;
  QTextEdit* log_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  FindingsView* findings_ = nullptr;
  QWidget* footer_ = nullptr;
  QPushButton* footer_buttons_[5] = {};
  // What a short window lays out differently.
  QWidget* header_ = nullptr;
  QGridLayout* target_grid_ = nullptr;
  QLabel* target_title_ = nullptr;
  QBoxLayout* options_row_ = nullptr;
  QBoxLayout* body_rows_ = nullptr;
  QWidget* progress_row_ = nullptr;
  QWidget* bottom_ = nullptr;
  QWidget* footer_rule_ = nullptr;
  QBoxLayout* footer_row_ = nullptr;
  QList<QWidget*> dense_hidden_;
  bool dense_ = false;

  // The run state of the window: the worker of the run in hand, and the
  // latest completed run with the report path it was written to.
  std::unique_ptr<RunWorker> worker_;
  std::string out_;
  std::optional<run::RunResult> result_;
  bool running_ = false;
  bool open_documents_ = true;
};

}  // namespace icd::gui
