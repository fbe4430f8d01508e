/*
 * Reads finished workbooks back for the tests in two ways. One unpacks the XML parts with `unzip`
 * and gives the cells as stored, with formula and style; the other lets LibreOffice convert the
 * sheets to CSV and gives what a spreadsheet program makes of them. Both need an outside program,
 * which the availability checks look for. Failures throw nothing: a part that can't be unpacked
 * comes back as empty text, a failed conversion as an empty map with the reason in `error`.
 */
#include "xlsx_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

namespace belvaro::testing {

// `unzip -p` writes the part to standard output, so nothing is unpacked to disk. A missing
// program, a missing part and a run over 30 seconds all give an empty string, the same as an empty
// part.
QString xlsx_part(const QString& xlsx, const QString& part) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, part});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool unzip_available() { return !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty(); }
bool soffice_available() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

namespace {

// Cells refer to these texts by position, so each `si` element must give exactly one entry, even
// an empty one. Text split into formatted runs is joined: runs "To" and "tal" become "Total".
QStringList shared_strings(const QString& xml) {
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool in_si = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) {
            in_si = true;
            current.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("t") && in_si) {
            current += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            in_si = false;
            out << current;
        }
    }
    return out;
}

}  // namespace

// Pairs names with parts by position: the first name in workbook.xml goes with sheet1.xml, the
// second with sheet2.xml. It relies on the workbook numbering its parts in that order.
std::vector<XlsxSheet> read_xlsx(const QString& xlsx) {
    std::vector<XlsxSheet> sheets;
    const QStringList strings = shared_strings(xlsx_part(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    QXmlStreamReader wb(xlsx_part(xlsx, QStringLiteral("xl/workbook.xml")));
    QStringList names;
    while (!wb.atEnd()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet"))
            names << wb.attributes().value(QLatin1String("name")).toString();
    }
    for (int i = 0; i < names.size(); ++i) {
        XlsxSheet s;
        s.name = names[i];
        s.xml = xlsx_part(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1));
        QXmlStreamReader r(s.xml);
        QString ref, type;
        XlsxCell cell;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("c")) {
                ref = r.attributes().value(QLatin1String("r")).toString();
                type = r.attributes().value(QLatin1String("t")).toString();
                // Starts each cell afresh, so that one without a formula or value doesn't keep
                // those of the cell before.
                cell = XlsxCell{};
                // A cell without a style attribute gets 0, as an empty text converts to 0.
                cell.style = r.attributes().value(QLatin1String("s")).toInt();
            } else if (r.isStartElement() && r.name() == QLatin1String("f")) {
                cell.formula = r.readElementText();
            } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
                const QString v = r.readElementText();
                // For type "s" the stored value is an index: 2 means the third shared string, and
                // an index out of range gives an empty text. Other types keep their text as
                // stored.
                cell.value = type == QLatin1String("s") ? strings.value(v.toInt()) : v;
            } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
                // Stored at the closing tag, so cells with only a style are listed too.
                s.cells[ref] = cell;
            }
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

namespace {

// Reads one record from `pos` and leaves `pos` behind its line break, so calls in a row walk
// through the text. Inside quotes, commas and line breaks belong to the field and a doubled quote
// stands for one: a,"b ""x"", c" gives two fields, a and b "x", c.
QStringList parse_csv_line_fields(const QString& text, int& pos) {
    QStringList fields;
    QString field;
    bool quoted = false;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (pos < text.size() && text[pos] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            break;
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // The last field has no comma after it and is added here; an empty line therefore gives one
    // empty field.
    fields << field;
    return fields;
}

}  // namespace

// Converts the workbook in a LibreOffice profile of its own, so neither the user's settings nor a
// running instance takes part and `recalc` alone sets the recalculation mode. The result maps
// sheet names to rows; `error` may be null and is left alone on success.
std::map<QString, std::vector<QStringList>> libreoffice_csv(const QString& xlsx, bool recalc, QString* error) {
    std::map<QString, std::vector<QStringList>> out;
    QTemporaryDir tmp;
    const QString profile = tmp.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile xcu(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!xcu.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("profile not writable");
        return out;
    }
    // OOXMLRecalcMode: 0 always recalculate, 1 never.
    xcu.write(QStringLiteral(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                  "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                  "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
                  "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>%1</value></prop></item>\n"
                  "</oor:items>\n")
                  .arg(recalc ? 0 : 1)
                  .toUtf8());
    // Closing writes the settings to disk before soffice starts and reads them.
    xcu.close();
    const QString outdir = tmp.filePath(QStringLiteral("out"));
    QDir().mkpath(outdir);
    QProcess p;
    // Puts error output into the same stream, so the messages below hold all that soffice printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
             QStringLiteral("--outdir"), outdir, xlsx});
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        if (error) *error = QStringLiteral("soffice failed: ") + QString::fromUtf8(p.readAll());
        return out;
    }
    // Each sheet's file is named after workbook and sheet: for book.xlsx, book-Journal.csv gives
    // the key Journal.
    const QString base = QFileInfo(xlsx).completeBaseName() + QLatin1Char('-');
    for (const QFileInfo& fi : QDir(outdir).entryInfoList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        std::vector<QStringList> rows;
        int pos = 0;
        while (pos < text.size()) rows.push_back(parse_csv_line_fields(text, pos));
        QString name = fi.completeBaseName();
        if (name.startsWith(base)) name = name.mid(base.size());
        out[name] = rows;
    }
    // soffice can end with exit code 0 without writing a file, so an empty result is reported as
    // well.
    if (out.empty() && error) *error = QStringLiteral("no CSV written: ") + QString::fromUtf8(p.readAll());
    return out;
}

// Row and column count from 1, as in a spreadsheet: row 2, column 3 reads rows[1], field 2. A row
// out of range throws, while a missing column or text that is no number gives 0. "12.5%" gives
// 0.125.
double csv_number(const std::vector<QStringList>& rows, int row, int col) {
    QString v = rows.at(static_cast<size_t>(row - 1)).value(col - 1);
    if (v.endsWith(QLatin1Char('%'))) {
        v.chop(1);
        return v.toDouble() / 100.0;
    }
    return v.toDouble();
}

}  // namespace belvaro::testing
