#pragma once
// The figures every closing output books for one month: receipt numbers,
// account groups with their booked parts, booking rows per account and VAT
// rate, the VAT in an amount; and the shared texts (money, month labels,
// file names of the account documents).
#include "project.h"
#include "report/owner.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace belvaro::report {

// Month names by number; index 0 is empty. German source texts, always
// shown through tr. The one table of month names of the program.
inline constexpr std::array<const char*, 13> MONTHS{
    "", "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
    "November", "Dezember"};

// The account key of entries without account.
inline const QString NO_ACCOUNT;

// (receipt number, entry)
using NumberedEntry = std::pair<int, EntryPtr>;

// Receipt order: by date and time, undated entries last; a stable sort, so
// equal keys keep their order. The numbering of every output follows it.
void sort_by_receipt_date(std::vector<EntryPtr>& entries);

// The month's ok entries: receipts 1..n by date (undated last, stable), each
// card fee directly behind its receipt with the receipt's number; fees
// without an ok receipt continue after n. A fee whose link names several ok
// receipts stands behind one of them only: the one from the same source
// path, else the one with the lowest number.
std::vector<NumberedEntry> numbered_ok_entries(const Project& project);

// One booked part: (receipt number, entry, amount in base currency, rate).
struct BookedPart {
    int number = 0;
    EntryPtr entry;
    double amount = 0.0;
    double rate = 0.0;
};

struct AccountGroup {
    QString account;
    QString name;
    std::vector<NumberedEntry> entries;

    // One part per booked part of each entry, in entry order.
    std::vector<BookedPart> parts() const;
};

// The numbered entries grouped by account, ordered by account text with the
// group without account last; names from the owner's chart.
std::vector<AccountGroup> account_groups(const Project& project, Owner client = {});

struct BookingRow {
    QString account;
    double rate = 0.0;
    double gross = 0.0;  // plain sum of cent amounts, not rounded again
    double vat = 0.0;
    int count = 0;       // booked parts, not receipts
    QString file;        // the account document of the row's group
};

// One row per account and VAT rate: accounts as text ascending, the rows
// without account last, rates descending within an account.
std::vector<BookingRow> booking_rows(const Project& project, Owner client = {});

// VAT contained in a gross amount: round2(amount / (100 + rate) * rate) for
// a rate above 0, else 0.0.
double vat_of(double amount, double rate);
// VAT contained in an entry, in base currency: vat_of over its booked parts.
double vat_amount(const ReceiptEntry& entry);

// 1'234.50: two decimals (ties to even on the binary value), apostrophes
// between groups of three digits, "-" for negatives (also -0.00).
QString money(double v);

// "März 2026" through tr.
QString period_text(const Project& project);
QString month_text(int year, int month);

// A rate in its shortest general form (at most six significant digits):
// 8.1, 8, 0, 2.6.
QString rate_number(double rate);
// A rate in its shortest general form with "%": 8.1%, 0%, 2.6%.
QString rate_text(double rate);

// A file-name part: reserved characters and control characters other than
// white space removed, white space (as Python's str.isspace) runs to "-",
// "-" runs to one, first n characters, "-" stripped at both ends.
QString _safe(const QString& s, int n = 30);

// The account document's file name: "6640_Reise-Verpflegung_2026-03.pdf",
// "6640_2026-03.pdf", "Ohne-Konto_2026-03.pdf". The account number is made a
// safe file-name part first (plain numbers stay as they are).
QString account_file_name(const AccountGroup& g, const Project& project);

// The file names of all groups of one month, in group order: a name that an
// earlier group already has (compared without case) gets "-2", "-3", … on its
// stem. Callers writing several documents of a month use these.
std::vector<QString> account_file_names(const std::vector<AccountGroup>& groups, const Project& project);

}  // namespace belvaro::report
