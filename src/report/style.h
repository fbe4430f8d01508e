#pragma once
// The house style of every flowing PDF: page set-up, paragraph styles, the
// standard table, header block, page footer, colours, and the short texts
// describing the owner's settings in document headers.
#include "pdf_layout/document.h"
#include "project.h"
#include "report/owner.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace belvaro::report {

inline const QColor BRAND{0xD4, 0x2A, 0x29};    // frame of the receipt-number stamp
inline const QColor GRID{0xDD, 0xDD, 0xE3};     // table rules
inline const QColor HEAD_BG{0xF4, 0xF4, 0xF7};  // background of a table's header row

inline const QColor TITLE_COLOR{0x1F, 0x1F, 0x23};   // title, banner, rule above a total row
inline const QColor SUB_COLOR{0x6B, 0x6B, 0x76};     // lines under the title
inline const QColor WARN_COLOR{0x8A, 0x53, 0x00};    // warning notes
inline const QColor HEADER_TEXT{0x55, 0x55, 0x5F};   // table header text
inline const QColor FOOTER_COLOR{0x8A, 0x8A, 0x94};  // page footer

// Paragraph styles by key: "title", "sub", "body", "banner", "warn", "cell",
// "small". Each call builds a new set.
using StyleSet = std::map<QString, pdf::ParagraphStyle>;
StyleSet _styles();

// The house table: header row first (bold, grey text, HEAD_BG, 0.8 pt rule,
// repeated on every page), body rows with a 0.3 pt rule below each, cells
// centred vertically with 3.5 / 6 pt padding, `right_cols` right-aligned, and
// with `total_row` the last row bold under a 0.8 pt dark rule.
pdf::Table _table(std::vector<std::vector<pdf::Cell>> data, std::vector<double> widths,
                  const std::vector<int>& right_cols = {}, bool total_row = false);

// The page footer for a firm: "firm · Belvaro 6.4.0 · 15.12.2026 20:15" on the
// left, "Seite n" right-aligned 18 mm from the right edge, 10 mm above the
// bottom edge. For first and later pages alike.
pdf::PageCallback _footer(const QString& firm);

// Title, "firm · period", the extra lines, 5 mm space.
pdf::Story _header_block(const StyleSet& st, const QString& title, const QString& firm, const Project& project,
                         const QStringList& extra);

// "Belvaro 6.4.0", the creator of every document.
QString creator_text();

// The house page set-up (A4, the house margins, footer on every page) with
// title, author = firm and creator.
pdf::DocumentSetup house_setup(const QString& title, const QString& firm,
                               pdf::Orientation orientation = pdf::Orientation::Portrait);

// Texts of the owner's settings (a client, an employee through its company,
// or none).
QString _vat_method_text(Owner client);
QString _currency(Owner client);
QString input_vat_text(Owner client);
QString _contra_text(Owner client);

}  // namespace belvaro::report
