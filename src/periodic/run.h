#pragma once
// Quarterly and annual reports (optional, settings → general): renewed at a
// client's month closing for the quarter and the year of the closed month.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace belvaro {
class Client;
}

namespace belvaro::periodic {

// (title, file key) of a period: twelve months give the annual report and
// the year; any other list the quarter of its first month ("2026-Q1").
std::pair<QString, QString> _label(int year, const std::vector<int>& months);

// Writes the quarterly report of the month's quarter (with `quarter`), then
// the annual report of its year (with `yearly`), each as PDF and workbook,
// into "<key>" and "<year>-Jahr" beside the client's month storage folder
// for that month (the parent of Client::output_path). Returns the full paths
// written, in that order. A period's months are all read before its folder
// is made. Throws on the first failure (WriteError for a folder that cannot
// be made); what was written before stays.
QStringList build_periodic(Client& client, const QString& firm, int year, int month, const QString& output_root,
                           bool quarter, bool yearly);

}  // namespace belvaro::periodic
