// The windows, offscreen: consent gate, main window states, a real run
// through the worker, the settings file and the read-only log.
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <locale.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "app/acceptance.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "gui/consent.h"
#include "gui/evidence_view.h"
#include "gui/findings_view.h"
#include "gui/launch.h"
#include "gui/main_window.h"
#include "gui/page_viewer.h"
#include "gui/record_viewer.h"
#include "gui/theme.h"
#include "gui/window_files.h"
#include "gui/window_parts.h"
#include "support/example_codes.h"
#include "support/pdf_builder.h"
#include "support/read.h"

namespace fs = std::filesystem;
using namespace icd;
using namespace icd::gui;
using icd::app::accepted_version;
using icd::core::beside_report;
using icd::core::install_dir;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void write(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Runs `fn` on the modal window that is about to open, once its wait has
// begun. Looked for again until it shows: on a busy machine the window can
// take longer than any fixed wait, and a missed window would wait forever.
// A window `fn` leaves open (a check in it failed) is closed, so that the
// test ends with that failure instead of waiting for the time limit.
void on_modal(std::function<void(QDialog*)> fn, int tries = 200) {
  QTimer::singleShot(tries == 200 ? 150 : 50, [fn, tries] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dd = qobject_cast<QDialog*>(w); dd && dd->isVisible()) d = dd;
    }
    if (!d && tries > 0) return on_modal(fn, tries - 1);
    QVERIFY(d);
    const QPointer<QDialog> shown(d);
    const auto close = qScopeGuard([shown] {
      if (shown && shown->isVisible()) shown->reject();
    });
    fn(d);
  });
}

// The members of a zip package, by name.
std::map<std::string, std::string> zip_members(const fs::path& p) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(p.string().c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)) {
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
    }
    out[st.name] = data;
  }
  zip_discard(z);
  return out;
}

// Clinical XML whose section titles, in capitals, hold an I: a family
// history (not the veteran's) and the discharge diagnosis (the veteran's).
const char* const TITLED_CDA =
    "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><effectiveTime value=\"20240315\"/><component><structuredBody>"
    "<component><section><title>FAMILY HISTORY</title><entry><observation>"
    "<code code=\"55607006\" codeSystem=\"2.16.840.1.113883.6.96\"/>"
    "<value code=\"254837009\" codeSystem=\"2.16.840.1.113883.6.96\" displayName=\"Mother: breast cancer\"/>"
    "</observation></entry></section></component>"
    "<component><section><title>DISCHARGE DIAGNOSIS</title><entry><observation>"
    "<value code=\"38341003\" codeSystem=\"2.16.840.1.113883.6.96\" displayName=\"Hypertension\"/>"
    "</observation></entry></section></component>"
    "</structuredBody></component></ClinicalDocument>";

}  // namespace

class GuiTest : public QObject {
  Q_OBJECT

  fs::path dir_ = install_dir();
  fs::path record_ = dir_ / "icd_tool_accepted.txt";
  // A locale's child run (localeRun) works in a folder of its own.
  fs::path work_ = fs::temp_directory_path() /
                   (qEnvironmentVariableIsSet("ICD_LOCALE_OUT") ? "icd_gui_test_locale" : "icd_gui_test");

  // The example records copied to work_ / `name` (their path goes to
  // `recs`), read with the example code list until the guard returned goes.
  [[nodiscard]] auto with_example_records(const std::string& name, fs::path& recs) {
    recs = work_ / name;
    fs::copy(fs::path(ICD_SOURCE_DIR) / "examples" / "records", recs, fs::copy_options::recursive);
    std::string small_list = slurp(dir_ / "icd10_data.tsv");
    fs::copy_file(fs::path(ICD_SOURCE_DIR) / "examples" / "icd10_example.tsv", dir_ / "icd10_data.tsv",
                  fs::copy_options::overwrite_existing);
    return qScopeGuard([this, small_list = std::move(small_list)] { write(dir_ / "icd10_data.tsv", small_list); });
  }

  // Runs the window over `target`; false when the run has not finished within `ms`.
  [[nodiscard]] static bool run_over(MainWindow& win, const fs::path& target, int ms) {
    QSignalSpy finished(&win, &MainWindow::run_finished);
    win.target_field()->setText(QString::fromStdString(target.string()));
    win.start();
    return finished.wait(ms);
  }

 private Q_SLOTS:
  void initTestCase() {
    qunsetenv("LOCALAPPDATA");
    fs::remove_all(work_);
    fs::create_directories(work_);
    // The per-user folder, where acceptance is recorded too, is the test's own.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((work_ / "user").string()));
    write(dir_ / "icd10_data.tsv",
          "E119\tType 2 diabetes mellitus without complications\nI10\tEssential (primary) hypertension\n");
  }
  void init() {
    fs::remove(record_);
    fs::remove(work_ / "user" / "ICD_Tool" / "icd_tool_accepted.txt");
    fs::remove(dir_ / SETTINGS_NAME);
  }
  void cleanupTestCase() { fs::remove_all(work_); }

  void gateTickUntickAndAccept() {
    on_modal([](QDialog* d) {
      auto* tick = d->findChild<QCheckBox*>("consentTick");
      auto* accept = d->findChild<QPushButton*>("acceptButton");
      QVERIFY(tick && accept);
      QVERIFY(!accept->isEnabled());
      tick->setChecked(true);
      QVERIFY(accept->isEnabled());
      tick->setChecked(false);
      QVERIFY(!accept->isEnabled());
      accept->click();  // ignored while unticked
      QVERIFY(d->isVisible());
      tick->setChecked(true);
      accept->click();
    });
    const auto [allowed, note] = require_acceptance(nullptr, testing::kVersion);
    QVERIFY(allowed);
    QCOMPARE(QString::fromStdString(note.value_or("")),
             QString::fromStdString("Terms accepted - recorded in " + record_.string()));
    const std::string rec = slurp(record_);
    QCOMPARE(std::count(rec.begin(), rec.end(), '\n'), 44L);
    QVERIFY(rec.find("Version:   " + testing::kVersion + "\n") != std::string::npos);
    // Already accepted: nothing is shown.
    const auto again = require_acceptance(nullptr, testing::kVersion);
    QVERIFY(again.first);
    QVERIFY(!again.second);
  }

  void gateDeclineAndCloseWriteNothing() {
    on_modal([](QDialog* d) { d->findChild<QPushButton*>("declineButton")->click(); });
    QVERIFY(!require_acceptance(nullptr, testing::kVersion).first);
    QVERIFY(!fs::exists(record_));
    on_modal([](QDialog* d) { d->close(); });  // the title bar's close
    QVERIFY(!require_acceptance(nullptr, testing::kVersion).first);
    QVERIFY(!fs::exists(record_));
  }

