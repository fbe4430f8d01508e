// What the modal boxes and dialogs are given: the folder a file dialog starts
// in, and the text of a message box, whose paths break only where a reader
// can still follow them.
#include "ui/boxes.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace belvaro::ui {
namespace {

// Comparisons go through std::string so that a failed check prints readable text.
std::string s(const QString& t) { return t.toStdString(); }

// One folder object is carried through the whole test, so each step relies on the state the step
// before it left; the order of the calls matters.
TEST(DialogFolder, StartsHomeThenWhereTheLastChoiceWas) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString scans = tmp.path() + QStringLiteral("/scans");
    const QString june = scans + QStringLiteral("/2026-06");
    // Both scans and june must really exist, because start() falls back to the home folder once
    // the remembered folder is gone.
    ASSERT_TRUE(QDir().mkpath(june));
    DialogFolder folder;
    EXPECT_EQ(s(folder.start()), s(QDir::homePath())) << "before any choice";
    folder.chose_files({june + QStringLiteral("/a.pdf"), june + QStringLiteral("/b.pdf")});
    EXPECT_EQ(s(folder.start()), s(june)) << "the files' folder";
    folder.chose_files({});
    EXPECT_EQ(s(folder.start()), s(june)) << "a cancelled dialog changes nothing";
    folder.chose_folder(june);
    EXPECT_EQ(s(folder.start()), s(scans)) << "a chosen folder: the folder that holds it";
    folder.chose_folder(june + QLatin1Char('/'));
    EXPECT_EQ(s(folder.start()), s(scans)) << "with a closing separator";
    folder.chose_folder(QString());
    EXPECT_EQ(s(folder.start()), s(scans));
    // Makes june the remembered folder again; without this, scans would still be remembered and
    // removing june would not bring up the fallback.
    folder.chose_files({june + QStringLiteral("/c.pdf")});
    ASSERT_TRUE(QDir(june).removeRecursively());
    EXPECT_EQ(s(folder.start()), s(QDir::homePath())) << "a folder that is gone";
    // june no longer exists but its parent scans does, so the home folder expected below comes
    // from forget() and not from the missing-folder fallback.
    folder.chose_folder(june);
    folder.forget();
    EXPECT_EQ(s(folder.start()), s(QDir::homePath()));
}

TEST(DialogFolder, EachDialogKeepsItsOwn) {
    // The three accessors hand out objects that outlive a single test, so each is cleared first
    // and an earlier choice cannot leak in.
    for (DialogFolder* f : {&receipts_dialog_folder(), &chart_csv_dialog_folder(), &ai_answer_dialog_folder()})
        f->forget();
    const QString root = QDir::tempPath();
    // The csv file is never created; only the folder holding it has to exist.
    chart_csv_dialog_folder().chose_files({root + QStringLiteral("/konten.csv")});
    EXPECT_EQ(s(chart_csv_dialog_folder().start()), s(root));
    EXPECT_EQ(s(receipts_dialog_folder().start()), s(QDir::homePath()));
    EXPECT_EQ(s(ai_answer_dialog_folder().start()), s(QDir::homePath()));
    chart_csv_dialog_folder().forget();
}

// The text as shown: joiners take no room, a no-break space looks like a space.
QString shown(QString text) {
    text.remove(QChar(0x2060));
    // An ordinary no-break space in the input would be turned into a space too, so texts compared
    // through this helper must not contain one.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

TEST(KeepPathsWhole, ShowsTheSameCharactersAndLeavesOtherTextAlone) {
    const QString cases[] = {
        QStringLiteral("Syntaxfehler → /tmp/x-1/config.defekt-2026-07-14.json (letzte Sicherung geladen)"),
        QStringLiteral("Der Ordner /opt/Belvaro ist schreibgeschützt. Daten in /home/anna/.local/share."),
        QStringLiteral("liegt hier: C:\\Users\\Anna Muster\\Belvaro\\kunde.json"),
        QStringLiteral("Pfad (/srv/ablage/Ü\u0308bersicht/😀-beleg.pdf) gesichert"),
        QStringLiteral("Einstellungen → Zuordnung, Bank-/Kartengebühren, https://example.org/a-b"),
    };
    for (const QString& text : cases) EXPECT_EQ(s(shown(keep_paths_whole(text))), s(text));
    // The cases are picked by index here and below, so their order matters. This one has slashes
    // and a web address but is compared without shown(), so even an invisible added character
    // fails.
    const QString plain = cases[4];
    EXPECT_EQ(s(keep_paths_whole(plain)), s(plain)) << "no path in it";
    const QString marks = keep_paths_whole(cases[3]);
    EXPECT_FALSE(marks.contains(QStringLiteral("\u2060\u0308"))) << "a mark stays on its letter";
    EXPECT_TRUE(marks.contains(QStringLiteral("😀"))) << "a character of two halves stays whole";
}

// The lines a word-wrapping label of this width makes of the text.
QStringList lines_of(const QString& text, int width) {
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up. The width has to be set
    // before the line's start and length are read, since it decides where the line ends.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The positions count the joiners in the text, so the piece is cut out first and stripped
        // afterwards.
        lines << shown(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

TEST(KeepPathsWhole, APathBreaksOnlyAfterASeparatorPastItsFirstAndKeepsTheArrow) {
    const QString path = QStringLiteral("/tmp/belvaro-Xa1b2c/Daten/ORVANT/Belvaro/config.defekt-2026-07-14T09-30-12.json");
    const QString text = QStringLiteral("Die Einstellungsdatei war beschädigt und wurde beiseitegelegt: Ungültiges JSON "
                                        "in Zeile 3 → ") +
                         path + QStringLiteral(" (letzte Sicherung geladen)");
    const QString boxed = keep_paths_whole(text);
    const qsizetype path_start = text.indexOf(path);
    // The width varies in small steps so that the wrap falls at many different places in the same
    // text.
    for (int width = 140; width <= 900; width += 10) {
        const QStringList lines = lines_of(boxed, width);
        // Counts characters of the original text up to the current break; the lines come back
        // without joiners, so it can be compared with path_start.
        qsizetype at = 0;
        // The last line is left out because its end is the end of the text, not a wrap.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // A space at a wrap stays on the line before it. Trimming lets the endings be checked,
            // while the position below adds the untrimmed size.
            const QString line = lines[i].trimmed();
            at += lines[i].size();
            if (line.endsWith(QStringLiteral("→")))
                ADD_FAILURE() << "the arrow alone at the end of a line, width " << width;
            // Breaks exactly before or after the path are allowed. Inside it, a break after
            // "/tmp/" gives at - path_start = 5 and passes, while one after the leading slash
            // gives 1 and fails.
            if (at <= path_start || at >= path_start + path.size()) continue;
            // A break inside the path: right after a separator, not the first.
            EXPECT_TRUE(line.endsWith(QLatin1Char('/')) && at - path_start > 1)
                << "width " << width << ": " << s(lines.join(QStringLiteral(" | ")));
        }
        // The joined lines must give back the whole text, which also confirms that the positions
        // counted above are right.
        EXPECT_EQ(s(lines.join(QString())), s(text));
        const qsizetype arrow_line = std::find_if(lines.begin(), lines.end(),
                                                  [](const QString& l) { return l.contains(QStringLiteral("→")); }) -
                                     lines.begin();
        // If no line holds the arrow, the index equals the line count; the test stops here before
        // reading past the end.
        ASSERT_LT(arrow_line, lines.size());
        EXPECT_TRUE(lines[arrow_line].contains(QStringLiteral("→ /tmp/"))) << "width " << width;
    }
}

}  // namespace
}  // namespace belvaro::ui
