/*
 * Lays out worksheets from reusable blocks and keeps their formulas and stored results in step.
 * _write_title yields the header row, _write_items fills the rows below it and returns their
 * range, and _write_rate_summary sums that range per VAT rate. Each formula is written together
 * with a result computed in C++; the summing helpers read it from cells already in the sheet, so
 * the cells a sum refers to must be written before the sum. _sheet_name depends on one SheetNames
 * object being passed for all sheets of a workbook.
 */
#include "outputs/sheet_kit.h"

#include "i18n.h"
#include "money.h"
#include "text/pytext.h"

#include <algorithm>

namespace belvaro::outputs {

using xlsx::Align;
using xlsx::Style;

Style regular_style(const QString& num_format) {
    Style s;
    s.font = _f();
    s.num_format = num_format;
    return s;
}

namespace {

// Bold text on the total fill; rule adds the line above, which the summary uses for its amount
// cells but not for the label.
Style total_cell(const QString& num_format, bool rule) {
    Style s;
    s.font = _f(true);
    s.fill = house::TOTAL_FILL;
    if (rule) s.border_top = house::TOTAL_RULE;
    s.num_format = num_format;
    return s;
}

QString num(int n) { return QString::number(n); }

// Code points of `s` with every character of `drop` removed.
QString without_chars(const QString& s, const QString& drop) {
    QString out;
    out.reserve(s.size());
    // The loop sees UTF-16 units. A character made of two units passes whole, because the
    // characters dropped by the caller are plain ASCII.
    for (QChar c : s)
        if (!drop.contains(c)) out.append(c);
    return out;
}

// Each run of white space (Python's isspace) becomes one blank.
QString fold_space(const QString& s) {
    QString out;
    // The blank is held back until the run ends, so a run of any length yields one. A run at the
    // very end is written after the loop.
    bool in_space = false;
    for (char32_t c : s.toUcs4()) {
        if (text::is_py_space(c)) {
            in_space = true;
            continue;
        }
        if (in_space) out.append(QLatin1Char(' '));
        in_space = false;
        out.append(QString::fromUcs4(&c, 1));
    }
    if (in_space) out.append(QLatin1Char(' '));
    return out;
}

QString strip_quotes_and_space(QString s) {
    // Removing quotes can expose blanks and the other way round, so both steps repeat until
    // nothing changes: "' 'a' '" first becomes " 'a' " and then "a". A text of quotes alone ends
    // up empty.
    for (;;) {
        const QString before = s;
        s = text::strip(s);
        while (s.startsWith(QLatin1Char('\''))) s.remove(0, 1);
        while (s.endsWith(QLatin1Char('\''))) s.chop(1);
        if (s == before) return s;
    }
}

QString foreign_text(const ReceiptEntry& e) {
    if (e.currency.isEmpty()) return {};
    return e.currency + QLatin1Char(' ') + report::money(e.brutto) + QStringLiteral(" \u00D7 ") + general_text(e.fx_rate);
}

}  // namespace

xlsx::Font _f(bool bold, double size, const QString& color, bool italic) {
    xlsx::Font f;
    f.name = house::FONT;
    f.bold = bold;
    f.size = size;
    f.color = color;
    f.italic = italic;
    return f;
}

bool SheetNames::contains(const QString& name) const { return folded_.count(name.toCaseFolded()) > 0; }
void SheetNames::add(const QString& name) { folded_.insert(name.toCaseFolded()); }

QString _sheet_name(const QString& text, SheetNames& used) {
    QString s = without_chars(text, QStringLiteral("[]:*?\\"));
    // "/" with the white space directly around it becomes "-".
    {
        const auto cps = s.toUcs4();
        std::vector<char32_t> out;
        // Stays set across the white space after a slash, so that it is skipped until the next
        // other character: "Bus / Tram" becomes "Bus-Tram".
        bool after_slash = false;
        for (char32_t c : cps) {
            if (c == U'/') {
                while (!out.empty() && text::is_py_space(out.back())) out.pop_back();
                out.push_back(U'-');
                after_slash = true;
                continue;
            }
            if (after_slash && text::is_py_space(c)) continue;
            after_slash = false;
            out.push_back(c);
        }
        s = QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size()));
    }
    // Folding comes before the control characters are removed, so a tab or line break between two
    // words becomes a blank instead of joining them.
    s = fold_space(s);
    // Control characters that are not white space cannot stand in a name.
    s.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // Sheet names may have 31 characters at most. The strip follows the cut because the cut can
    // leave a blank at the end.
    s = text::strip(text::cp_left(s, 31));
    // The format refuses a name that begins or ends with an apostrophe.
    s = strip_quotes_and_space(s);
    // Reached when nothing usable is left, for example from "[]".
    if (s.isEmpty()) s = QStringLiteral("Konto");
    const QString base = s;
    QString candidate = base;
    // Each try starts again from base, giving "Reise", "Reise_2", "Reise_3" rather than stacked
    // suffixes. The base keeps at most 28 characters; from "_100" on it shrinks to 27, so that the
    // whole stays within 31.
    for (int n = 2; used.contains(candidate); ++n) {
        const QString suffix = QLatin1Char('_') + num(n);
        const qsizetype room = std::min<qsizetype>(28, 31 - suffix.size());
        candidate = text::cp_left(base, room) + suffix;
    }
    used.add(candidate);
    return candidate;
}

