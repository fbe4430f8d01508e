/*
 * Checks the way from the bytes of an exported chart of accounts to a list of numbers and names.
 * read_text_file finds the encoding and gives text; parse_accounts_csv then splits it, finds the
 * columns and drops rows without a usable account number. The parsing tests start from text in
 * memory and the decoding tests from files written byte by byte into a temporary folder. The last
 * test runs both steps in a row, as an import needs them.
 */
#include "workspace/chart_import.h"
#include "workspace/workspace_errors.h"
#include "workspace/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using belvaro::Account;
namespace ws = belvaro::workspace;

namespace {

// Puts a result into one string such as [1000|Kasse][1020|Bank], so a single comparison covers
// numbers, names, order and count. No accounts give an empty string.
std::string show(const std::vector<Account>& accounts) {
    std::string out;
    for (const auto& a : accounts) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely about "[" + std::string.
        out += '[';
        out += a.number.toStdString();
        out += '|';
        out += a.name.toStdString();
        out += ']';
    }
    return out;
}

// The file is not opened in text mode, so line ends and byte-order marks reach the disk as given.
// It is closed when f goes out of scope, so the caller can read the path at once.
QString write_bytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

struct ParseCase {
    const char* what;
    const char* text;
    const char* expected;
};

}  // namespace

TEST(ChartImport, ParsesTheCommonExportLayouts) {
    // 1, 10 and 1234567 are no account numbers, 1000 and 6570.10 are. A row that ends before the
    // name column keeps its number with an empty name. Where each line has one comma and one
    // semicolon the comma wins: the first cell is then "1000;Kasse", which is no number, and
    // nothing is read. Commas inside quotes do not count, so with quoted names the semicolon
    // splits.
    const ParseCase cases[] = {
        {"semicolon with header", "Konto;Bezeichnung\n1020;Bank\n2000;Kreditoren\n", "[1020|Bank][2000|Kreditoren]"},
        {"header in the other order", "Bezeichnung;Konto\nBank;1020\nPrivat;2850\n", "[1020|Bank][2850|Privat]"},
        {"combined header word is the name column", "Kontobezeichnung;Konto\nBank;1020\n", "[1020|Bank]"},
        {"only a name header: number column by content", "Bezeichnung;Kto\nBank;1020\nKasse;1000\n",
         "[1020|Bank][1000|Kasse]"},
        {"comma without header", "1000,Kasse\n1020,Bank\n", "[1000|Kasse][1020|Bank]"},
        {"tab separated, CR LF", "Konto\tBezeichnung\r\n1000\tKasse\r\n", "[1000|Kasse]"},
        {"class headings skipped, decimal kept",
         "Konto;Bezeichnung\n1;Aktiven\n10;Umlaufvermögen\n1000;Kasse\n6570.10;Software-Abos\n1234567;Zu lang\n",
         "[1000|Kasse][6570.10|Software-Abos]"},
        {"first of a repeated number wins", "Konto;Bezeichnung\n1020;Bank A\n1020;Bank B\n", "[1020|Bank A]"},
        {"header word inside a longer word", "Notiz;Konto\nx;1020\ny;1000\n", ""},
        {"accented capitals match", "NUMÉRO;LIBELLÉ\n1000;Caisse\n", "[1000|Caisse]"},
        {"comma preferred among equally consistent separators", "1000;Kasse, Hauptkasse\n1020;Bank, UBS\n", ""},
        {"quoted names decide for the semicolon", "1000;\"Kasse, Hauptkasse\"\n1020;\"Bank, UBS\"\n",
         "[1000|Kasse, Hauptkasse][1020|Bank, UBS]"},
        {"quoted names decide for the semicolon, CR LF", "1000;\"Kasse, Hauptkasse\"\r\n1020;\"Bank, UBS\"\r\n",
         "[1000|Kasse, Hauptkasse][1020|Bank, UBS]"},
        {"quoted names decide for the semicolon, lone CR", "1000;\"Kasse, Hauptkasse\"\r1020;\"Bank, UBS\"\r",
         "[1000|Kasse, Hauptkasse][1020|Bank, UBS]"},
        {"title line taken as data and skipped", "Kontenplan Muster AG\n1000;Kasse\n1020;Bank\n",
         "[1000|Kasse][1020|Bank]"},
        {"no cell at the name column", "Konto;Bezeichnung\n1020\n1000;Kasse\n", "[1020|][1000|Kasse]"},
        {"cells trimmed, no-break space too", "Konto;Bezeichnung\n 1020\u00a0; Bank \n", "[1020|Bank]"},
        {"lone CR line ends", "Konto;Bezeichnung\r1020;Bank\r2000;Kreditoren\r", "[1020|Bank][2000|Kreditoren]"},
        {"blank lines and separator-only lines dropped", "\n;;\nKonto;Bezeichnung\n\n1020;Bank\n", "[1020|Bank]"},
        {"control characters leave the names", "Konto;Bezeichnung\n6940;Bankspesen\x1a\n1000;\x01Kas\x7fse\x1f\n",
         "[6940|Bankspesen][1000|Kasse]"},
        {"header only", "Konto;Bezeichnung\n", ""},
        {"no column of numbers", "a;b\nc;d\n", ""},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(show(ws::parse_accounts_csv(QString::fromUtf8(c.text))), c.expected);
    }
}

