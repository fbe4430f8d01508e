#pragma once
// The workbook of a quarterly or annual report: accounts, VAT and months on
// three sheets; month values as numbers, every total a live formula that
// also stores its result.
#include "outputs/sheet_kit.h"
#include "outputs/xlsx.h"
#include "periodic/period_data.h"

#include <QString>
#include <QStringList>

namespace belvaro {
class Client;
}

namespace belvaro::periodic {

// The house style of the closing workbooks.
inline const QString& FONT = outputs::house::FONT;
inline const QString& MONEY = outputs::house::MONEY;
inline const QString& HEAD_FILL = outputs::house::HEAD_FILL;
inline const QString& TOTAL_FILL = outputs::house::TOTAL_FILL;

// The labels (written as they are) in row `row` from column A: bold on
// HEAD_FILL, left-aligned in A and B, right-aligned from C on.
void _head(xlsx::Sheet& ws, int row, const QStringList& labels);

// `label` bold in A; =SUM(X{first}:X{last}) in each column first_col..last_col,
// bold, MONEY, thin dark top rule; the whole row from A to last_col on
// TOTAL_FILL.
void _total_row(xlsx::Sheet& ws, int row, int first, int last, int first_col, int last_col, const QString& label);

// Writes the workbook to `path` (through a temporary file renamed over it;
// an earlier file keeps its bytes on failure). Only the client's currency is
// read. Throws WriteError.
void build_period_excel(const PeriodData& d, const Client& client, const QString& firm, const QString& path,
                        const QString& title);

}  // namespace belvaro::periodic
