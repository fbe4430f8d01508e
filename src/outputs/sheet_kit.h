#pragma once
// The house style of the closing workbooks and the blocks their sheets are
// laid out from: title, header row, item rows with a live VAT formula, the
// summary per VAT rate, and the finish of a sheet. Rows and columns count
// from 1 (column 1 is A).
#include "outputs/xlsx.h"
#include "report/booking.h"
#include "report/owner.h"

#include <QString>
#include <QStringList>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace belvaro::outputs {

namespace house {
inline const QString FONT = QStringLiteral("Arial");
inline const QString MONEY = QStringLiteral("#,##0.00;-#,##0.00;\"-\"");
inline const QString HEAD_FILL = QStringLiteral("E7E7EC");
inline const QString TOTAL_FILL = QStringLiteral("F3F3F6");
inline const QString THIN = QStringLiteral("BFBFC6");          // colour of the thin border side
inline const QString TOTAL_RULE = QStringLiteral("1F1F23");    // thin top border of total cells
inline const QString DATE_FORMAT = QStringLiteral("DD.MM.YYYY");
inline const QString RATE_FORMAT = QStringLiteral("0.0%");
// German source texts, translated when written.
inline const std::array<const char*, 10> ITEM_HEAD{"Nr.",        "Datum",  "Vendor",      "Kategorie", "Konto",
                                                   "MWST-Satz", "Brutto", "MWST-Betrag", "Original",  "Notiz"};
inline const std::array<double, 10> ITEM_WIDTH{6, 12, 34, 24, 12, 11, 14, 14, 26, 34};
}  // namespace house

// A font of the house: Arial, the size and colour asked for.
xlsx::Font _f(bool bold = false, double size = 10, const QString& color = QStringLiteral("1F1F23"),
              bool italic = false);

// The regular font of the house with a number format ("" general).
xlsx::Style regular_style(const QString& num_format = {});

// The sheet names of one workbook, compared without regard to letter case.
class SheetNames {
public:
    bool contains(const QString& name) const;
    void add(const QString& name);

private:
    std::set<QString> folded_;
};

// A name the workbook format accepts, unique within `used` (and added to it).
QString _sheet_name(const QString& text, SheetNames& used);

// 'name' with inner quotes doubled: the sheet reference in a formula.
QString _ref(const QString& sheet);

// Title in A1 and the info lines below it; returns the header row
// (lines + 3).
int _write_title(xlsx::Sheet& ws, const QString& title, const QStringList& lines);

// One bold, filled header cell per pair of `head` (German source texts) and
// `widths`; row height 20.
void _write_header(xlsx::Sheet& ws, int row, const std::vector<QString>& head, const std::vector<double>& widths);
// The item table's header.
void _write_item_header(xlsx::Sheet& ws, int row);

// One row per booked part of the group from `row` on; (first, last) written,
// (row, row - 1) for a group without parts.
std::pair<int, int> _write_items(xlsx::Sheet& ws, int row, const report::AccountGroup& group, report::Owner client);

// "Total pro MWST-Satz", one row per rate, the total row; returns the row
// after the total row. A table without item rows sums to 0.
int _write_rate_summary(xlsx::Sheet& ws, int row, int first, int last, const std::vector<double>& rates,
                        const QString& cur);

// Frozen rows 1..freeze_row, zoom 100, no grid lines, landscape one page wide.
void _finish_sheet(xlsx::Sheet& ws, int freeze_row);

// The distinct rates of a group's parts, highest first.
std::vector<double> group_rates(const report::AccountGroup& group);

// Column letters of 1..26.
QString column_letter(int col);

// The formula results a spreadsheet computes for the kit's formulas, from the
// values the sheet holds.
double sumifs_result(const xlsx::Sheet& ws, int sum_col, int crit_col, int first, int last, double criterion);
int countifs_result(const xlsx::Sheet& ws, int crit_col, int first, int last, double criterion);
double sum_result(const xlsx::Sheet& ws, int col, int first, int last);

}  // namespace belvaro::outputs
