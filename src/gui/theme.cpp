/*
 * Turns a palette and tables of named styles into one application-wide style sheet, and builds the
 * frames, headers and text cards that go with it. init() sets Fusion and installs the text from
 * style_sheet(), whose rules pick widgets by their tstyle property; set_style() writes that
 * property and set_dense() the one that selects tighter padding. The font set and the installed
 * sheet are function-local statics, made on first use and shared afterwards. Fonts come from the
 * platform's font database, so a QApplication must exist before fonts() runs, whether directly,
 * through init() or through a builder that sets a font.
 */
#include "gui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QVBoxLayout>

namespace icd::gui {

// Has the same five keys as status_styles(), and a new status kind needs an entry in both. The
// warn dot uses WARN_DOT, a lighter amber than the WARN of the matching text.
const std::map<std::string, const char*>& status_colours() {
  static const std::map<std::string, const char*> m = {
      {"idle", BORDER_STRONG}, {"busy", ACCENT}, {"good", GOOD}, {"warn", WARN_DOT}, {"bad", DANGER}};
  return m;
}

// Each value must name a row of the label table in style_sheet(); a name without a row matches no
// rule, and the label would lose its colours and font.
const std::map<std::string, const char*>& status_styles() {
  static const std::map<std::string, const char*> m = {{"idle", "status"},
                                                       {"busy", "status-busy"},
                                                       {"good", "status-good"},
                                                       {"warn", "status-warn"},
                                                       {"bad", "status-bad"}};
  return m;
}

// The order of names decides, not the order of installed, and the result keeps the spelling used
// in names. With names {"Segoe UI", "Tahoma"} and installed {"Arial", "tahoma"} it returns
// "Tahoma".
QString pick_family(const QStringList& names, const QStringList& installed, const QString& fallback) {
  QStringList lower;
  for (const auto& f : installed) lower << f.toLower();
  for (const auto& n : names)
    if (lower.contains(n.toLower())) return n;
  return fallback;
}

const FontSet& fonts() {
  static const FontSet set = [] {
    const QStringList installed = QFontDatabase::families();
    const QString ui = pick_family({"Segoe UI", "Tahoma", "Verdana", "Arial"}, installed,
                                   QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    const QString mono = pick_family({"Cascadia Mono", "Consolas", "Lucida Console", "Courier New"}, installed,
                                     QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    auto f = [](const QString& family, int pt, bool bold) {
      QFont font(family, pt);
      font.setBold(bold);
      return font;
    };
    // These keys are what fonts().at() accepts; it throws std::out_of_range for others, so a key
    // used in a style table or passed to scrolled_text() has to be listed here.
    return FontSet{{"title", f(ui, 15, true)},   {"subtitle", f(ui, 9, false)},   {"section", f(ui, 10, true)},
                   {"body", f(ui, 10, false)},   {"small", f(ui, 9, false)},      {"button", f(ui, 10, false)},
                   {"primary", f(ui, 10, true)}, {"prose", f(ui, 11, false)},     {"prose_head", f(ui, 11, true)},
                   {"mono", f(mono, 10, false)}, {"mono_head", f(mono, 10, true)}};
  }();
  return set;
}

namespace {

// Writes a font as style sheet declarations, so that a rule carries its font with it. Where Segoe
// UI is installed, "section" gives font-family: "Segoe UI"; font-size: 10pt; font-weight: bold;
QString font_css(const std::string& key) {
  const QFont& f = fonts().at(key);
  return QString("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
      .arg(f.family())
      .arg(f.pointSize())
      .arg(f.bold() ? "bold" : "normal");
}

// Builds the selector that ties a rule to a style name. The state is appended as it stands, so it
// brings its own colons: ("QPushButton", "quiet", ":hover") gives
// QPushButton[tstyle="quiet"]:hover, and "::indicator" selects a part of the widget instead.
QString sel(const char* widget, const char* style, const char* state = "") {
  return QString("%1[tstyle=\"%2\"]%3").arg(widget, style, state);
}

// One row of the button table in style_sheet(). Rows are filled by position and most fields are
// plain strings, so two swapped colours still compile; keep the order, with padx before pady.
struct ButtonStyle {
  const char* name;
  const char* text;
  const char* edge;
  const char* fill;
  const char* hover_edge;
  const char* hover_fill;
  const char* press_fill;
  const char* disabled_fill;
  const char* disabled_edge;
  const char* font;
  int padx, pady;
  const char* focus;
};

}  // namespace

QString style_sheet() {
  QString css;
  css += QString("QMainWindow, QDialog { background: %1; }\n").arg(CANVAS);
  // Frames and labels.
  css += QString("%1 { background: %2; }\n").arg(sel("QFrame", "canvas"), CANVAS);
  css += QString("%1 { background: %2; }\n").arg(sel("QFrame", "card"), SURFACE);
  struct LabelStyle {
    const char* name;
    const char* bg;
    const char* fg;
    const char* font;
  } labels[] = {{"plain", CANVAS, INK, "body"},         {"hint", CANVAS, MUTED, "small"},
                {"card", SURFACE, INK, "body"},         {"card-section", SURFACE, INK, "section"},
                {"card-hint", SURFACE, MUTED, "small"}, {"section", CANVAS, INK, "section"},
                {"status", CANVAS, SLATE, "body"},      {"status-busy", CANVAS, ACCENT, "body"},
                {"status-good", CANVAS, GOOD, "body"},  {"status-warn", CANVAS, WARN, "body"},
                {"status-bad", CANVAS, DANGER, "body"}};
  for (const auto& l : labels)
    css += QString("%1 { background: %2; color: %3; %4 }\n").arg(sel("QLabel", l.name), l.bg, l.fg, font_css(l.font));
  css += QString("%1 { background: %2; border: none; }\n").arg(sel("QFrame", "rule"), BORDER);

  // Buttons: flat one-pixel edge; disabled wins over pressed over hovered.
  const ButtonStyle buttons[] = {
      {"plain", INK, BORDER_STRONG, SURFACE, ACCENT, "#F0F4F8", "#E2E8EE", DISABLED_BG, "#B4C0CB", "button", 14, 7,
       ACCENT},
      {"primary", "#FFFFFF", ACCENT, ACCENT, ACCENT_LT, ACCENT_LT, ACCENT_DK, DISABLED_BG, "#B4C0CB", "primary", 24, 10,
       NAVY},
      {"accent", "#FFFFFF", ACCENT, ACCENT, ACCENT_LT, ACCENT_LT, ACCENT_DK, DISABLED_BG, "#B4C0CB", "button", 16, 8,
       NAVY},
      {"secondary", INK, BORDER_STRONG, SURFACE, ACCENT, "#F0F4F8", "#E2E8EE", DISABLED_BG, "#B4C0CB", "button", 14, 7,
       ACCENT},
      {"quiet", SLATE, "#C2CDD8", CANVAS, BORDER_STRONG, "#E9EEF2", "#DFE5EB", CANVAS, "#D5DDE4", "button", 14, 7,
       ACCENT},
      {"danger", DANGER, "#C79A94", SURFACE, DANGER, DANGER_LT, "#EFD9D6", DISABLED_BG, "#B4C0CB", "button", 14, 7,
       ACCENT},
  };
  // The hover, focus, pressed and disabled rules below are equally specific, so the later one wins
  // where they set the same property. Their order is therefore part of the look. The pressed rule
  // sets only the background, which leaves a focused button its thick edge while it is held down.
  for (const auto& b : buttons) {
    // The four-string arg() fills %1 to %4 in one go; each later arg() fills the lowest marker
    // left, so pady lands in %5, padx in %6 and the font in %7.
    css += QString("%1 { color: %2; background: %3; border: 1px solid %4; padding: %5px %6px; %7 }\n")
               .arg(sel("QPushButton", b.name), b.text, b.fill, b.edge)
               .arg(b.pady)
               .arg(b.padx)
               .arg(font_css(b.font));
    css += QString("%1 { background: %2; border-color: %3; }\n")
               .arg(sel("QPushButton", b.name, ":hover"), b.hover_fill, b.hover_edge);
    // Keyboard focus: a thicker edge in the focus colour, the padding one
    // pixel less so that the button keeps its size.
    css += QString("%1 { border: 2px solid %2; padding: %3px %4px; }\n")
               .arg(sel("QPushButton", b.name, ":focus"), b.focus)
               .arg(b.pady - 1)
               .arg(b.padx - 1);
    css += QString("%1 { background: %2; }\n").arg(sel("QPushButton", b.name, ":pressed"), b.press_fill);
    css += QString("%1 { color: %2; background: %3; border-color: %4; }\n")
               .arg(sel("QPushButton", b.name, ":disabled"), DISABLED_FG, b.disabled_fill, b.disabled_edge);
    // In a short window (`dense` on an ancestor) the padding is smaller,
    // focused or not.
    const int pady = 3, padx = std::max(6, b.padx - 8);
    css += QString("%1 %2 { padding: %3px %4px; }\n").arg(DENSE_SCOPE, sel("QPushButton", b.name)).arg(pady).arg(padx);
    // The dense rule above is more specific than the ordinary focus rule's padding, so focus needs
    // a dense rule of its own. With the 2px focus edge, 2px of vertical padding adds up to the
    // same 4px as 1px and 3px without focus.
    css += QString("%1 %2 { padding: %3px %4px; }\n")
               .arg(DENSE_SCOPE, sel("QPushButton", b.name, ":focus"))
               .arg(pady - 1)
               .arg(padx - 1);
  }

  // Entry.
  css += QString(
             "%1 { padding: 8px 10px; border: 1px solid %2; background: %3; color: %4; "
             "selection-background-color: %5; selection-color: %4; %6 }\n")
             .arg(sel("QLineEdit", "entry"), BORDER_STRONG, SURFACE, INK, SELECT_BG, font_css("body"));
  css += QString("%1 { border-color: #A9B6C2; }\n").arg(sel("QLineEdit", "entry", ":hover"));
  css += QString("%1 { border-color: %2; }\n").arg(sel("QLineEdit", "entry", ":focus"), ACCENT);
  css += QString("%1 { background: %2; }\n").arg(sel("QLineEdit", "entry", ":disabled"), DISABLED_BG);
  // Vertical padding falls from 8px to 3px, which makes a field 10px shorter.
  css += QString("%1 %2 { padding: 3px 8px; }\n").arg(DENSE_SCOPE, sel("QLineEdit", "entry"));
  css += QString("%1 QTabBar::tab { padding: 3px 12px; }\n").arg(DENSE_SCOPE);

  // Check buttons.
  for (auto [name, bg] : {std::pair{"plain", CANVAS}, std::pair{"card", SURFACE}, std::pair{"consent", ACCENT_SOFT}}) {
    // The transparent one-pixel border holds the place of the dashed focus border set below, so
    // the box and its text don't shift when focus arrives. The background repeats the surface the
    // box lies on, hence one style name for each surface.
    css +=
        QString("%1 { background: %2; color: %3; padding: 2px 2px; spacing: 7px; border: 1px solid transparent; %4 }\n")
            .arg(sel("QCheckBox", name), bg, INK, font_css("body"));
    css += QString("%1 { color: %2; }\n").arg(sel("QCheckBox", name, ":disabled"), DISABLED_FG);
    css += QString("%1 { width: 13px; height: 13px; margin: 1px; background: %2; border: 1px solid %3; }\n")
               .arg(sel("QCheckBox", name, "::indicator"), SURFACE, BORDER_STRONG);
    css += QString("%1 { border-color: %2; }\n").arg(sel("QCheckBox", name, "::indicator:hover"), ACCENT);
    css += QString("%1 { background: %2; border-color: %2; image: none; }\n")
               .arg(sel("QCheckBox", name, "::indicator:checked"), ACCENT);
    // Comes after the checked rule so that a box both checked and disabled turns grey instead of
    // keeping the accent fill.
    css += QString("%1 { background: %2; border-color: %3; }\n")
               .arg(sel("QCheckBox", name, "::indicator:disabled"), DISABLED_BG, BORDER);
    css += QString("%1 { border: 1px dashed %2; }\n").arg(sel("QCheckBox", name, ":focus"), ACCENT);
  }

  // Progress bar and scrollbar.
  css += QString(
             "%1 { background: #E4E9ED; border: 1px solid #E4E9ED; max-height: 6px; min-height: 6px; "
             "text-align: center; color: transparent; }\n")
             .arg(sel("QProgressBar", "progress"));
  css += QString("%1 { background: %2; }\n").arg(sel("QProgressBar", "progress", "::chunk"), ACCENT);
  const QString sb = sel("QScrollBar", "scrollbar");
  css += QString("%1 { background: %2; border: none; width: 12px; }\n").arg(sb, SURFACE);
  css += QString("%1::handle:vertical { background: #AEBCC8; min-height: 20px; }\n").arg(sb);
  css += QString("%1::handle:vertical:hover { background: #AEBBC7; }\n").arg(sb);
  css += QString("%1::handle:vertical:pressed { background: %2; }\n").arg(sb, SLATE);
  css += QString("%1::add-line:vertical, %1::sub-line:vertical { background: %2; height: 12px; }\n").arg(sb, SURFACE);
  css += QString("%1::up-arrow:vertical, %1::down-arrow:vertical { background: %2; width: 6px; height: 6px; }\n")
             .arg(sb, SLATE);
  css += QString("%1::add-page:vertical, %1::sub-page:vertical { background: %2; }\n").arg(sb, SURFACE);

  // Text areas built by scrolled_text.
  css += QString(
             "QTextEdit[tstyle=\"Text\"] { background: %1; color: %2; border: none; "
             "selection-background-color: %3; selection-color: %2; }\n")
             .arg(SURFACE, INK, SELECT_BG);
  return css;
}

// Calling it again is cheap where it matters: the sheet text is built once, and it is installed
// only if the application's current sheet differs, because setting one makes Qt restyle the
// existing widgets. Fusion goes in before the sheet, and is skipped if the factory returns null. A
// null root gets the application-wide part only.
const FontSet& init(QWidget* root) {
  const FontSet& set = fonts();
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  static const QString css = style_sheet();
  if (qApp->styleSheet() != css) qApp->setStyleSheet(css);
  if (root) {
    root->setAutoFillBackground(true);
    QPalette p = root->palette();
    p.setColor(QPalette::Window, QColor(CANVAS));
    root->setPalette(p);
  }
  return set;
}

void set_style(QWidget* w, const char* name) {
  w->setProperty(STYLE_PROPERTY, name);
  // A changed dynamic property takes effect only after a re-polish.
  w->style()->unpolish(w);
  w->style()->polish(w);
}

// Gives an empty string for a widget whose style was never set.
QString style_of(const QWidget* w) { return w->property(STYLE_PROPERTY).toString(); }

// The bool property compares as the text "true" in DENSE_SCOPE, so switching it off makes those
// rules stop matching and the ordinary padding returns. The walk covers descendants at any depth,
// so its cost grows with the number of widgets under root.
void set_dense(QWidget* root, bool on) {
  root->setProperty(DENSE_PROPERTY, on);
  // Rules keyed on an ancestor's property apply only once each widget under
  // it is polished again, and the layouts hold the sizes they asked before.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->updateGeometry();
  }
}

namespace {

// A widget's own sheet also reaches its descendants, and QLabel is a QFrame, so this background
// applies to labels placed inside unless they carry a sheet of their own, as the header labels do.
QFrame* plain_frame(QWidget* parent, const char* colour) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::NoFrame);
  f->setStyleSheet(QString("QFrame { background: %1; border: none; }").arg(colour));
  return f;
}

}  // namespace

// The rule is bound to the object name so that the border stays on the card itself. A bare QFrame
// selector would draw it around each label and frame inside too, and renaming the returned frame
// would remove the card's look.
QFrame* card(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName("card");
  f->setStyleSheet(QString("QFrame#card { background: %1; border: 1px solid %2; }").arg(SURFACE, BORDER));
  return f;
}

QFrame* band(QWidget* parent, const char* colour) { return plain_frame(parent, colour); }

QFrame* rule(QWidget* parent, const char* colour, int height) {
  QFrame* f = plain_frame(parent, colour);
  f->setFixedHeight(height);
  return f;
}

// The layout has no margins, so the 3px accent rule runs the full width of the band; the text is
// inset by the padding in each label's own sheet instead.
QFrame* header(QWidget* parent, const QString& title, const QString& subtitle) {
  QFrame* b = band(parent, NAVY);
  auto* v = new QVBoxLayout(b);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* t = new QLabel(title, b);
  t->setFont(fonts().at("title"));
  t->setStyleSheet(QString("color: %1; background: %2; padding: 12px 18px 0px 18px;").arg(NAVY_TEXT, NAVY));
  auto* s = new QLabel(subtitle, b);
  s->setFont(fonts().at("subtitle"));
  s->setWordWrap(true);
  s->setStyleSheet(QString("color: %1; background: %2; padding: 2px 18px 12px 18px;").arg(NAVY_SUB, NAVY));
  v->addWidget(t);
  v->addWidget(s);
  v->addWidget(rule(b, ACCENT, 3));
  return b;
}

QFrame* compact_header(QWidget* parent, const QString& title, const QString& subtitle) {
  QFrame* b = band(parent, NAVY);
  auto* v = new QVBoxLayout(b);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // The inset sits on this inner row rather than on the outer layout, which leaves the accent rule
  // below it at full width.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(16, 7, 16, 7);
  row->setSpacing(14);
  auto* t = new QLabel(title, b);
  t->setFont(fonts().at("title"));
  t->setStyleSheet(QString("color: %1; background: %2;").arg(NAVY_TEXT, NAVY));
  auto* s = new QLabel(subtitle, b);
  s->setFont(fonts().at("subtitle"));
  s->setWordWrap(true);
  s->setStyleSheet(QString("color: %1; background: %2;").arg(NAVY_SUB, NAVY));
  row->addWidget(t);
  // The stretch gives the subtitle the width the title leaves over, so it wraps only when that
  // runs out.
  row->addWidget(s, 1);
  v->addLayout(row);
  v->addWidget(rule(b, ACCENT, 3));
  return b;
}

// Returns the card to place in a layout and the text area to fill. Both are plain pointers: the
// card belongs to parent and the text area to the card, so the caller deletes neither. An unknown
// font_key throws std::out_of_range.
std::pair<QFrame*, QTextEdit*> scrolled_text(QWidget* parent, const std::string& font_key, int padx, int pady) {
  QFrame* c = card(parent);
  auto* grid = new QGridLayout(c);
  // One pixel on each side keeps the text area from covering the card's border.
  grid->setContentsMargins(1, 1, 1, 1);
  auto* text = new QTextEdit(c);
  text->setProperty(STYLE_PROPERTY, "text");
  text->setFont(fonts().at(font_key));
  text->setLineWrapMode(QTextEdit::WidgetWidth);
  text->setFrameShape(QFrame::NoFrame);
  // The document's built-in margin would add to padx and pady, so it is set to zero and the
  // padding alone sets the inset.
  text->document()->setDocumentMargin(0);
  text->setStyleSheet(QString("QTextEdit { padding: %1px %2px; }").arg(pady).arg(padx));
  text->setCursorWidth(2);
  QPalette p = text->palette();
  // The inactive colours keep a selection readable while the focus is in another widget.
  p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(SELECT_BG));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(INK));
  p.setColor(QPalette::Text, QColor(INK));
  text->setPalette(p);
  // The scroll bar is a separate widget, and the scroll bar rules match only once it has its own
  // style name.
  set_style(text->verticalScrollBar(), "scrollbar");
  grid->addWidget(text, 0, 0);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 1);
  return {c, text};
}

}  // namespace icd::gui