  void olderVersionShowsGateAndIsRewritten() {
    write(record_, "ICD-10 Zadevuvuv Azuvavire - terms accepted\nVersion:   3.1\n");
    bool shown = false;
    on_modal([&](QDialog* d) {
      shown = true;
      QCOMPARE(d->windowTitle(), QString(TERMS_TITLE));
      d->findChild<QCheckBox*>("consentTick")->setChecked(true);
      d->findChild<QPushButton*>("acceptButton")->click();
    });
    QVERIFY(require_acceptance(nullptr, testing::kVersion).first);
    QVERIFY(shown);
    QCOMPARE(QString::fromStdString(accepted_version(record_.string()).value_or("")),
             QString::fromStdString(testing::kVersion));
  }

  void readOnlyViewChangesNothing() {
    write(record_, "Version:   3.1\n");
    on_modal([](QDialog* d) {
      QCOMPARE(d->windowTitle(), QString("Terms of use"));
      QVERIFY(!d->findChild<QCheckBox*>("consentTick"));
      d->findChild<QPushButton*>("closeButton")->click();
    });
    show_terms(nullptr, testing::kVersion);
    QCOMPARE(slurp(record_), std::string("Version:   3.1\n"));
  }

  void settingsRoundTrip() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    QCOMPARE(QString::fromStdString(load_last_target()), QString());
    save_last_target("/some/where");
    QCOMPARE(slurp(dir_ / SETTINGS_NAME), std::string("last_target=/some/where\n"));
    write(dir_ / SETTINGS_NAME, "\xEF\xBB\xBFother=1\nlast_target=  /a b  \nlast_target=/c\njobs=3\n");
    QCOMPARE(QString::fromStdString(load_last_target()), QString("/a b"));
    QCOMPARE(load_jobs(), 3);
    // Saving one setting keeps the others.
    save_last_target("/d");
    QCOMPARE(QString::fromStdString(load_last_target()), QString("/d"));
    QCOMPARE(load_jobs(), 3);
    QCOMPARE(QString::fromStdString(load_setting("other")), QString("1"));
    write(dir_ / SETTINGS_NAME, "jobs=many\n");
    QCOMPARE(load_jobs(), 0);
  }

  // The third option is kept in the settings file, and a run reads with it.
  void wideHeadingsOption() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path recs = work_ / "wide";
    write(recs / "note.txt", "IMPRESSION:\n1. Gout\n");
    {
      MainWindow win;
      win.show();
      win.build(std::nullopt);
      QVERIFY(!win.wide_box()->isChecked());
      QCOMPARE(win.wide_box()->text(), QString("Also read Assessment and Impression sections"));
      win.wide_box()->setChecked(true);
      QVERIFY(slurp(dir_ / SETTINGS_NAME).find("wide_headings=1\n") != std::string::npos);
      // Every coded entry of clinical XML: an Options menu entry, kept too.
      QVERIFY(!win.all_coded_action()->isChecked());
      win.all_coded_action()->setChecked(true);
      QVERIFY(slurp(dir_ / SETTINGS_NAME).find("all_coded=1\n") != std::string::npos);
    }
    {
      MainWindow win;
      win.show();
      win.build(std::nullopt);
      QVERIFY(win.all_coded_action()->isChecked());
      win.all_coded_action()->setChecked(false);
    }
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    QVERIFY(win.wide_box()->isChecked());
    QVERIFY(run_over(win, recs, 20000));
    QVERIFY(win.log()->toPlainText().contains("Named diagnoses also read under Assessment and Impression headings"));
    QCOMPARE(win.findings()->shown(), 1);
  }

  // all_coded=1 in the settings file lists every coded entry of clinical XML.
  void allCodedSetting() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path recs = work_ / "coded";
    write(recs / "ccd.xml",
          "<ClinicalDocument><component><section><code code=\"8716-3\" codeSystem=\"2.16.840.1.113883.6.1\"/>"
          "<entry><organizer><code code=\"46680005\" codeSystem=\"2.16.840.1.113883.6.96\" displayName=\"Vital "
          "signs\"/></organizer></entry></section></component></ClinicalDocument>");
    for (const char* setting : {"0", "1"}) {
      write(dir_ / SETTINGS_NAME, std::string("all_coded=") + setting + "\n");
      MainWindow win;
      win.show();
      win.build(std::nullopt);
      QVERIFY(run_over(win, recs, 20000));
      QCOMPARE(win.findings()->shown(), std::string(setting) == "1" ? 1 : 0);
    }
  }

  // The same records give the same bytes in every output under a Turkish
  // (where tolower('I') is not 'i'), a German (decimal comma) and the C
  // locale. A process has one locale, so each is a run of localeRun in a
  // child process, compared here.
  void outputsAlikeInEveryLocale() {
    if (qEnvironmentVariableIsSet("ICD_LOCALE_OUT")) QSKIP("inside a locale's child run");
    const std::vector<std::string> locales = {"C", "tr_TR.UTF-8", "de_DE.UTF-8"};
    for (const std::string& l : locales) {
      const locale_t have = newlocale(LC_ALL_MASK, l.c_str(), static_cast<locale_t>(nullptr));
      if (!have) QSKIP(qPrintable(QString::fromStdString("locale " + l + " not installed (scripts/setup makes it)")));
      freelocale(have);
    }
    std::map<std::string, std::string> first;
    for (const std::string& l : locales) {
      const fs::path out = work_ / ("locale_" + l);
      fs::create_directories(out);
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("LC_ALL", QString::fromStdString(l));
      env.insert("LANG", QString::fromStdString(l));
      env.insert("ICD_LOCALE_OUT", QString::fromStdString(out.string()));
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::MergedChannels);
      child.start(QCoreApplication::applicationFilePath(), {"localeRun"});
      QVERIFY(child.waitForFinished(240000));
      const QString said = QString::fromLocal8Bit(child.readAll());
      QVERIFY2(child.exitCode() == 0 && said.contains("PASS   : GuiTest::localeRun"), qPrintable(said));
      std::size_t files = 0;
      for (const auto& e : fs::directory_iterator(out)) {
        ++files;
        std::map<std::string, std::string> got;
        // "user_" or "c_": the same output in the user's locale and in the window's.
        const std::string file = e.path().filename().string(), name = file.substr(file.find('_') + 1);
        if (e.path().extension() == ".xlsx") {
          for (auto& [member, data] : zip_members(e.path()))
            if (member != "docProps/core.xml") got[name + ":" + member] = data;  // holds the time made
        } else {
          // The time of the run is the only line that may differ.
          static const std::regex WHEN(R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2})?Z?)");
          got[name] = std::regex_replace(slurp(e.path()), WHEN, "<when>");
        }
        for (const auto& [part, data] : got) {
          if (!first.count(part)) first[part] = data;
          QVERIFY2(data == first[part], qPrintable(QString::fromStdString(file + " differs under " + l)));
        }
      }
      QCOMPARE(files, std::size_t{10});  // five outputs, in the user's locale and in the window's
      fs::remove_all(out);
    }
    // The Turkish I read as I: the family history is not the veteran's, the
    // discharge diagnosis is.
    const std::string& report = first["report.txt"];
    const std::size_t titled = report.find("titled.xml\n");
    QVERIFY(titled != std::string::npos);
    const std::string block = report.substr(titled, report.find("\n\n/", titled) - titled);
    QVERIFY2(block.find("Hypertension  [SNOMED CT]") != std::string::npos, block.c_str());
    QVERIFY2(block.find("breast cancer") == std::string::npos, block.c_str());
  }

  // One locale's outputs (ICD_LOCALE_OUT names the folder): the example
  // records and titled clinical XML through the window, twice: in the
  // locale the environment gives (as Qt sets it: the engine's own rules
  // must hold there) and as the program runs the window (use_c_locale()).
  // The window still shows numbers in the user's language.
  void localeRun() {
    const QByteArray out_env = qgetenv("ICD_LOCALE_OUT");
    if (out_env.isEmpty()) QSKIP("run by outputsAlikeInEveryLocale, in a process of its own");
    const fs::path out = out_env.toStdString();
    write(record_, "Version:   " + testing::kVersion + "\n");
    fs::path recs;
    const auto restore = with_example_records("recs", recs);
    write(recs / "titled.xml", TITLED_CDA);
    const std::string user = qEnvironmentVariable("LC_ALL").toStdString();
    for (const std::string pass : {"user", "c"}) {
      if (pass == "user") {
        QVERIFY(std::setlocale(LC_ALL, "") != nullptr);
        QCOMPARE(QString(std::setlocale(LC_NUMERIC, nullptr)), QString::fromStdString(user));
      } else {
        use_c_locale();
        QCOMPARE(QString(std::setlocale(LC_NUMERIC, nullptr)), QString("C"));
      }
      MainWindow win;
      win.show();
      win.build(std::nullopt);
      win.set_open_documents(false);
      QVERIFY(run_over(win, recs, 120000));
      win.make_handoff();
      win.make_export();
      QVERIFY(win.findings()->save_csv_to((out / (pass + "_findings.csv")).string()));
      QVERIFY(win.findings()->save_xlsx_to((out / (pass + "_findings.xlsx")).string()));
      for (const char* name : {"icd10_report.txt", "icd10_report_claim_handoff.txt", "icd10_report_kestrovan.json"}) {
        // Paths name the records' folder, the same in every child.
        fs::rename(recs / name, out / (pass + "_" + (std::string(name) == "icd10_report.txt" ? "report.txt" : name)));
      }
    }
    if (user == "de_DE.UTF-8") QCOMPARE(QLocale::system().toString(1.5), QString("1,5"));
    use_c_locale();
  }

  void windowFiles() {
    // The report goes beside the records, else to the program folder.
    write(work_ / "r" / "a.txt", "x");
    QCOMPARE(QString::fromStdString(report_path((work_ / "r" / "a.txt").string())),
             QString::fromStdString((work_ / "r" / "icd10_report.txt").string()));
    QCOMPARE(QString::fromStdString(report_path((work_ / "r").string())),
             QString::fromStdString((work_ / "r" / "icd10_report.txt").string()));
    QCOMPARE(QString::fromStdString(report_path((work_ / "gone" / "a.txt").string())),
             QString::fromStdString((dir_ / "icd10_report.txt").string()));
    QCOMPARE(QString::fromStdString(beside_report("d/icd10_report.txt", "_kestrovan.json")),
             QString("d/icd10_report_kestrovan.json"));
    // Crash log entries stand apart by an empty line.
    fs::remove(dir_ / ERROR_LOG_NAME);
    QCOMPARE(QString::fromStdString(write_crash_log("boom\n").value_or("")),
             QString::fromStdString((dir_ / ERROR_LOG_NAME).string()));
    write_crash_log("again\n");
    const std::string log = slurp(dir_ / ERROR_LOG_NAME);
    QVERIFY(log.rfind("\n===== ", 0) == 0);
    QVERIFY(log.find(" version " + testing::kVersion + " =====\nboom\n\n===== ") != std::string::npos);
    fs::remove(dir_ / ERROR_LOG_NAME);
  }

  void mainWindowStatesAndRealRun() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path recs = work_ / "recs";
    write(recs / "a.txt", "Seen 01/02/2024: E11.9 and I10 hypertension\n");
    save_last_target(recs.string());

    MainWindow win;
    win.show();
    win.build(std::string("a note"));
    QCOMPARE(win.target_field()->text(), QString::fromStdString(recs.string()));
    QCOMPARE(win.status_label()->text(), QString("Choose a file or folder, then Extract."));
    QCOMPARE(style_of(win.status_label()), QString("status"));
    QVERIFY(win.log()->toPlainText().startsWith("a note\nReminder: this is not medical or legal advice"));
    QVERIFY(!win.footer()->isVisible());
    QVERIFY(!win.stop_button()->isEnabled());

    // An unusable target only says so.
    win.target_field()->setText("   ");
    win.start();
    QCOMPARE(win.status_label()->text(), QString("Pick a real file or folder first."));
    QCOMPARE(style_of(win.status_label()), QString("status-bad"));
    QVERIFY(!win.running());

    // A quoted path runs; while it runs, Extract, Clear and Return are off.
    win.target_field()->setText(QString::fromStdString("\"" + recs.string() + "\""));
    QSignalSpy finished(&win, &MainWindow::run_finished);
    win.start();
    QVERIFY(win.running());
    QVERIFY(!win.extract_button()->isEnabled());
    QVERIFY(!win.clear_button()->isEnabled());
    QVERIFY(win.stop_button()->isEnabled());
    QTest::keyClick(win.target_field(), Qt::Key_Return);  // ignored
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!win.running());
    QCOMPARE(win.status_label()->text(),
             QString("2 clinical record entry line(s) across 1 file(s).  2 ICD-10 code(s)."));
    QCOMPARE(style_of(win.status_label()), QString("status-good"));
    QVERIFY(win.footer()->isVisible());
    const QString log = win.log()->toPlainText();
    QVERIFY(log.contains("Reading a.txt ..."));
    QVERIFY(log.contains("---- REPORT ----"));
    QVERIFY(log.contains(QString::fromStdString("Saved to: " + (recs / "icd10_report.txt").string())));
    QCOMPARE(QString::fromStdString(load_last_target()), QString::fromStdString(recs.string()));

    win.copy_codes();
    QCOMPARE(QApplication::clipboard()->text(), QString("E11.9\nI10"));
    QVERIFY(win.status_label()->text().startsWith("2 ICD-10 code(s) copied - paste into https://"));

    // Return in the target field starts a run exactly as Extract does.
    QTest::keyClick(win.target_field(), Qt::Key_Return);
    QVERIFY(win.running());
    QVERIFY(finished.wait(20000));

    // The two documents, beside the report, as the command line writes them.
    win.set_open_documents(false);
    win.make_handoff();
    QVERIFY(win.status_label()->text().startsWith("Claim file handoff created"));
    const fs::path report = recs / "icd10_report.txt";
    const std::string handoff = slurp(recs / "icd10_report_claim_handoff.txt");
    QVERIFY(handoff.rfind("CLAIM FILE HANDOFF\n", 0) == 0);
    QVERIFY(handoff.find("Report:  " + report.string()) != std::string::npos);
    win.make_export();
    QVERIFY(win.status_label()->text().startsWith("Export written. Nothing was sent anywhere"));
    QVERIFY(slurp(recs / "icd10_report_kestrovan.json").rfind("{\n \"format\": \"kestrovan.extractor-handoff\",", 0) ==
            0);
    QVERIFY(win.log()->toPlainText().contains("Kestrovan export saved to:"));

    // Clear forgets the run: the guard answers.
    win.clear();
    QCOMPARE(win.target_field()->text(), QString());
    QVERIFY(!win.footer()->isVisible());
    win.make_handoff();
    QCOMPARE(win.status_label()->text(), QString("No completed extraction to organize - run an extraction first."));
    win.make_export();
    QCOMPARE(win.status_label()->text(), QString("No completed extraction to export - run an extraction first."));
    win.copy_codes();
    QCOMPARE(win.status_label()->text(), QString("No ICD-10 codes in this report to copy."));
  }

  void stopAndFailure() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path many = work_ / "many";
    for (int i = 0; i < 400; ++i) write(many / ("f" + std::to_string(1000 + i) + ".txt"), "E11.9\n");
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    QSignalSpy finished(&win, &MainWindow::run_finished);
    win.target_field()->setText(QString::fromStdString(many.string()));
    QApplication::setActiveWindow(&win);
    win.start();
    // Escape stops the run, wherever the focus is.
    win.log()->setFocus();
    QTest::keyClick(win.log(), Qt::Key_Escape);
    QVERIFY(!win.stop_button()->isEnabled());
    QCOMPARE(win.status_label()->text(), QString("Stopping after the current page..."));
    QVERIFY(finished.wait(20000));
    QVERIFY(win.log()->toPlainText().contains("STOPPED EARLY - partial results, NOT a complete scan of the target."));
    QVERIFY(win.footer()->isVisible());
    // A stopped run never reads as a success.
    QCOMPARE(style_of(win.status_label()), QString("status-warn"));
    QVERIFY(win.status_label()->text().startsWith("Stopped: "));
    QVERIFY(win.status_label()->text().contains(" not at all."));
    QVERIFY(win.log()->toPlainText().endsWith(
        QString::fromStdString("Stopped - partial report saved to: " + (many / "icd10_report.txt").string())));

    // A run that fails: the failed state, and the earlier report is forgotten.
    const fs::path empty = work_ / "empty";
    fs::create_directories(empty);
    win.target_field()->setText(QString::fromStdString(empty.string()));
    win.start();
    QVERIFY(finished.wait(20000));
    QVERIFY(win.status_label()->text().startsWith("No supported files"));
    QCOMPARE(style_of(win.status_label()), QString("status-bad"));
    QVERIFY(!win.footer()->isVisible());
    QVERIFY(!win.has_report());
    QVERIFY(win.log()->toPlainText().contains("ERROR: No supported files"));
  }

  void progressAndLogSpace() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path many = work_ / "progress";
    for (int i = 0; i < 300; ++i) write(many / ("f" + std::to_string(1000 + i) + ".txt"), "Seen 01/02/2024: E11.9\n");
    MainWindow win;
    win.resize(MainWindow::default_size(QRect(0, 0, 1366, 728)));  // a 1366 x 768 screen less its task bar
    win.show();
    win.build(std::nullopt);
    QSignalSpy finished(&win, &MainWindow::run_finished);
    int most = 0;
    QString seen;
    // Watch the bar while the run goes.
    QTimer watch;
    bool clipped = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      most = std::max(most, win.progress_bar()->value());
      QLabel* line = win.progress_label();
      if (seen.isEmpty() && line->text().startsWith("File ")) seen = line->text();
      // The progress line is never cut off, across or down.
      clipped |= line->fontMetrics().horizontalAdvance(line->text()) > line->width() ||
                 line->height() < line->fontMetrics().height();
    });
    watch.start(5);
    win.target_field()->setText(QString::fromStdString(many.string()));
    win.start();
    QVERIFY(finished.wait(30000));
    watch.stop();
    QVERIFY2(seen.contains(" of 300 (f1"), qPrintable(seen));
    QVERIFY(!clipped);
    QVERIFY(most > 0);
    QCOMPARE(win.progress_bar()->value(), win.progress_bar()->maximum());
    // After a run the summary and the line saying where the report went are
    // in view, and the log takes most of the window: as many lines of the
    // font it is drawn in as three fifths of the window's height hold, so
    // that a machine whose fonts are taller expects fewer lines, not more.
    QApplication::processEvents();
    QVERIFY(win.status_label()->isVisible());
    QScrollBar* bar = win.log()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const int spacing = win.log()->fontMetrics().lineSpacing();
    const int lines = win.log()->viewport()->height() / spacing;
    const int expected = win.height() * 3 / 5 / spacing;
    QVERIFY2(lines >= expected, qPrintable(QString("%1 lines of %2 px, %3 expected in a window %4 px high")
                                               .arg(lines)
                                               .arg(spacing)
                                               .arg(expected)
                                               .arg(win.height())));
  }

  // The window fits a 1280 x 720 screen at 200 % (640 x 360 to lay out, less
  // a panel): its least size has room for the run's buttons, and the rest
  // scrolls rather than being cut off.
  void fitsSmallScreens() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    QVERIFY2(win.minimumSize().width() <= 640 && win.minimumSize().height() <= 330,
             qPrintable(QString("%1 x %2").arg(win.minimumSize().width()).arg(win.minimumSize().height())));
    win.resize(640, 330);
    QApplication::processEvents();
    auto* scroll = win.findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Scrolled to them, the run's buttons show whole at once.
    scroll->ensureWidgetVisible(win.extract_button(), 0, 0);
    QApplication::processEvents();
    QCOMPARE(win.extract_button()->visibleRegion().boundingRect().size(), win.extract_button()->size());
    QVERIFY(!win.stop_button()->visibleRegion().isEmpty());
  }

  // After a run, on a laptop's screen at 150 %, a 1280 x 720 one at 100 %
  // (less a panel) and a 1920 x 1080 one at 200 % (each as the logical area
  // left to lay out): at the size the window opens at, nothing scrolls,
  // every button shows whole and the findings table shows eight rows.
  void fitsLaptopScreens() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    fs::path recs;
    const auto restore = with_example_records("fits", recs);
    MainWindow win;
    win.set_open_documents(false);
    win.show();
    win.build(std::nullopt);
    QVERIFY(run_over(win, recs, 60000));
    win.show_findings();
    QTableView* table = win.findings()->table();
    QVERIFY(table->model()->rowCount() >= 8);
    auto* scroll = win.findChild<QScrollArea*>();
    const struct {
      const char* screen;
      QRect available;
    } cases[] = {{"1366x768 at 150 %", {0, 0, 910, 512}},
                 {"1280x720 at 100 %", {0, 0, 1280, 720 - 32}},
                 {"1920x1080 at 200 %", {0, 0, 960, 540}}};
    for (const auto& c : cases) {
      win.resize(MainWindow::default_size(c.available));
      QApplication::processEvents();
      const QString size = QString("%1: %2 x %3").arg(c.screen).arg(win.width()).arg(win.height());
      QVERIFY2(scroll->verticalScrollBar()->maximum() == 0, qPrintable(size + " scrolls down"));
      QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0, qPrintable(size + " scrolls across"));
      const QRect seen(scroll->viewport()->mapTo(&win, QPoint(0, 0)), scroll->viewport()->size());
      for (QAbstractButton* b : win.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&win)) continue;
        const QRect at(b->mapTo(&win, QPoint(0, 0)), b->size());
        QVERIFY2(seen.contains(at) && b->visibleRegion().boundingRect().size() == b->size(),
                 qPrintable(size + ": " + b->text() + " is cut off"));
      }
      const int rows = table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
      QVERIFY2(rows >= 8, qPrintable(QString("%1: %2 rows").arg(size).arg(rows)));
      QVERIFY(win.dense());
    }
    QVERIFY(!win.title_band_shown());
    // At the smallest of them the keyboard still reaches every button: Tab
    // from the target walks through each one shown and enabled.
    win.resize(MainWindow::default_size(cases[0].available));
    QApplication::setActiveWindow(&win);
    win.target_field()->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 100 && QApplication::focusWidget(); ++i) {
      reached << QApplication::focusWidget();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QAbstractButton* b : win.findChildren<QAbstractButton*>())
      if (b->isVisibleTo(&win) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
        QVERIFY2(reached.contains(b), qPrintable(b->text() + " is not reached by Tab"));
    // Made tall again, the window takes back its full layout, nothing left
    // at the short one's sizes.
    win.resize(1100, DENSE_BELOW_LINES * QFontMetrics(fonts().at("body")).height() + 40);
    QApplication::processEvents();
    QVERIFY(!win.dense() && win.title_band_shown());
    QTRY_COMPARE(win.target_field()->height(), win.target_field()->sizeHint().height());
  }

  void aboutDialog() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    win.show_about();
    auto* dialog = win.findChild<QDialog*>("aboutDialog");
    QVERIFY(dialog && dialog->isVisible());
    const QString text = dialog->findChild<QLabel*>("aboutText")->text();
    for (const QString& says :
         {QString::fromStdString("version " + testing::kVersion), QString("GNU Affero General Public License"),
          QString("either version 3 of the License"), QString("2 codes"), QString("icd10_data.tsv")})
      QVERIFY2(text.contains(says), qPrintable(says));
    dialog->reject();
  }

  void keyboardAndAssistiveTechnology() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    QApplication::setActiveWindow(&win);
    win.footer()->show();
    // Every control a keyboard reaches, and what shows the run, has a name.
    QList<QWidget*> named{win.progress_bar(), win.status_label(), win.log()};
    for (QWidget* w : win.findChildren<QWidget*>())
      if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) named << w;
    for (QWidget* w : named) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), w->metaObject()->className());
    }
    QVERIFY(!win.target_field()->accessibleDescription().isEmpty());
    QVERIFY(!win.unique_box()->accessibleDescription().isEmpty());
    // Focus shows: a focused control looks different from an unfocused one.
    for (QWidget* w : std::initializer_list<QWidget*>{win.extract_button(), win.clear_button(), win.unique_box(),
                                                      win.footer_button(1)}) {
      win.target_field()->setFocus();
      QApplication::processEvents();
      const QImage before = w->grab().toImage();
      w->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      QVERIFY2(w->hasFocus(), w->metaObject()->className());
      QVERIFY2(w->grab().toImage() != before, qPrintable(style_of(w)));
    }
    // Menus with mnemonics and the usual shortcuts.
    QStringList menus, shortcuts;
    for (QAction* a : win.menuBar()->actions()) {
      menus << a->text();
      for (QAction* item : a->menu()->actions()) shortcuts << item->shortcut().toString();
    }
    QCOMPARE(menus, (QStringList{"&File", "&Options", "&Help"}));
    for (const char* key : {"Ctrl+O", "Ctrl+Shift+O", "Ctrl+Q"}) QVERIFY2(shortcuts.contains(key), key);
    // The status is read out as what it says, whatever it says now.
    win.set_status("Stopped: test", "warn");
    QCOMPARE(QAccessible::queryAccessibleInterface(win.status_label())->text(QAccessible::Name),
             QString("Stopped: test"));
  }

  void clearOcrCacheFromTheMenu() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path cache = work_ / "user" / "ICD_Tool" / "ocr_cache";
    for (char c : {'a', 'b'}) write(cache / std::string(64, c), "entry");
    write(cache / "kept.txt", "not an entry");
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    QAction* clear = nullptr;
    for (QAction* menu : win.menuBar()->actions())
      for (QAction* item : menu->menu()->actions())
        if (item->text() == "Clear &OCR cache") clear = item;
    QVERIFY(clear);
    clear->trigger();
    QVERIFY(win.log()->toPlainText().contains("OCR cache cleared: 2 page(s) removed."));
    QVERIFY(!fs::exists(cache / std::string(64, 'a')));
    QVERIFY(fs::exists(cache / "kept.txt"));
  }

  void gateFocusShows() {
    auto [gate, actions] = build_terms_window(nullptr, testing::kVersion, false);
    Q_UNUSED(actions);
    on_modal([](QDialog* d) {
      auto* tick = d->findChild<QCheckBox*>("consentTick");
      auto* decline = d->findChild<QPushButton*>("declineButton");
      QApplication::setActiveWindow(d);
      // Whatever is found, the gate closes.
      const auto closing = qScopeGuard([d] { d->reject(); });
      decline->setFocus();
      QApplication::processEvents();
      const QImage before = tick->grab().toImage();
      tick->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      QVERIFY(tick->grab().toImage() != before);
      const QImage decline_before = decline->grab().toImage();
      decline->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      QVERIFY(decline->grab().toImage() != decline_before);
    });
    delete gate;
    QVERIFY(!require_acceptance(nullptr, testing::kVersion).first);
  }

  void logIsReadOnlyButSelectable() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    MainWindow win;
    win.show();
    win.build(std::nullopt);
    QApplication::setActiveWindow(&win);
    QTextEdit* log = win.log();
    const QString before = log->toPlainText();
    log->setFocus();
    QTest::keyClicks(log, "abc");
    QTest::keyClick(log, Qt::Key_Delete);
    QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Return);
    QCOMPARE(log->toPlainText(), before);
    QVERIFY(!win.running());
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), before);
    QTest::keyClick(log, Qt::Key_Tab);
    QVERIFY(!log->hasFocus());
    QVERIFY(!win.footer_button(0)->isVisible());
    QVERIFY(win.extract_button()->isVisible());
  }

  // After a run on the example records: a row per finding, sorting and
  // filtering, a PDF row's page with its match boxed, the table as CSV.
  void findingsView() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    fs::path recs;
    const auto restore = with_example_records("examples", recs);
    MainWindow win;
    win.set_open_documents(false);
    win.resize(1100, 800);
    win.show();
    win.build(std::nullopt);
    FindingsView* view = win.findings();
    QCOMPARE(view->shown(), 0);
    QVERIFY(run_over(win, recs, 60000));

    // As many rows as the report's summary counts.
    const auto& record = *win.findings()->table()->model();
    const int rows = record.rowCount();
    QVERIFY(rows > 10);
    QVERIFY(win.log()->toPlainText().contains(QString("%1 clinical record entry line(s) across").arg(rows)));
    QCOMPARE(win.tabs()->tabText(1), QString("F&indings (%1)").arg(rows));
    QCOMPARE(view->count_label()->text(), QString("%1 of %1 findings").arg(rows));

    // Ctrl+F brings the filter; it matches code, description and file.
    QTest::keyClick(&win, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(win.tabs()->currentWidget(), static_cast<QWidget*>(view));
    QVERIFY(view->filter_field()->hasFocus());
    QTest::keyClicks(view->filter_field(), "sleep_study");
    QVERIFY(view->shown() > 0 && view->shown() < rows);
    for (int i = 0; i < view->shown(); ++i) QVERIFY(record.index(i, 4).data().toString().endsWith("sleep_study.html"));
    view->filter_field()->clear();
    QCOMPARE(view->shown(), rows);

    // Quick filter by system, and sorting by code.
    const int icd9 = view->system_box()->findText("ICD-9-CM");
    QVERIFY(icd9 > 0);
    view->system_box()->setCurrentIndex(icd9);
    QVERIFY(view->shown() > 0 && view->shown() < rows);
    for (int i = 0; i < view->shown(); ++i) QCOMPARE(record.index(i, 1).data().toString(), QString("ICD-9-CM"));
    view->system_box()->setCurrentIndex(0);
    view->table()->sortByColumn(0, Qt::DescendingOrder);
    QVERIFY(record.index(0, 0).data().toString() >= record.index(rows - 1, 0).data().toString());

    // The table as CSV, in the order shown; unsorted it is the command line's.
    view->table()->sortByColumn(-1, Qt::AscendingOrder);
    QVERIFY(view->save_csv_to((work_ / "f.csv").string()));
    const std::string csv = slurp(work_ / "f.csv");
    QVERIFY(csv.rfind("Code,System,Description,Date,Date as written,Document date,File,Where,OCR,Confidence,Review"
                      ",Potential VA DC,Exam form (reference only),PACT Act presumptive (reference only)\r\n",
                      0) == 0);
    QCOMPARE(static_cast<int>(std::count(csv.begin(), csv.end(), '\n')), rows + 1);

    // A PDF row: its page drawn with the code boxed.
    int pdf_row = -1;
    for (int i = 0; i < rows && pdf_row < 0; ++i)
      if (record.index(i, 4).data().toString().endsWith(".pdf") && !record.index(i, 0).data().toString().isEmpty())
        pdf_row = i;
    QVERIFY(pdf_row >= 0);
    QSignalSpy shown(view, &FindingsView::evidence_shown);
    view->table()->setFocus();
    view->table()->selectRow(pdf_row);
    QVERIFY(shown.wait(10000));
    QVERIFY2(view->evidence()->boxes() >= 1, qPrintable(view->evidence()->caption()));
    QVERIFY(view->evidence()->caption().startsWith("discharge_summary.pdf, page "));
    QVERIFY(!view->evidence()->picture().isNull());
    // The arrow key moves to the next row and the evidence follows.
    QTest::keyClick(view->table(), Qt::Key_Down);
    QVERIFY(shown.wait(10000));
    QCOMPARE(view->table()->currentIndex().row(), pdf_row + 1);

    // The page viewer: the finding boxed, the page's others lightly; zoom,
    // fit width, next and previous page.
    view->table()->selectRow(pdf_row);
    PageViewer* viewer = view->view_page();
    QVERIFY(viewer);
    QSignalSpy page_shown(viewer, &PageViewer::page_shown);
    QVERIFY(page_shown.wait(20000));
    const int first_page = viewer->page();
    QVERIFY(viewer->strong_boxes() >= 1);
    QVERIFY(viewer->light_boxes() >= 1);
    const int fitted = viewer->drawn().width();
    viewer->zoom_by(1.25);
    QVERIFY(viewer->drawn().width() > fitted);
    viewer->fit_width();
    QCOMPARE(viewer->drawn().width(), fitted);
    viewer->go_to(first_page + 1);
    QVERIFY(page_shown.wait(20000));
    QCOMPARE(viewer->page(), first_page + 1);
    viewer->go_to(first_page);
    QVERIFY(page_shown.wait(20000));
    QCOMPARE(viewer->page(), first_page);
    viewer->close();

    // The evidence packet of the rows shown, written on a worker.
    QSignalSpy saved(view, &FindingsView::packet_saved);
    view->save_packet_to((work_ / "packet.pdf").string());
    QVERIFY(saved.wait(60000));
    QVERIFY2(saved.last().at(0).toBool(), qPrintable(saved.last().at(1).toString()));
    QVERIFY(slurp(work_ / "packet.pdf").rfind("%PDF-", 0) == 0);
    // One that cannot be written says why.
    view->save_packet_to((work_ / "no" / "such" / "packet.pdf").string());
    QVERIFY(saved.wait(60000));
    QVERIFY(!saved.last().at(0).toBool());
    QVERIFY(saved.last().at(1).toString().startsWith("Could not save the evidence packet: "));

    // Copy puts the selected row on the clipboard as text.
    view->copy_selected();
    QVERIFY(QApplication::clipboard()->text().contains('\t'));

    // Tab leaves the table for the next control rather than its next cell.
    QApplication::setActiveWindow(&win);
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Tab);
    QVERIFY(!view->table()->hasFocus());

    // A filter that hides the selected row leaves no selection and no
    // evidence of it; clearing the filter does not bring stale evidence back.
    const QString caption = view->evidence()->caption();
    view->filter_field()->setText("no such finding at all");
    QCOMPARE(view->shown(), 0);
    QVERIFY(!view->table()->selectionModel()->hasSelection());
    QVERIFY(view->evidence()->caption() != caption);
    view->filter_field()->clear();
    QCOMPARE(view->shown(), rows);
    QVERIFY(!view->table()->selectionModel()->hasSelection());
    QVERIFY(view->evidence()->caption() != caption);
    // A filter that keeps the selected row keeps it and its evidence.
    view->table()->selectRow(pdf_row);
    QVERIFY(shown.wait(10000));
    view->filter_field()->setText("discharge_summary");
    QVERIFY(view->table()->selectionModel()->hasSelection());
    QVERIFY(view->evidence()->caption().startsWith("discharge_summary.pdf, page "));
    view->filter_field()->clear();

    // At this size every column shows, and the evidence has at least half.
    QVERIFY(!view->table()->horizontalScrollBar()->isVisible());
    const QList<int> sizes = view->splitter()->sizes();
    QVERIFY2(sizes[1] >= sizes[0], qPrintable(QString("%1 / %2").arg(sizes[0]).arg(sizes[1])));
    // Where the user puts the line between them is kept for the next window.
    view->splitter()->setSizes({sizes[0] + sizes[1] - 120, 120});
    Q_EMIT view->splitter()->splitterMoved(sizes[0] + sizes[1] - 120, 1);
    QVERIFY(!load_setting("findings_split").empty());
    {
      FindingsView again;
      again.resize(view->size());
      again.show();
      QApplication::processEvents();
      QVERIFY(again.splitter()->sizes()[1] < again.splitter()->sizes()[0]);
    }
    fs::remove(dir_ / SETTINGS_NAME);

    // Save as spreadsheet writes the rows shown as a workbook.
    QVERIFY(view->save_xlsx_to((work_ / "f.xlsx").string()));
    QVERIFY(fs::file_size(work_ / "f.xlsx") > 1000);
    QVERIFY(!view->save_xlsx_to((work_ / "missing" / "f.xlsx").string()));

    // Clear empties the view.
    win.clear();
    QCOMPARE(view->shown(), 0);
    QCOMPARE(win.tabs()->tabText(1), QString("F&indings"));
  }

  // Holding the arrow key over OCR rows: every request is slow (the page is
  // read by OCR again), yet each key is handled at once and only the row the
  // selection settles on is answered.
  // Record text that looks like markup is shown as the text it is.
  void markupInRecordsIsText() {
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path recs = work_ / "markup";
    write(recs / "note.txt", "DIAGNOSIS:\n1. <b>Gout</b> <img src=x>\n");
    MainWindow win;
    win.set_open_documents(false);
    win.show();
    win.build(std::nullopt);
    QVERIFY(run_over(win, recs, 20000));
    const QAbstractItemModel& model = *win.findings()->table()->model();
    QCOMPARE(model.rowCount(), 1);
    const QString tip = model.index(0, 2).data(Qt::ToolTipRole).toString();
    QTextDocument shown;
    shown.setHtml(tip);
    QVERIFY2(shown.toPlainText().contains("<b>Gout</b> <img src=x>"), qPrintable(tip));
  }

  void arrowKeysOverOcrRowsNeverWait() {
    const fs::path pdf = work_ / "scans.pdf";
    std::vector<testing::PdfPage> pages(20);
    auto run = std::make_shared<core::RunRecord>();
    core::FileEntry file;
    file.path = pdf.string();
    file.grain = core::Grain::kPage;
    for (int i = 0; i < 20; ++i) {
      pages[i].lines = {"Assessment", "Diagnosis: E11.9 Type 2 diabetes mellitus, visit " + std::to_string(i + 1)};
      pages[i].font_size = 14;
      core::Row r;
      r.loc = {core::LocKind::kPage, i + 1};
      r.code = "E11.9";
      r.desc = "Type 2 diabetes mellitus without complications";
      r.ocr = true;
      r.sys = core::System::kIcd10;
      // Read again by OCR, the page's text is its own text layer, then the
      // same two lines as OCR reads them: the code stands in the second.
      const std::size_t layer = pages[i].lines[0].size() + 1 + pages[i].lines[1].size();
      const std::size_t at = layer + 1 + pages[i].lines[0].size() + 1 + std::string("Diagnosis: ").size();
      r.span = core::Span{at, at + 5, 0};
      file.rows.push_back(r);
    }
    testing::write_pdf(pdf.string(), pages);
    run->files.push_back(std::move(file));

    FindingsView view;
    view.resize(900, 700);
    view.show();
    view.set_run(run, {});
    QSignalSpy shown(&view, &FindingsView::evidence_shown);
    view.table()->setFocus();
    view.table()->selectRow(0);
    qint64 worst = 0;
    for (int i = 1; i < 20; ++i) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(view.table(), Qt::Key_Down);
      QCoreApplication::processEvents();
      worst = std::max(worst, t.elapsed());
      QTest::qWait(30);  // a held key repeats about this often
    }
    QVERIFY2(worst < 100, qPrintable(QString("a key took %1 ms").arg(worst)));
    QCOMPARE(view.table()->currentIndex().row(), 19);
    // The last row's page is what ends up shown, its code boxed; the answers
    // for the rows passed over were dropped.
    QTRY_VERIFY_WITH_TIMEOUT(view.evidence()->caption().startsWith("scans.pdf, page 20"), 60000);
    QVERIFY2(view.evidence()->boxes() >= 1, qPrintable(view.evidence()->text()));
  }

  // A finding of a text file opens in the record viewer, its line marked
  // among forty of its file's lines on each side.
  void recordViewerShowsTheLinesAroundAFinding() {
    const fs::path record = work_ / "viewer" / "long.txt";
    std::string text;
    for (int i = 1; i < 100; ++i) text += "Line " + std::to_string(i) + " of the visit note.\n";
    text += "Assessment: E11.9 diabetes\n";
    for (int i = 101; i <= 200; ++i) text += "Line " + std::to_string(i) + " of the visit note.\n";
    write(record, text);
    auto run = std::make_shared<core::RunRecord>();
    run->files.push_back(testing::read_with(record.string(), testing::example_codes()));
    FindingsView view;
    view.resize(900, 700);
    view.show();
    view.set_run(run, {});
    view.table()->selectRow(0);
    auto* viewer = qobject_cast<RecordViewer*>(view.view_place());
    QVERIFY(viewer);
    QSignalSpy shown(viewer, &RecordViewer::shown);
    QVERIFY(shown.wait(10000));
    const QString lines = viewer->evidence()->text();
    QVERIFY2(lines.contains("100 > Assessment: E11.9 diabetes"), qPrintable(lines));
    QVERIFY(lines.contains("Line 60 of the visit note.") && lines.contains("Line 140 of the visit note."));
    QVERIFY(!lines.contains("Line 59 of") && !lines.contains("Line 141 of"));
    QCOMPARE(viewer->evidence()->boxes(), 1);
    viewer->close();
  }

  // Review marks from the keyboard and the mouse, shown as a column and a
  // filter, kept across a re-run; a file that changed loses only its own.
  void reviewMarks() {
    const fs::path user = work_ / "user_marks";
    qputenv("LOCALAPPDATA", QByteArray::fromStdString(user.string()));
    auto unset = qScopeGuard([] { qunsetenv("LOCALAPPDATA"); });
    const fs::path a = work_ / "marks" / "a.txt", b = work_ / "marks" / "b.txt";
    write(a, "Seen 01/02/2024: E11.9 diabetes\nI10 hypertension\n");
    write(b, "Diagnoses:\nChronic low back pain\n");
    auto run_now = [&] {
      auto run = std::make_shared<core::RunRecord>();
      for (const fs::path& p : {a, b}) run->files.push_back(testing::read_with(p.string(), testing::example_codes()));
      return std::shared_ptr<const core::RunRecord>(run);
    };
    auto reviews = [](FindingsView& v) {
      QStringList out;
      const auto* m = v.table()->model();
      for (int i = 0; i < m->rowCount(); ++i) out << m->index(i, 9).data().toString();
      return out;
    };
    auto select = [](FindingsView& v, int row) {
      v.table()->selectionModel()->setCurrentIndex(v.table()->model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    auto shown_view = [&](FindingsView& v) {
      QSignalSpy ready(&v, &FindingsView::marks_shown);
      v.set_run(run_now(), {});
      QVERIFY(v.marks_ready() || ready.wait(10000));
    };
    {
      FindingsView view;
      view.show();
      shown_view(view);
      QCOMPARE(reviews(view), (QStringList{"", "", ""}));
      view.table()->setFocus();
      select(view, 0);
      QTest::keyClick(view.table(), Qt::Key_1, Qt::ControlModifier);  // keyboard
      select(view, 1);
      QAction* not_dx = nullptr;  // the context menu's command
      for (QAction* action : view.table()->actions())
        if (action->text().remove('&') == "Not a diagnosis") not_dx = action;
      QVERIFY(not_dx);
      not_dx->trigger();
      QVERIFY(view.set_note("family history only"));
      select(view, 2);
      QTest::keyClick(view.table(), Qt::Key_1, Qt::ControlModifier);
      QCOMPARE(reviews(view), (QStringList{"checked", "not a diagnosis: family history only", "checked"}));
      // A note too long is refused with a message, and the mark stays.
      QSignalSpy said(&view, &FindingsView::status);
      select(view, 1);
      QVERIFY(!view.set_note(QString(201, 'x')));
      QVERIFY(said.last().at(0).toString().contains("at most 200 characters"));
      QCOMPARE(reviews(view)[1], QString("not a diagnosis: family history only"));
      // The filter, and the CSV's review column (the cross-reference's three follow).
      view.review_box()->setCurrentIndex(2);
      QCOMPARE(view.shown(), 2);
      view.review_box()->setCurrentIndex(0);
      QVERIFY(view.save_csv_to((work_ / "marks.csv").string()));
      QVERIFY(slurp(work_ / "marks.csv").find(",not a diagnosis: family history only,,,\r\n") != std::string::npos);
    }
    const fs::path store = user / "ICD_Tool" / "review_marks.json";
    QCOMPARE(fs::status(store).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    {
      FindingsView rerun;
      shown_view(rerun);
      QCOMPARE(reviews(rerun), (QStringList{"checked", "not a diagnosis: family history only", "checked"}));
    }
    write(a, "Seen 01/02/2024: E11.9 diabetes\nI10 hypertension\nPlan: diet\n");
    FindingsView changed;
    shown_view(changed);
    QCOMPARE(reviews(changed), (QStringList{"", "", "checked"}));
    // Help > Clear review marks, answered yes.
    on_modal([](QDialog* d) {
      for (auto* button : d->findChildren<QPushButton*>())
        if (button->text().remove('&') == "Yes") button->click();
    });
    confirm_clear_marks(&changed, &changed);
    QCOMPARE(reviews(changed), (QStringList{"", "", ""}));
  }

  void screenshots() {
    // Pictures for the README, made on request (ICD_SCREENSHOTS=folder).
    const QByteArray out = qgetenv("ICD_SCREENSHOTS");
    if (out.isEmpty()) QSKIP("ICD_SCREENSHOTS not set");
    auto [gate, actions] = build_terms_window(nullptr, testing::kVersion, false);
    Q_UNUSED(actions);
    on_modal([&](QDialog* d) {
      d->grab().save(QString(out) + "/consent_gate.png");
      d->reject();
    });
    delete gate;
    ask_acceptance(nullptr, testing::kVersion);
    write(record_, "Version:   " + testing::kVersion + "\n");
    const fs::path recs = work_ / "shot";
    write(recs / "visit.txt", "Seen 01/02/2024: E11.9 diabetes, I10 hypertension\n");
    MainWindow win;
    win.resize(MainWindow::default_size(QRect(0, 0, 1366, 728)));
    win.show();
    win.build(std::nullopt);
    QVERIFY(run_over(win, recs, 20000));
    QTest::qWait(50);
    win.grab().save(QString(out) + "/main_window.png");

    // The Findings view on the example records, a PDF finding selected.
    fs::path examples;
    const auto restore = with_example_records("shot_examples", examples);
    win.resize(1200, 900);
    QVERIFY(run_over(win, examples, 60000));
    win.show_findings();
    FindingsView* view = win.findings();
    const QAbstractItemModel& model = *view->table()->model();
    QSignalSpy shown(view, &FindingsView::evidence_shown);
    for (int i = 0; i < model.rowCount(); ++i)
      if (model.index(i, 4).data().toString().endsWith(".pdf")) {
        view->table()->selectRow(i);
        break;
      }
    QVERIFY(shown.wait(10000));
    QTest::qWait(50);
    win.grab().save(QString(out) + "/findings_view.png");

    // The same at the size the window opens at on this screen and scale
    // (run under Xvfb with QT_SCALE_FACTOR), named by both:
    // findings_1366x768_150.png.
    const QScreen* screen = QGuiApplication::primaryScreen();
    win.resize(MainWindow::default_size(screen->availableGeometry()));
    QTest::qWait(200);
    const QSize physical(static_cast<int>(screen->size().width() * screen->devicePixelRatio()),
                         static_cast<int>(screen->size().height() * screen->devicePixelRatio()));
    win.grab().save(QString("%1/findings_%2x%3_%4.png")
                        .arg(QString(out))
                        .arg(physical.width())
                        .arg(physical.height())
                        .arg(qRound(screen->devicePixelRatio() * 100)));
    PageViewer* viewer = view->view_page();
    QSignalSpy page_shown(viewer, &PageViewer::page_shown);
    QVERIFY(page_shown.wait(20000));
    viewer->resize(800, 900);
    viewer->fit_width();
    QTest::qWait(50);
    viewer->grab().save(QString(out) + "/page_viewer.png");
  }
};

// As the program starts its window (launch()): the application object sets
// the locale from the environment, and the program puts the C locale back.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  icd::gui::use_c_locale();
  QTEST_SET_MAIN_SOURCE_PATH
  GuiTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "gui_test.moc"