// The quotes are added to every name, since one with a blank or hyphen would not parse bare in a
// formula. The sheet d'or becomes 'd''or'.
QString _ref(const QString& sheet) {
    QString inner = sheet;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

int _write_title(xlsx::Sheet& ws, const QString& title, const QStringList& lines) {
    Style t;
    t.font = _f(true, 14);
    ws.write_string(1, 1, title, t);
    Style info;
    info.font = _f(false, 10, QStringLiteral("55555F"));
    int row = 2;
    for (const QString& line : lines) ws.write_string(row++, 1, line, info);
    // With two lines the title is in row 1, the lines are in rows 2 and 3, row 4 stays empty and
    // the header goes to row 5.
    return static_cast<int>(lines.size()) + 3;
}

void _write_header(xlsx::Sheet& ws, int row, const std::vector<QString>& head, const std::vector<double>& widths) {
    // An entry without a partner in the other list is left out.
    const size_t n = std::min(head.size(), widths.size());
    for (size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i) + 1;
        Style s;
        s.font = _f(true);
        s.fill = house::HEAD_FILL;
        // Alignment goes by column number, not by title. In the item table these are the number,
        // rate, gross and VAT columns.
        s.align = (c == 1 || c == 6 || c == 7 || c == 8) ? Align::Right : Align::Left;
        s.vcenter = true;
        s.border_bottom = house::THIN;
        ws.write_string(row, c, belvaro::tr(head[i]), s);
        ws.set_column_width(c, widths[i]);
    }
    ws.set_row_height(row, 20);
}

void _write_item_header(xlsx::Sheet& ws, int row) {
    std::vector<QString> head;
    for (const char* h : house::ITEM_HEAD) head.push_back(QString::fromUtf8(h));
    _write_header(ws, row, head, std::vector<double>(house::ITEM_WIDTH.begin(), house::ITEM_WIDTH.end()));
}

std::pair<int, int> _write_items(xlsx::Sheet& ws, int row, const report::AccountGroup& group, report::Owner client) {
    const int first = row;
    int r = row;
    // A receipt booked in several parts takes one row per part, repeating its number, date and
    // texts.
    for (const report::BookedPart& p : group.parts()) {
        const ReceiptEntry& e = *p.entry;
        QString label;
        if (!e.account.isEmpty()) label = client.present() ? client.account_label(e.account) : e.account;
        const auto when = e.date();
        // Stored as a fraction, because the percent format shows 0.081 as 8.1% and the VAT formula
        // adds it to 1.
        const double rate = p.rate / 100.0;
        const double gross = round2(p.amount);
        ws.write_number(r, 1, p.number, regular_style());
        ws.write_date(r, 2, when ? when->date : QDate(), regular_style(house::DATE_FORMAT));
        ws.write_string(r, 3, e.vendor, regular_style());
        ws.write_string(r, 4, e.category, regular_style());
        ws.write_string(r, 5, label, regular_style());
        ws.write_number(r, 6, rate, regular_style(house::RATE_FORMAT));
        ws.write_number(r, 7, gross, regular_style(house::MONEY));
        const QString rs = num(r);
        // Takes the VAT out of a gross that contains it: 108.10 at 0.081 gives 108.10 * 0.081 /
        // 1.081 = 8.10. The result stored beside the formula uses the same gross and rate and is
        // rounded to 2 places as well.
        ws.write_formula(r, 8, QStringLiteral("=ROUND(G") + rs + QStringLiteral("*F") + rs + QStringLiteral("/(1+F") + rs +
                                   QStringLiteral("),2)"),
                         xlsx::sheet_round(gross * rate / (1 + rate), 2), regular_style(house::MONEY));
        ws.write_string(r, 9, foreign_text(e), regular_style());
        ws.write_string(r, 10, e.note, regular_style());
        ++r;
    }
    return {first, r - 1};
}