TEST(ChartImport, NumberColumnByContentNeedsHalfTheRows) {
    // Ten body rows: a column needs five account numbers.
    QString four, five;
    // There is no header, so only the content can show the number column. The first text has the
    // numbers 1000 to 1003 and six hyphens, one number short of half; the second has 1004 as well.
    // Its five rows with a hyphen are then dropped.
    for (int i = 0; i < 10; ++i) {
        four += QStringLiteral("%1;x\n").arg(i < 4 ? QString::number(1000 + i) : QStringLiteral("-"));
        five += QStringLiteral("%1;x\n").arg(i < 5 ? QString::number(1000 + i) : QStringLiteral("-"));
    }
    EXPECT_TRUE(ws::parse_accounts_csv(four).empty());
    EXPECT_EQ(ws::parse_accounts_csv(five).size(), 5u);
}

TEST(ChartImport, DetectsTheSeparator) {
    // Separators inside quotes are not counted, so x,"a;b",y splits at the comma. A comma in just
    // one of three lines is enough, and a text with no separator gives the semicolon.
    const std::pair<const char*, char> cases[] = {
        {"a;b;c\nd;e;f\n", ';'},
        {"a,b\nc,d\n", ','},
        {"a\tb\nc\td\n", '\t'},
        {"\"a\";\"b\"\n", ';'},
        {"x,\"a;b\",y\n", ','},
        {"nothing to split\n", ';'},
        {"a,b\nc\nd\n", ','},
        {"1;\"a, b\"\r\n2;\"c, d\"\r\n", ';'},
        {"1;\"a, b\"\r2;\"c, d\"\r", ';'},
    };
    for (const auto& [text, sep] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ws::detect_separator(QString::fromUtf8(text)), QLatin1Char(sep));
    }
}

namespace {

// `text` as UTF-16 in the given byte order, with or without a byte-order mark.
QByteArray utf16(const QString& text, bool little, bool mark) {
    QByteArray out;
    if (mark) out = little ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    for (const QChar c : text) {
        // Takes the two bytes by value, so the result does not depend on the byte order of the
        // machine. The euro sign, 0x20AC, becomes AC 20 in little and 20 AC in big order.
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
    }
    return out;
}

}  // namespace

