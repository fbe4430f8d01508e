#pragma once
// One client's figures over several months of one year (a quarter or the
// whole year), read afresh from the month files: gross per account and month,
// gross and VAT per VAT rate and month, and the state and ok-entry count of
// every month.
#include <QString>

#include <map>
#include <vector>

namespace belvaro {
class Client;
}

namespace belvaro::periodic {

// Month number -> amount; a month that is not there reads 0.0 (at()).
using MonthAmounts = std::map<int, double>;

// Sums per account, VAT rate and month over several months.
struct PeriodData {
    // Reads the client's own months (never its employees'): months without
    // month folder are not opened; the others through open_period, with its
    // recovery of damaged files. Saves nothing. Throws what reading throws.
    PeriodData(Client& client, int year, std::vector<int> months);

    int year = 0;
    std::vector<int> months;                      // as passed, in that order
    std::map<QString, MonthAmounts> acct;         // account key -> month -> gross
    std::map<QString, QString> acct_name;         // account key -> name in the chart ("" when none)
    std::map<double, MonthAmounts> rate_gross;    // rate (per cent) -> month -> gross
    std::map<double, MonthAmounts> rate_vat;      // rate -> month -> VAT (each part's VAT rounded)
    std::map<int, QString> status;                // month -> translated state text
    std::map<int, int> count;                     // month -> ok entries

    // Account keys by code-unit order (10000 before 4400), the key without
    // account last.
    std::vector<QString> accounts() const;
    // Rates, highest first.
    std::vector<double> rates() const;

    double gross(const QString& account, int month) const;
    double rate_gross_at(double rate, int month) const;
    double rate_vat_at(double rate, int month) const;
    QString status_of(int month) const;
    int count_of(int month) const;
};

// The value rounded to the cent, a rounded zero as 0.0 (never -0.0): plain
// sums of cent amounts leave residues such as 10.10 + 20.20 - 30.30.
double cents(double v);

// The sum of a month mapping's values in month order.
double total(const MonthAmounts& m);

// The translated month name cut to three characters: Jan, Feb, Mär ("Mar").
QString _month_short(int month);

}  // namespace belvaro::periodic