// The heading goes in `row`, the rates follow, then the total. With row 11 and two rates, the
// rates are in 12 and 13, the total is in 14 and 15 is returned.
int _write_rate_summary(xlsx::Sheet& ws, int row, int first, int last, const std::vector<double>& rates,
                        const QString& cur) {
    Style bold;
    bold.font = _f(true);
    ws.write_string(row, 5, belvaro::tr("Total pro MWST-Satz"), bold);
    // Without items last is first - 1, a reversed range that must not reach a formula, so plain
    // zeros are written.
    const bool items = last >= first;
    const QString f = num(first), l = num(last);
    int n = row + 1;
    for (double p : rates) {
        // Must be the same division as in _write_items: sumifs_result compares exactly, and a
        // fraction worked out another way could differ in its last bit and match no row.
        const double crit = p / 100.0;
        ws.write_string(n, 5, belvaro::tr("MWST {rate}", {{"rate", report::rate_text(p)}}), regular_style());
        ws.write_number(n, 6, crit, regular_style(house::RATE_FORMAT));
        for (int col : {7, 8}) {
            const QString c = column_letter(col);
            if (items) {
                // For items in rows 6 to 9 and a rate in row 12, column G gets
                // =SUMIFS($G$6:$G$9,$F$6:$F$9,F12).
                ws.write_formula(n, col,
                                 QStringLiteral("=SUMIFS($") + c + QLatin1Char('$') + f + QStringLiteral(":$") + c +
                                     QLatin1Char('$') + l + QStringLiteral(",$F$") + f + QStringLiteral(":$F$") + l +
                                     QStringLiteral(",F") + num(n) + QLatin1Char(')'),
                                 sumifs_result(ws, col, 6, first, last, crit), regular_style(house::MONEY));
            } else {
                ws.write_number(n, col, 0.0, regular_style(house::MONEY));
            }
        }
        ++n;
    }
    const int t = n;
    Style label = total_cell({}, false);
    ws.write_string(t, 5, belvaro::tr("Total {cur}", {{"cur", cur}}), label);
    ws.write_blank(t, 6, total_cell({}, false));
    for (int col : {7, 8}) {
        const QString c = column_letter(col);
        // The total adds the rate rows, not the items, so a rate missing from `rates` would be
        // missing from the total. With no rates there is nothing to add and 0 is written.
        if (t - 1 >= row + 1) {
            ws.write_formula(t, col,
                             QStringLiteral("=SUM(") + c + num(row + 1) + QLatin1Char(':') + c + num(t - 1) +
                                 QLatin1Char(')'),
                             sum_result(ws, col, row + 1, t - 1), total_cell(house::MONEY, true));
        } else {
            ws.write_number(t, col, 0.0, total_cell(house::MONEY, true));
        }
    }
    return t + 1;
}

void _finish_sheet(xlsx::Sheet& ws, int freeze_row) {
    ws.freeze_rows(freeze_row);
    ws.set_zoom(100);
    ws.hide_gridlines();
    ws.landscape_fit_width();
}

std::vector<double> group_rates(const report::AccountGroup& group) {
    std::vector<double> rates;
    // Rates are compared exactly, as in sumifs_result, so no rate gets two summary rows that would
    // count its parts twice.
    for (const auto& p : group.parts())
        if (std::find(rates.begin(), rates.end(), p.rate) == rates.end()) rates.push_back(p.rate);
    std::sort(rates.begin(), rates.end(), std::greater<>());
    return rates;
}

// 7 gives "A" + 6 = "G"; 27 would give "[", so callers must stay within 26.
QString column_letter(int col) { return QString(QChar(u'A' + (col - 1))); }

double sumifs_result(const xlsx::Sheet& ws, int sum_col, int crit_col, int first, int last, double criterion) {
    double sum = 0.0;
    for (int r = first; r <= last; ++r) {
        const auto c = ws.value(r, crit_col);
        // A cell without a number never matches, and a matching row without an amount adds 0. An
        // empty range gives 0.
        if (c && *c == criterion) sum += ws.value(r, sum_col).value_or(0.0);
    }
    return sum;
}

int countifs_result(const xlsx::Sheet& ws, int crit_col, int first, int last, double criterion) {
    int n = 0;
    for (int r = first; r <= last; ++r) {
        const auto c = ws.value(r, crit_col);
        if (c && *c == criterion) ++n;
    }
    return n;
}

double sum_result(const xlsx::Sheet& ws, int col, int first, int last) {
    double sum = 0.0;
    for (int r = first; r <= last; ++r) sum += ws.value(r, col).value_or(0.0);
    return sum;
}

}  // namespace belvaro::outputs
