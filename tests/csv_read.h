#pragma once
// A strict reader of the journal files, written apart from the writer: one
// byte-order mark, ";" between fields, CR LF after every record (also the
// last), fields in double quotes with doubled inner quotes. Anything else
// (a bare CR or LF outside quotes, text after a closing quote, a missing
// record end) is reported as an error.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace csvtest {

struct Table {
    std::vector<QStringList> records;
    QString error;  // empty when the bytes are well formed
};

inline Table read_journal(const QByteArray& bytes) {
    Table t;
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        t.error = QStringLiteral("no byte-order mark");
        return t;
    }
    const QByteArray b = bytes.mid(3);
    QStringList record;
    QByteArray fieldBytes;
    qsizetype i = 0;
    const qsizetype n = b.size();
    while (i < n) {
        if (b[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    t.error = QStringLiteral("open quote");
                    return t;
                }
                if (b[i] == '"') {
                    if (i + 1 < n && b[i + 1] == '"') {
                        fieldBytes += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                fieldBytes += b[i++];
            }
            if (i < n && b[i] != ';' && b[i] != '\r') {
                t.error = QStringLiteral("text after a closing quote");
                return t;
            }
        }
        while (i < n && b[i] != ';' && b[i] != '\r' && b[i] != '\n' && b[i] != '"') fieldBytes += b[i++];
        if (i >= n) {
            t.error = QStringLiteral("last record without CR LF");
            return t;
        }
        if (b[i] == ';') {
            record << QString::fromUtf8(fieldBytes);
            fieldBytes.clear();
            ++i;
        } else if (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') {
            record << QString::fromUtf8(fieldBytes);
            fieldBytes.clear();
            t.records.push_back(record);
            record.clear();
            i += 2;
        } else {
            t.error = QStringLiteral("stray quote, CR or LF at byte %1").arg(i + 3);
            return t;
        }
    }
    return t;
}

}  // namespace csvtest
