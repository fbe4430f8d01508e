#pragma once
// Import of a user's chart of accounts from a CSV or text export.
#include "workspace/account.h"

#include <QString>

#include <vector>

namespace belvaro::workspace {

// The separator of a CSV text (";", "," or tab), detected on its first 4096
// characters: quoted fields next to a separator first, then the candidate
// that occurs equally often on most lines, else ";" or ",".
QChar detect_separator(const QString& text);

// True when the trimmed cell is an account number: 3 to 6 digits, optionally
// "." and more digits (6570.10).
bool is_number(const QString& cell);

// The accounts of the text in file order, each number once (the first line
// with a number wins). Finds the separator, a header line (German, French,
// Italian or English words) and the number and name columns by itself; class
// and group headings and other lines without an account number are skipped.
// Empty when the text holds no recognisable chart.
std::vector<Account> parse_accounts_csv(const QString& text);

}  // namespace belvaro::workspace