TEST(TextFile, DecodesUtf16ThenUtf8ThenWindows1252ThenLatin1) {
    QTemporaryDir dir;
    // C0 AF and ED A0 80 have the shape of UTF-8 but are not valid, so they are read as
    // Windows-1252. That has no character for 81, so FC 81 is read as Latin-1 as a whole. Without
    // a mark, UTF-16 needs an even length and a zero byte in every pair. Bytes with a zero inside
    // are given with their length, since the literal alone would end there.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"UTF-8", QByteArray("B\xc3\xbcro"), QStringLiteral("Büro")},
        {"UTF-8 with byte-order mark", QByteArray("\xef\xbb\xbf" "Konto"), QStringLiteral("Konto")},
        {"Windows-1252 umlaut and euro sign", QByteArray("B\xfcro \x80"), QStringLiteral("Büro €")},
        {"overlong UTF-8 is not UTF-8", QByteArray("\xc0\xaf"), QStringLiteral("À¯")},
        {"encoded surrogate is not UTF-8", QByteArray("\xed\xa0\x80"), QStringLiteral("í\u00a0€")},
        {"undefined Windows-1252 byte gives Latin-1", QByteArray("\xfc\x81"), QStringLiteral("ü\u0081")},
        {"line ends kept", QByteArray("a\r\nb\rc\n"), QStringLiteral("a\r\nb\rc\n")},
        {"UTF-16LE with mark", utf16(QStringLiteral("Büro €\r\n"), true, true), QStringLiteral("Büro €\r\n")},
        {"UTF-16BE with mark", utf16(QStringLiteral("Büro €"), false, true), QStringLiteral("Büro €")},
        {"UTF-16LE without mark", utf16(QStringLiteral("6500;Büro"), true, false), QStringLiteral("6500;Büro")},
        {"UTF-16BE without mark", utf16(QStringLiteral("6500;Büro"), false, false), QStringLiteral("6500;Büro")},
        {"a mark and nothing else", QByteArray("\xff\xfe"), QString()},
        {"odd length is no UTF-16", QByteArray("a\0b", 3), QString::fromLatin1("a\0b", 3)},
        {"a zero byte not in every pair", QByteArray("a\0bc", 4), QString::fromLatin1("a\0bc", 4)},
        {"a mark wins over Windows-1252", QByteArray("\xff\xfe" "a\0", 4), QStringLiteral("a")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ws::read_text_file(write_bytes(dir, QStringLiteral("f%1.csv").arg(n++), c.bytes)), c.expected);
    }
}

TEST(TextFile, UnreadableFilesRaise) {
    QTemporaryDir dir;
    EXPECT_THROW(ws::read_text_file(dir.filePath(QStringLiteral("missing.csv"))), ws::ReadError);
    // A folder exists but cannot be read as a file. It must raise the same error and not pass for
    // an empty text, which would look like a chart without accounts.
    EXPECT_THROW(ws::read_text_file(dir.path()), ws::ReadError);
}

TEST(ChartImport, FileInWindows1252OrWithByteOrderMarkImports) {
    QTemporaryDir dir;
    // Excel's "Unicode Text": UTF-16LE with a mark, tab-separated.
    const QString unicode = write_bytes(dir, QStringLiteral("u.txt"),
                                        utf16(QStringLiteral("Konto\tBezeichnung\r\n6500\tBüromaterial €\r\n"), true, true));
    EXPECT_EQ(show(ws::parse_accounts_csv(ws::read_text_file(unicode))), "[6500|Büromaterial €]");
    const QString cp1252 = write_bytes(dir, QStringLiteral("a.csv"), QByteArray("Konto;Bezeichnung\r\n6500;B\xfcromaterial\r\n"));
    // FC followed by a plain letter is not valid UTF-8, so the umlaut arrives only through the
    // fallback to Windows-1252.
    EXPECT_EQ(show(ws::parse_accounts_csv(ws::read_text_file(cp1252))), "[6500|Büromaterial]");
    const QString bom = write_bytes(dir, QStringLiteral("b.csv"), QByteArray("\xef\xbb\xbf" "Konto;Bezeichnung\n1020;Bank\n"));
    const QString text = ws::read_text_file(bom);
    // A mark left in the text would become part of the first header cell, in front of "Konto". It
    // is checked before parsing, so that a failure points to the decoding.
    EXPECT_TRUE(text.startsWith(QLatin1String("Konto")));
    EXPECT_EQ(show(ws::parse_accounts_csv(text)), "[1020|Bank]");
}
