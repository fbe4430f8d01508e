#pragma once
// Reads back what the tests need of a written workbook: the XML parts (through
// the unzip program), and each sheet's cells with value, formula and style.
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace belvaro::testing {

// One part of the zip file ("xl/styles.xml"); empty when missing.
QString xlsx_part(const QString& xlsx, const QString& part);

struct XlsxCell {
    QString value;    // shared strings resolved; numbers as written
    QString formula;  // without "=", "" for none
    int style = 0;
};

struct XlsxSheet {
    QString name;
    QString xml;
    std::map<QString, XlsxCell> cells;  // by reference "G12"
    const XlsxCell* cell(const QString& ref) const {
        auto it = cells.find(ref);
        return it == cells.end() ? nullptr : &it->second;
    }
};

// The sheets in workbook order.
std::vector<XlsxSheet> read_xlsx(const QString& xlsx);

// True when the unzip program can be run.
bool unzip_available();

// LibreOffice: soffice found on PATH.
bool soffice_available();

// Converts every sheet of a workbook to CSV with headless LibreOffice (raw
// values, one file per sheet) using a private profile; with `recalc` the
// profile makes it recalculate every formula on loading, else it shows the
// stored results. Sheet name -> rows of fields; empty with `error` set on
// failure.
std::map<QString, std::vector<QStringList>> libreoffice_csv(const QString& xlsx, bool recalc, QString* error);

// The field of a CSV sheet at row and column (from 1) as a number; the
// percentages LibreOffice writes as shown ("8.1%") are read as 0.081.
double csv_number(const std::vector<QStringList>& rows, int row, int col);

}  // namespace belvaro::testing
