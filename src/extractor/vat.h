#pragma once
// VAT rates on a receipt: the VAT table near the VAT keyword (one row per
// rate, with gross and VAT checked against each other) and a single rate in
// running text. Only configured rates are recognised.
#include "config.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace belvaro::extractor {

// One row of a receipt's VAT table.
struct VatTableRow {
    double rate = 0.0;             // a configured rate > 0
    std::optional<double> gross;   // first amount after the rate, or net + VAT
    std::optional<double> vat;     // second amount (first when the order is VAT, net)
    bool checked = false;          // VAT fits gross and rate within 0.03
    friend bool operator==(const VatTableRow&, const VatTableRow&) = default;
};

// The written forms of a rate in a table line, longest first:
// 8.1 -> "8.10", "8,10", "8.1", "8,1", "810".
QStringList rate_variants(double r);

// The VAT table rows, in line order. The overload without settings reads the
// current recognition snapshot.
// `row_lines`, when given, learns the line (index into splitlines) of each row.
std::vector<VatTableRow> find_vat_table(const QString& text, const RecognitionSettings& settings,
                                        std::vector<qsizetype>* row_lines = nullptr);
std::vector<VatTableRow> find_vat_table(const QString& text);

// (rate, gross) of each table row: the older form of the table result.
std::vector<std::pair<double, std::optional<double>>> find_mwst_rates(const QString& text);

// The configured rate (0 included) that the first suitable rate mention in
// running text denotes ("inkl. MWST 8.1%", "MwSt-Satz 2,6 %", "8.1%"), or nullopt.
std::optional<double> find_rate_in_text(const QString& text, const RecognitionSettings& settings);
std::optional<double> find_rate_in_text(const QString& text);

}  // namespace belvaro::extractor
