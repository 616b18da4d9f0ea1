// The look both windows share: palette, fonts, named styles (one style
// sheet whose rules are keyed by each widget's style name) and the small
// builders the windows are made of.
#pragma once

#include <QFont>
#include <QString>

#include <map>
#include <string>
#include <utility>

class QFrame;
class QTextEdit;
class QWidget;

namespace icd::gui {

inline constexpr const char* NAVY = "#132A3E";
inline constexpr const char* NAVY_TEXT = "#FFFFFF";
inline constexpr const char* NAVY_SUB = "#C4D6E4";
inline constexpr const char* INK = "#16232F";
inline constexpr const char* SLATE = "#3F5163";
inline constexpr const char* MUTED = "#5B6A79";
inline constexpr const char* CANVAS = "#F3F5F7";
inline constexpr const char* SURFACE = "#FFFFFF";
inline constexpr const char* BORDER = "#CFD8E0";
inline constexpr const char* BORDER_STRONG = "#9FAEBC";
inline constexpr const char* ACCENT = "#0F7C8A";
inline constexpr const char* ACCENT_DK = "#0A5E69";
inline constexpr const char* ACCENT_LT = "#12909F";
inline constexpr const char* ACCENT_SOFT = "#E4F1F3";
inline constexpr const char* DANGER = "#A32F26";
inline constexpr const char* DANGER_LT = "#F7ECEB";
inline constexpr const char* GOOD = "#1C6B4E";
inline constexpr const char* WARN = "#8A5300";
inline constexpr const char* WARN_DOT = "#D08A00";
inline constexpr const char* DISABLED_BG = "#E3E8ED";
inline constexpr const char* DISABLED_FG = "#77848F";
inline constexpr const char* SELECT_BG = "#CDE5E9";

// Status kind -> dot colour, and -> text style.
const std::map<std::string, const char*>& status_colours();
const std::map<std::string, const char*>& status_styles();

using FontSet = std::map<std::string, QFont>;

// Built on the first call, the same set afterwards.
const FontSet& fonts();

// Applies the look (Fusion, the style sheet, the canvas background) and
// returns the font set. Safe to call for every window.
const FontSet& init(QWidget* root);

// The dynamic property that the style sheet's rules are keyed by.
inline constexpr const char* STYLE_PROPERTY = "tstyle";
void set_style(QWidget* w, const char* name);
QString style_of(const QWidget* w);
// Whether `root` and everything in it take the short window's smaller
// padding.
inline constexpr const char* DENSE_PROPERTY = "dense";
inline constexpr const char* DENSE_SCOPE = "QWidget[dense=\"true\"]";
void set_dense(QWidget* root, bool on);

QString style_sheet();

// The first installed family of `names` (compared without letter case), else
// `fallback`.
QString pick_family(const QStringList& names, const QStringList& installed, const QString& fallback);

QFrame* card(QWidget* parent);
QFrame* band(QWidget* parent, const char* colour = NAVY);
QFrame* rule(QWidget* parent, const char* colour = BORDER, int height = 1);
QFrame* header(QWidget* parent, const QString& title, const QString& subtitle);
// The same band on one line, for a window whose height is precious.
QFrame* compact_header(QWidget* parent, const QString& title, const QString& subtitle);
// A card holding a word-wrapping text area with its scrollbar.
std::pair<QFrame*, QTextEdit*> scrolled_text(QWidget* parent, const std::string& font_key = "mono", int padx = 14,
                                             int pady = 11);

}  // namespace icd::gui
