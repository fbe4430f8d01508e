/*
 * Builds the quarterly report, the annual report or both for the period around a given month, each
 * as a PDF and a workbook in a folder of its own. Each period is read once into a PeriodData that
 * both writers share, so the two files show the same figures. An exception ends the run; files
 * finished before it stay on disk.
 */
#include "periodic/run.h"

#include "errors.h"
#include "i18n.h"
#include "periodic/period_data.h"
#include "periodic/report_pdf.h"
#include "periodic/report_workbook.h"
#include "workspace/client.h"

#include <QDir>
#include <QFileInfo>

namespace belvaro::periodic {

std::pair<QString, QString> _label(int year, const std::vector<int>& months) {
    if (months.size() == 12)
        return {belvaro::tr("Jahresbericht {year}", {{"year", year}}), QString::number(year)};
    // The first month decides the quarter: 7 gives (7 - 1) / 3 + 1 = 3. An empty list counts as
    // quarter 1.
    const int q = months.empty() ? 1 : (months.front() - 1) / 3 + 1;
    return {belvaro::tr("Quartalsbericht Q{q} {year}", {{"q", q}, {"year", year}}),
            QString::number(year) + QStringLiteral("-Q") + QString::number(q)};
}

QStringList build_periodic(Client& client, const QString& firm, int year, int month, const QString& output_root,
                           bool quarter, bool yearly) {
    QStringList written;
    // The directory that contains the month's output path, made absolute; the period folders are
    // created beside that month's output.
    const QString base = QFileInfo(QFileInfo(client.output_path(year, month, output_root)).absolutePath())
                             .absoluteFilePath();
    std::vector<std::vector<int>> periods;
    if (quarter) {
        // Integer division finds the first month of the quarter: 8 gives 7 / 3 * 3 + 1 = 7, hence
        // months 7 to 9.
        const int q0 = (month - 1) / 3 * 3 + 1;
        periods.push_back({q0, q0 + 1, q0 + 2});
    }
    if (yearly) periods.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});

    for (const auto& months : periods) {
        const auto [title, key] = _label(year, months);
        const PeriodData d(client, year, months);
        const bool is_quarter = months.size() == 3;
        const QString folder =
            QDir(base).filePath(is_quarter ? key : QString::number(year) + QLatin1Char('-') + belvaro::tr("Jahr"));
        // Checked before the writers run, since build_period_pdf needs an existing folder.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            throw WriteError(folder, QStringLiteral("Ordner kann nicht angelegt werden"));
        const QString stem = is_quarter ? belvaro::tr("Quartalsbericht") + QLatin1Char('_') + key
                                        : belvaro::tr("Jahresbericht") + QLatin1Char('_') + QString::number(year);
        const QString pdf = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
        const QString xlsx = QDir(folder).filePath(stem + QStringLiteral(".xlsx"));
        build_period_pdf(d, client, firm, pdf, title);
        build_period_excel(d, client, firm, xlsx, title);
        written << QDir::toNativeSeparators(pdf) << QDir::toNativeSeparators(xlsx);
    }
    return written;
}

}  // namespace belvaro::periodic
