// Reading PDFs in the reader process: the same entries as reading in the
// program itself, settings and known hashes handed over, and files that
// crash the reader, exhaust its memory, hang or run over the file limit giving
// their error entry while the next files are read normally; files that are no
// regular files; the pool of readers; belvaro-read on such a folder.
#include "extractor/ocr.h"
#include "extractor_fixtures.h"
#include "files.h"
#include "processor.h"
#include "reader_process.h"
#include "receipt_pages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <thread>

namespace belvaro::reader {
namespace {

// The 2.6 % line matters beyond the text: the settings test takes that rate away and expects this
// same receipt to need review.
const QString kCoop = QStringLiteral(
    "COOP Bahnhof Zürich\nBahnhofplatz 1\n15.04.2026 12:30\nBrot 4.50\nMilch 1.95\nTotal CHF 6.45\nMWST 2.6% 6.45 0.16");
const QString kMigros = QStringLiteral(
    "MIGROS Bern\nMarktgasse 4\n20.04.2026 08:00\nKaffee 3.20\nTotal CHF 3.20\nMWST 8.1% 3.20 0.24");

// One page whose only character is drawn by a Type3 glyph procedure of a
// million "q" operators: rendering it (for OCR) takes the PDF library more
// than the reader may have. (Its drawing itself is small, so reading gives
// the page to the library.)
void write_q_bomb(const QString& path) {
    // Each q pushes a graphics state that no Q takes off again, so the states pile up while the
    // glyph is drawn. The two million bytes are one repeated pair, which packs to very little, so
    // the file itself stays small.
    const QByteArray glyph = QByteArray("q\n").repeated(1'000'000);
    const QByteArray packed = qCompress(glyph, 9).mid(4);  // zlib stream without Qt's length prefix
    const QByteArray text = "BT /F1 12 Tf 10 10 Td (a) Tj ET";
    // The references count on entry n of this list being object n: the page's "/Contents 4 0 R" is
    // the fourth entry, the text stream, and "/a 6 0 R" the sixth, the packed glyph. An entry put
    // in between would shift every reference behind it.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [1000] >>",
        "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
            "\nendstream",
    };
    const QByteArray pdf = fixtures::hand_made_pdf(objects);
    QFile f(path);
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but runs
    // on, without a usable file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(pdf), pdf.size());
}

// Sets an environment variable for the readers started while it lives (an
// empty value sets nothing); the old value comes back at the end.
class ScopedEnv {
public:
    // The old value is fetched in the initializer list, so before qputenv can overwrite it. With
    // an empty value the variable keeps whatever it had. A process gets its environment when it
    // starts, so the object has to exist before the reader does.
    ScopedEnv(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (!value.isEmpty()) qputenv(name_, value.toUtf8());
    }
    // had_ tells a variable that was unset from one that was set but empty; qgetenv gives an empty
    // array for both.
    ~ScopedEnv() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// GoogleTest makes a new fixture object for each test, so each has an empty folder of its own,
// which is removed with its files when the test ends.
class ReaderProcess : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString pdf(const QString& name, const QStringList& pages) {
        const QString path = dir.filePath(name);
        fixtures::write_pages_pdf(path, pages);
        return path;
    }
    // The entry as reading in this process gives it.
    static ojson here(const QString& path, processor::TargetMonth month, const DupeMap& known = {}) {
        // Reads the file a second time without a reader process, so a test compares with the
        // program's own answer instead of fixed values. It goes by the recognition settings
        // published in this process at the time of the call.
        return processor::process_pdf(path, month, known)->to_dict();
    }
};

TEST_F(ReaderProcess, GivesTheEntriesOfReadingInTheProgram) {
    const QString coop = pdf("coop.pdf", {kCoop});
    const QString two = pdf("zwei.pdf", {kCoop, kMigros});
    const QString junk = dir.filePath("kaputt.pdf");
    fixtures::write_junk_file(junk);
    const QString missing = dir.filePath("fehlt.pdf");

    ReaderClient client;
    // The junk file and the missing one go through the same client as the good ones. Their errors
    // are ordinary results of a read and must not end the reader, which the count of starts at the
    // end confirms.
    for (const QString& path : {coop, two, junk, missing}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        std::vector<std::pair<int, int>> pages;
        extractor::ReadInfo info;
        const EntryPtr e = client.read(path, {2026, 4}, {}, QStringLiteral("CHF"),
                                       [&](int page, int count, const QString&) { pages.emplace_back(page, count); },
                                       &info);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->to_dict(), here(path, {2026, 4}));
        EXPECT_FALSE(reading_crashed(*e));
        // The callback has to come once per page counted in info. This is checked for the
        // unreadable files as well, without fixing a number for them.
        EXPECT_EQ(info.pages, int(pages.size()));
    }
    extractor::ReadInfo info;
    std::vector<std::pair<int, int>> pages;
    client.read(two, {2026, 4}, {}, QStringLiteral("CHF"),
                [&](int page, int count, const QString&) { pages.emplace_back(page, count); }, &info);
    // Pages are counted from 1, and each call carries the total: a file of two pages gives (1, 2)
    // and then (2, 2).
    EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(info.pages, 2);
    EXPECT_FALSE(info.used_ocr);
    if (extractor::tesseract_available()) {
        const QString scan = dir.filePath("scan.pdf");
        fixtures::write_image_pdf(scan, {{"Restaurant Sonne", ""}, {"15.04.2026", ""}, {"Total CHF", "12.50"}});
        // The same info object is passed again, so used_ocr has to change from the false of the
        // text file to true. The empty function in place of the page callback shows that a caller
        // may do without one.
        const EntryPtr e = client.read(scan, {2026, 4}, {}, QStringLiteral("CHF"), {}, &info);
        EXPECT_TRUE(info.used_ocr);
        EXPECT_EQ(e->to_dict(), here(scan, {2026, 4}));
    }
    EXPECT_EQ(client.starts(), 1);  // one reader for all files
}

TEST_F(ReaderProcess, TakesTheSettingsSnapshotAndKnownHashes) {
    const QString coop = pdf("coop.pdf", {kCoop});
    // The map leads from a file's hash to the name of the month that already holds it. The hash is
    // taken from the file just written, so the second read below must find it.
    const DupeMap known{{file_sha256(coop), QStringLiteral("März 2026")}};
    ReaderClient client;
    EXPECT_EQ(client.read(coop, {2026, 4})->status, QStringLiteral("ok"));

    const EntryPtr dupe = client.read(coop, {2026, 4}, known);
    EXPECT_EQ(dupe->status, QStringLiteral("cross_month_dupe"));
    EXPECT_EQ(dupe->to_dict(), here(coop, {2026, 4}, known));
    EXPECT_EQ(client.read(coop, {2026, 4})->status, QStringLiteral("ok"));  // the map given is the one used

    // Settings saved while the reader runs apply from the next file.
    Config changed;
    // The receipt's rate of 2.6 % is missing from this list, so its status must turn from ok to
    // review if the running reader really took the new settings.
    changed.mwst_rates = {8.1, 0.0};
    changed.vendor_rules.clear();
    publish_recognition_settings(changed);
    const EntryPtr e = client.read(coop, {2026, 4});
    // Has to be worked out before the defaults are published again, since reading in this process
    // uses the published settings too. Swapped with the next line, it would describe the receipt
    // under the wrong rates.
    const ojson expected = here(coop, {2026, 4});
    // The settings belong to the whole process, so they are put back before the checks; later
    // tests count on the defaults.
    publish_recognition_settings(Config());
    EXPECT_EQ(e->to_dict(), expected);
    EXPECT_EQ(e->status, QStringLiteral("review"));  // 2.6 % is no rate of these settings
    EXPECT_EQ(client.starts(), 1);
}

// Each case reads a good file, the bad one and another good one through a single client. The first
// good file proves that the reader ran, the bad one ends it, and the last one needs a second
// reader.
TEST_F(ReaderProcess, FileThatEndsTheReaderGetsItsErrorEntryAndTheNextFileIsRead) {
    struct Case {
        const char* name;
        const char* seam;  // the test seam's variable naming the file, or nullptr
        bool q_bomb;
        std::chrono::milliseconds limit;
        Ending ending;
        int page;  // the page a time limit names
    };
    // The page 0 of Crash and OutOfMemory has no effect, as their reasons name no page. Only the
    // sleeping case has a short limit, so that the other two end by their own cause and not by
    // time.
    const Case cases[] = {
        {"abort", "BELVARO_READER_TEST_ABORT", false, DEFAULT_PAGE_TIME_LIMIT, Ending::Crash, 0},
        {"sleep past the limit", "BELVARO_READER_TEST_SLEEP", false, std::chrono::seconds(2), Ending::TimeLimit, 1},
        {"q bomb rendered for OCR", nullptr, true, DEFAULT_PAGE_TIME_LIMIT, Ending::OutOfMemory, 0},
    };
    const QString before = pdf("a-coop.pdf", {kCoop});
    const QString after = pdf("c-migros.pdf", {kMigros});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that cannot run here is passed over with continue, as GTEST_SKIP would leave the
        // whole test and drop the remaining cases. The printed line imitates GoogleTest's own mark
        // so that the gap shows in the log.
        if (c.q_bomb && !extractor::tesseract_available()) {
            std::printf("[ SKIPPED  ] %s: needs the tesseract program, which is not installed\n", c.name);
            continue;
        }
        if (c.q_bomb && !LIMITS_ADDRESS_SPACE) {
            std::printf("[ SKIPPED  ] %s: a sanitizer build sets no memory limit\n", c.name);
            continue;
        }
        // "sleep past the limit" becomes b-sleep-past-the-limit.pdf. Each case gets a different
        // file, and the seam's variable holds just this file name, so the good files before and
        // after are not touched by it.
        const QString bad = dir.filePath(QStringLiteral("b-%1.pdf").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        if (c.q_bomb) write_q_bomb(bad);
        else fixtures::write_pages_pdf(bad, {kCoop});
        // The object has to live until the end of the loop body, so it cannot be made inside an
        // if. A case without a seam therefore passes an unused name and an empty value, which sets
        // nothing. It stands before the client so that both readers inherit the variable.
        ScopedEnv seam(c.seam ? c.seam : "BELVARO_READER_TEST_UNUSED", c.seam ? QFileInfo(bad).fileName() : QString());

        // The empty first option leaves the choice of the reader program to the client; the second
        // is the time limit for a page.
        ReaderClient client(ReaderOptions{{}, c.limit});
        EXPECT_EQ(client.read(before, {2026, 4})->to_dict(), here(before, {2026, 4}));
        const EntryPtr e = client.read(bad, {2026, 4});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->vendor, QStringLiteral("(Fehler)"));
        EXPECT_EQ(e->status, QStringLiteral("review"));
        EXPECT_EQ(e->review_reasons, QStringList{ending_reason(c.ending, c.page)});
        // The hash has to be there although the reader died over the file, as the entry must still
        // be tied to its contents.
        EXPECT_EQ(e->file_hash, file_sha256(bad));
        EXPECT_EQ(e->source_filename, QFileInfo(bad).fileName());
        EXPECT_TRUE(reading_crashed(*e));
        EXPECT_TRUE(reading_crashed(ReceiptEntry::from_dict(e->to_dict())));  // the mark is stored with the entry
        // Neither the error nor a half-read answer may carry over: the next file gives just the
        // entry it gives without a reader process.
        EXPECT_EQ(client.read(after, {2026, 4})->to_dict(), here(after, {2026, 4}));
        // One start for the first good file and one after the bad file ended that reader. A third
        // would mean a reader replaced without need.
        EXPECT_EQ(client.starts(), 2);
    }
}

TEST_F(ReaderProcess, ReasonsTellTheEndingsApartAndOnlyTheyMarkACrash) {
    EXPECT_EQ(ending_reason(Ending::Crash), QStringLiteral("Fehler beim Lesen: Absturz – Leseprozess beendet"));
    EXPECT_EQ(ending_reason(Ending::OutOfMemory),
              QStringLiteral("Fehler beim Lesen: Speicher erschöpft – Leseprozess beendet"));
    EXPECT_EQ(ending_reason(Ending::TimeLimit),
              QStringLiteral("Fehler beim Lesen: Zeitlimit überschritten – Leseprozess beendet"));
    // A file over its own budget ends as a page over its limit does; both
    // name the page they had reached, the other endings none.
    EXPECT_EQ(ending_reason(Ending::FileTimeLimit), ending_reason(Ending::TimeLimit));
    EXPECT_EQ(ending_reason(Ending::TimeLimit, 2),
              QStringLiteral("Fehler beim Lesen: Zeitlimit überschritten auf Seite 2 – Leseprozess beendet"));
    EXPECT_EQ(ending_reason(Ending::FileTimeLimit, 2), ending_reason(Ending::TimeLimit, 2));
    EXPECT_EQ(ending_reason(Ending::Crash, 2), ending_reason(Ending::Crash));
    EXPECT_EQ(ending_reason(Ending::OutOfMemory, 2), ending_reason(Ending::OutOfMemory));
    EXPECT_TRUE(reading_crashed(*processor::failed_reading_entry(QStringLiteral("/x.pdf"), {},
                                                                    ending_reason(Ending::TimeLimit, 2))));
    // Made as an error entry as well, but with an ordinary reason: a damaged PDF that the reader
    // survived must not count as a crash.
    const auto ordinary = processor::error_entry(QStringLiteral("/x.pdf"), {}, QStringLiteral("PDF beschädigt"));
    EXPECT_FALSE(reading_crashed(*ordinary));
    ReceiptEntry edited = *processor::error_entry(QStringLiteral("/x.pdf"), {}, QStringLiteral("Absturz"));
    // The reason is now the crash reason word for word, so it cannot be what makes the answer
    // below false; the changed vendor is.
    edited.review_reasons = {ending_reason(Ending::Crash)};
    edited.vendor = QStringLiteral("Coop");  // a receipt the user has taken over is no error entry
    EXPECT_FALSE(reading_crashed(edited));
}

TEST_F(ReaderProcess, StopFromAnotherThreadEndsAReadAtOnce) {
    const QString sleeper = pdf("schlaeft.pdf", {kCoop});
    ScopedEnv seam("BELVARO_READER_TEST_SLEEP", QFileInfo(sleeper).fileName());
    ReaderClient client;
    std::thread stopper;
    // The callback runs inside read(), on this thread, and comes while the page is still being
    // worked on. It hands stop() to another thread and returns, so that read() is back to waiting
    // for the reader when the stop arrives.
    const EntryPtr e = client.read(sleeper, {2026, 4}, {}, QStringLiteral("CHF"), [&](int, int, const QString&) {
        // Holds for a single page only: assigning to a std::thread that is still joinable ends the
        // program, so a second callback must not come.
        stopper = std::thread([&client] { client.stop(); });
    });
    // Joined before anything can leave the test, as destroying a joinable thread ends the program
    // too. It also makes sure that stop() has returned before the client is looked at.
    stopper.join();
    // A stopped read gives no entry at all, which keeps it apart from a file that failed and gets
    // an error entry.
    EXPECT_EQ(e, nullptr);
    EXPECT_TRUE(client.stopped());
    // Stopping is final for a client: a later read gives null as well and, as the count below
    // shows, starts no new reader.
    EXPECT_EQ(client.read(pdf("coop.pdf", {kCoop}), {2026, 4}), nullptr);
    EXPECT_EQ(client.starts(), 1);
}

// True when process `pid` is gone or a zombie, waited for at most ten seconds.
bool process_ends(qint64 pid) {
    // 200 rounds of 50 ms make the ten seconds. A zombie counts as ended because it runs no more
    // code and only waits for its parent to collect it.
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray text = stat.readAll();
        // The second field of the stat line is the program's name in parentheses, which may itself
        // hold spaces and parentheses. Searching from the end is what finds the true close: in "12
        // (a) b) Z 1" the last one stands two characters before the state Z.
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && text.mid(close + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(ReaderProcess, EndingTheReaderEndsItsOcrProgram) {
    // An OCR program on the search path that notes its process id and hangs.
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString pid_file = dir.filePath("ocr.pid");
    // The process id is written to a temporary name and then moved, so the file is complete as
    // soon as it exists. exec puts sleep in place of the shell under the same id, so the number
    // noted is that of the process that hangs.
    fixtures::write_script(bin + QStringLiteral("/tesseract"),
                           QStringLiteral("echo $$ > '%1.tmp'; mv '%1.tmp' '%1'; exec sleep 300\n").arg(pid_file));
    const QString scan = dir.filePath("scan.pdf");
    fixtures::write_image_pdf(scan, {{"Restaurant Sonne", ""}, {"Total", "12.50"}});
    // The script's folder comes first in the search path and so wins over an installed tesseract.
    // The rest of the path stays, since the script needs mv and sleep.
    ScopedEnv path("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));

    ReaderClient client(ReaderOptions{{}, std::chrono::seconds(3)});
    const EntryPtr e = client.read(scan, {2026, 4});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->review_reasons, QStringList{ending_reason(Ending::TimeLimit, 1)});
    QFile f(pid_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the OCR program did not run";
    const qint64 pid = f.readAll().trimmed().toLongLong();
    // toLongLong gives 0 for text that is no number, and kill() with 0 would signal the test's own
    // process group. Nothing below may run with such a value.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process_ends(pid));
    // Clean-up for the failing case, so that no sleep of five minutes outlives the test.
    if (!process_ends(pid)) ::kill(pid_t(pid), SIGKILL);
}

// An OCR program `bin`/tesseract that writes its page text (with the
// permissions it is given), notes in `note` who it is, those permissions and
// where it wrote, and hangs.
void write_hanging_ocr(const QString& bin, const QString& note) {
    ASSERT_TRUE(QDir().mkpath(bin));
    // cat first takes all of the input, so whoever writes the page image is not left with a full
    // or broken pipe. "$2" is the output name without its ending. The shell creates the text file
    // with 0666 less the inherited umask, so a umask of 077 shows as 600 in the note. arg()
    // replaces only %1; the %a meant for stat has no digit and stays.
    fixtures::write_script(bin + QStringLiteral("/tesseract"),
                           QStringLiteral("cat >/dev/null; echo 'Total CHF 12.50' > \"$2.txt\"; "
                                          "echo \"$$ $(stat -c %a \"$2.txt\") $2\" > '%1.tmp'; mv '%1.tmp' '%1'; "
                                          "exec sleep 300\n")
                               .arg(note));
}

// The three fields of that note once the OCR program has written it (waited
// for at most half a minute); fewer when it did not run.
QStringList ocr_note(const QString& note) {
    QStringList seen;
    // 600 rounds of 50 ms make the half minute. The note is moved into place complete, so the
    // first successful open normally brings all three fields. Callers check for three before they
    // index the list.
    for (int i = 0; i < 600 && seen.size() < 3; ++i) {
        QFile f(note);
        if (f.open(QIODevice::ReadOnly)) seen = QString::fromUtf8(f.readAll().trimmed()).split(QLatin1Char(' '));
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
}

TEST_F(ReaderProcess, AReaderKilledInTheMiddleOfOcrLeavesNoProcessAndNoOcrOutput) {
    const QString bin = dir.filePath("bin");
    const QString tmp = dir.filePath("tmp");
    // A temporary folder of the test's own, so that anything left in it at the end can only come
    // from this run.
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QString note = dir.filePath("ocr.note");
    write_hanging_ocr(bin, note);
    const QString scan = dir.filePath("scan.pdf");
    fixtures::write_image_pdf(scan, {{"Restaurant Sonne", ""}, {"Total", "12.50"}});
    ScopedEnv path("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    ScopedEnv tmpdir("TMPDIR", tmp);

    EntryPtr e;
    // read() blocks until the file is done, so it runs on a thread of its own while this one waits
    // for the OCR program and kills the reader. e is written there and may be read here only after
    // the join.
    std::thread reading([&] {
        ReaderClient client;
        e = client.read(scan, {2026, 4});
    });
    const QStringList seen = ocr_note(note);
    ASSERT_EQ(seen.size(), 3) << "the OCR program did not run";
    const qint64 ocr_pid = seen[0].toLongLong();
    EXPECT_EQ(seen[1], QStringLiteral("600")) << "OCR output is for its owner only";
    // The third field is the output name inside the reader's private folder, so its parent
    // directory is the folder that has to disappear.
    const QString out_folder = QFileInfo(seen[2]).absolutePath();
    EXPECT_TRUE(QFileInfo(out_folder).isDir());
    EXPECT_EQ(QFileInfo(out_folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    // The reader is the OCR program's parent and leads its group.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(ocr_pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray fields = stat.readAll();
    // Behind the program's name the stat line goes on with state, parent and process group, so "S
    // 41 41 ..." gives 41 at index 1 and at index 2. value() gives an empty array past the end,
    // which turns into 0 and is caught by the check below.
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    const qint64 reader_pid = after.value(1).toLongLong();
    ASSERT_GT(reader_pid, 0);
    EXPECT_EQ(after.value(2).toLongLong(), reader_pid);
    ::kill(pid_t(reader_pid), SIGKILL);
    reading.join();

    ASSERT_TRUE(e);
    // A kill from outside looks like a crash to the client. The reason names no page, though the
    // reader was in the middle of one.
    EXPECT_EQ(e->review_reasons, QStringList{ending_reason(Ending::Crash)});
    EXPECT_TRUE(process_ends(ocr_pid)) << "the OCR program runs on";
    if (!process_ends(ocr_pid)) ::kill(pid_t(ocr_pid), SIGKILL);
    // SIGKILL cannot be caught, so the reader had no chance to tidy up. The folder must still be
    // gone once read() has returned, not at some later start.
    EXPECT_FALSE(QFileInfo::exists(out_folder)) << "the OCR output stayed behind";
    EXPECT_TRUE(QDir(tmp).entryList({"belvaro-ocr-out-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(ReaderProcess, ReaderStartRemovesOnlyTheOcrFoldersOfProcessesThatAreGone) {
    const QString tmp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    // A process that has surely ended: one started and waited for.
    QProcess done;
    done.start(QStringLiteral("true"));
    ASSERT_TRUE(done.waitForFinished());
    // QProcess gives 0 as the id once its program has ended. The number used then lies above the
    // highest process id Linux hands out (4194304), so no running process can have it.
    const qint64 gone = done.processId() > 0 ? done.processId() : 999'999'999;
    const QString stale = tmp + QStringLiteral("/belvaro-ocr-out-%1-abcdef").arg(gone);
    // The id in this name is that of the test program itself, which is running, so the folder has
    // to stay as if another reader were using it.
    const QString alive = tmp + QStringLiteral("/belvaro-ocr-out-%1-ghijkl").arg(::getpid());
    // No process id in the name: whose folder it is cannot be told, so it is left alone.
    const QString other = tmp + QStringLiteral("/belvaro-ocr-out-xyz");
    for (const QString& d : {stale, alive, other}) ASSERT_TRUE(QDir().mkpath(d));
    {
        // With a file inside, the folder cannot be removed by a plain rmdir; the contents have to
        // go too. The block closes the file before the reader starts.
        QFile page(stale + QStringLiteral("/page.txt"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("Total CHF 12.50");
    }
    ScopedEnv tmpdir("TMPDIR", tmp);
    ReaderClient client;
    // start() brings the reader up without a file to read. The old folder has to be gone by the
    // time it returns, as nothing waits before the checks.
    ASSERT_TRUE(client.start());
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(alive));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(ReaderProcess, PageCallbackThatThrowsLeavesNoAnswersForTheNextFile) {
    const QString two = pdf("zwei.pdf", {kCoop, kMigros});
    const QString migros = pdf("migros.pdf", {kMigros});
    ReaderClient client;
    // The exception leaves read() after the first of two pages, when answers for the second may
    // still be on their way. Taken up by the next read, they would be mistaken for those of
    // migros.pdf.
    EXPECT_THROW(client.read(two, {2026, 4}, {}, QStringLiteral("CHF"),
                             [](int, int, const QString&) { throw std::runtime_error("abgebrochen"); }),
                 std::runtime_error);
    EXPECT_EQ(client.read(migros, {2026, 4})->to_dict(), here(migros, {2026, 4}));
}

TEST_F(ReaderProcess, MissingReaderProgramGivesAnErrorEntry) {
    const QString coop = pdf("coop.pdf", {kCoop});
    // The first option is the path of the reader program; here it leads to a folder that does not
    // exist, so no start can succeed.
    ReaderClient client(ReaderOptions{dir.filePath("fehlt/belvaro-reader")});
    const EntryPtr e = client.read(coop, {2026, 4});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->vendor, QStringLiteral("(Fehler)"));
    ASSERT_EQ(e->review_reasons.size(), 1);
    EXPECT_TRUE(e->review_reasons[0].startsWith(QStringLiteral("Fehler beim Lesen: Leseprogramm ")))
        << e->review_reasons[0].toStdString();
    EXPECT_FALSE(reading_crashed(*e));  // the file itself was never opened
    // The hash is there without any reader having run, so it must not depend on one.
    EXPECT_EQ(e->file_hash, file_sha256(coop));
}

TEST_F(ReaderProcess, FileLimitEndsAFileWhosePagesEachStayWithinThePageLimit) {
    // Four short pages, each read by an OCR program that takes a second:
    // every page is well within the page limit, the file is not.
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    fixtures::write_script(bin + QStringLiteral("/tesseract"), QStringLiteral("cat >/dev/null; sleep 1; echo Seite >\"$2.txt\"\n"));
    ScopedEnv path("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    const QString slow = pdf("langsam.pdf", {"A", "B", "C", "D"});
    const QString coop = pdf("coop.pdf", {kCoop});

    // A page limit of one second still gives the file ten minutes, the default page limit reaches
    // the upper bound, and a page limit of thirty minutes gives a budget of the same length.
    EXPECT_EQ(default_file_time_limit(std::chrono::seconds(1)), std::chrono::minutes(10));
    // However many pages a file has, its budget stays bounded.
    EXPECT_EQ(default_file_time_limit(DEFAULT_PAGE_TIME_LIMIT), MAX_FILE_TIME_LIMIT);
    EXPECT_EQ(default_file_time_limit(std::chrono::minutes(30)), std::chrono::minutes(30));

    // The third option is the budget for the whole file. With about a second per page, 2.5 seconds
    // run out during page 3, or during page 2 on a slow machine, while no page comes near its own
    // three seconds.
    ReaderClient client(ReaderOptions{{}, std::chrono::seconds(3), std::chrono::milliseconds(2500)});
    int reached = 0;
    // The callback announces a page before it is finished, so the last number it brought is the
    // page the reader was on when the budget ran out. That number is expected in the reason.
    const EntryPtr e = client.read(slow, {2026, 4}, {}, QStringLiteral("CHF"),
                                   [&](int page, int, const QString&) { reached = page; });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->vendor, QStringLiteral("(Fehler)"));
    // It names the page it had reached: past the first, before the last.
    EXPECT_GE(reached, 2);
    EXPECT_LE(reached, 3);
    EXPECT_EQ(e->review_reasons, QStringList{ending_reason(Ending::FileTimeLimit, reached)});
    EXPECT_EQ(e->file_hash, file_sha256(slow));
    EXPECT_EQ(client.read(coop, {2026, 4})->to_dict(), here(coop, {2026, 4}));
    EXPECT_EQ(client.starts(), 2);
}

TEST_F(ReaderProcess, APageOverItsLimitIsNamedInTheFilesOneErrorEntry) {
    // An OCR program quick on the first page that hangs on the second.
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString seen = dir.filePath("ocr.seen");
    // The file ocr.seen is the script's memory between its calls: the first page finds it missing,
    // creates it and answers, the second finds it and hangs. Every page starts the program anew,
    // so nothing else could tell them apart.
    fixtures::write_script(bin + QStringLiteral("/tesseract"),
                           QStringLiteral("cat >/dev/null; if [ -e '%1' ]; then exec sleep 300; fi; : > '%1'; "
                                          "echo Seite >\"$2.txt\"\n")
                               .arg(seen));
    ScopedEnv path("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    const QString two = pdf("zwei.pdf", {"A", "B"});

    ReaderClient client(ReaderOptions{{}, std::chrono::seconds(3)});
    const EntryPtr e = client.read(two, {2026, 4});
    ASSERT_TRUE(e);
    EXPECT_TRUE(QFileInfo::exists(seen)) << "the OCR program did not run";
    EXPECT_EQ(e->vendor, QStringLiteral("(Fehler)"));
    // The sentence is written out in full here, not built with ending_reason, so this test also
    // fixes the text that the user sees. The first page was read, yet the file gives one error
    // entry and no partial result.
    EXPECT_EQ(e->review_reasons,
              QStringList{QStringLiteral("Fehler beim Lesen: Zeitlimit überschritten auf Seite 2 – Leseprozess beendet")});
    EXPECT_TRUE(reading_crashed(*e));
    EXPECT_EQ(e->file_hash, file_sha256(two));
}

TEST_F(ReaderProcess, OnlyRegularFilesAreRead) {
    // A link to a device that never ends and a FIFO nobody writes: read or
    // hashed they would hold the reader (and once the program) for ever.
    const QString zero = dir.filePath("a-zero.pdf");
    // The link has an ordinary .pdf name, so the check has to follow it and look at what it leads
    // to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString fifo = dir.filePath("b-fifo.pdf");
    // Opening a FIFO for reading already blocks until somebody opens it for writing, so it has to
    // be recognised before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString coop = pdf("c-coop.pdf", {kCoop});
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {zero, "Fehler beim Lesen: keine gewöhnliche Datei (Gerätedatei)"},
        {fifo, "Fehler beim Lesen: keine gewöhnliche Datei (FIFO)"},
        {dir.path() + QStringLiteral("/"), "Fehler beim Lesen: keine gewöhnliche Datei (Ordner)"},
    };
    ReaderClient client(ReaderOptions{{}, std::chrono::seconds(5)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(processor::irregular_file_reason(c.path).has_value(), true);
        const EntryPtr e = client.read(c.path, {2026, 4});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->vendor, QStringLiteral("(Fehler)"));
        EXPECT_EQ(e->review_reasons, QStringList{QString::fromUtf8(c.reason)});
        // An empty hash is the sign that nothing was read: hashing /dev/zero would never come to
        // an end. The page limit of five seconds would show as a different reason.
        EXPECT_TRUE(e->file_hash.isEmpty());
        EXPECT_FALSE(reading_crashed(*e));
        EXPECT_EQ(processor::process_pdf(c.path, {2026, 4})->to_dict(), e->to_dict());
    }
    EXPECT_FALSE(processor::irregular_file_reason(coop));
    // A missing file is not reported as irregular; it goes on to the normal reading, which has its
    // own error for it.
    EXPECT_FALSE(processor::irregular_file_reason(dir.filePath("fehlt.pdf")));
    EXPECT_EQ(client.read(coop, {2026, 4})->to_dict(), here(coop, {2026, 4}));
    EXPECT_EQ(client.starts(), 1);
}

// Every file read through the pool as the program hands them over: each
// submitted once a lane is free; the results in the order of the files.
std::vector<ReaderPool::Result> read_through(ReaderPool& pool, const QStringList& files) {
    std::vector<ReaderPool::Result> results;
    // Waits for at most a second, then moves out all results whose turn has come. While an early
    // file is still being read, finished later ones stay in the pool, so one call may well bring
    // nothing; the loops below call it again.
    const auto take = [&] {
        pool.wait_for_result(std::chrono::seconds(1));
        while (auto r = pool.take_in_order()) results.push_back(std::move(*r));
    };
    for (const QString& path : files) {
        while (!pool.has_free_lane()) take();
        // The file goes in only after has_free_lane() is true, so the pool does not pile up work.
        // The final loop then empties it, and the results match the files index by index.
        pool.submit({path, {2026, 4}, {}, QStringLiteral("CHF")});
    }
    while (pool.outstanding() > 0) take();
    return results;
}

TEST_F(ReaderProcess, PoolGivesResultsInOrderAndErrorEntriesForExactlyTheFilesThatEndTheirReader) {
    // The hanging file comes early and finishes last; the crashing one sits
    // among good ones. Three readers, so results arrive out of order.
    QStringList files;
    for (const char* name : {"a", "b-sleep", "c", "d-abort", "e", "f", "g"})
        files << pdf(QString::fromLatin1(name) + QStringLiteral(".pdf"), {kCoop});
    // Each seam names one file and is inherited by every reader of the pool, so it does not matter
    // which lane gets that file.
    ScopedEnv sleep_seam("BELVARO_READER_TEST_SLEEP", QStringLiteral("b-sleep.pdf"));
    ScopedEnv abort_seam("BELVARO_READER_TEST_ABORT", QStringLiteral("d-abort.pdf"));

    ReaderPool pool(3, ReaderOptions{{}, std::chrono::seconds(3)});
    EXPECT_EQ(pool.size(), 3);
    // The good files behind the sleeper are done long before it: they wait for it.
    const std::vector<ReaderPool::Result> results = read_through(pool, files);
    ASSERT_EQ(results.size(), std::size_t(files.size()));
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(files[int(i)].toStdString());
        // Tickets count from 1 in the order of submitting, so file index 0 has ticket 1. An entry
        // under the wrong ticket would put one receipt's data under another's name.
        EXPECT_EQ(results[i].ticket, i + 1);
        ASSERT_TRUE(results[i].entry);
        const QString name = QFileInfo(files[int(i)]).fileName();
        EXPECT_EQ(results[i].entry->source_filename, name);
        if (name == QLatin1StringView("b-sleep.pdf"))
            EXPECT_EQ(results[i].entry->review_reasons, QStringList{ending_reason(Ending::TimeLimit, 1)});
        else if (name == QLatin1StringView("d-abort.pdf"))
            EXPECT_EQ(results[i].entry->review_reasons, QStringList{ending_reason(Ending::Crash)});
        else
            EXPECT_EQ(results[i].entry->to_dict(), here(files[int(i)], {2026, 4}));
    }
    // b and d each end their reader, and e is handed over after both. So at least a third reader
    // is needed, however the files were spread over the lanes.
    EXPECT_GE(pool.starts(), 3);

    // The lane whose reader died starts a new one for its next file.
    ReaderPool single(1, ReaderOptions{{}, std::chrono::seconds(3)});
    // Index 3 is d-abort.pdf and index 4 is e.pdf. Both are submitted at once to a pool with one
    // lane, so the second has to wait and outlast the death of the reader before it.
    single.submit({files[3], {2026, 4}, {}, QStringLiteral("CHF")});
    single.submit({files[4], {2026, 4}, {}, QStringLiteral("CHF")});
    std::vector<ReaderPool::Result> again;
    while (single.outstanding() > 0) {
        single.wait_for_result(std::chrono::seconds(1));
        while (auto r = single.take_in_order()) again.push_back(std::move(*r));
    }
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].entry->review_reasons, QStringList{ending_reason(Ending::Crash)});
    EXPECT_EQ(again[1].entry->to_dict(), here(files[4], {2026, 4}));
    EXPECT_EQ(single.starts(), 2);
}

TEST_F(ReaderProcess, PoolStartsAnotherReaderOnlyWhenTheWaitingWorkIsWorthIt) {
    const auto read_all = [](ReaderPool& pool, const QStringList& files) {
        // The pool learns how much work is coming before the first file is handed over; that
        // number is part of what it weighs when it decides on another reader.
        pool.set_waiting(int(files.size()));
        return read_through(pool, files);
    };

    // Two text files: the second takes the first reader far less time than
    // starting another would (a second start needs the first file to take
    // twice a start).
    const QStringList quick{pdf("a.pdf", {kCoop}), pdf("b.pdf", {kCoop})};
    ReaderPool few(4);
    // The first reader starts as the pool is made, before any file is handed over.
    for (QDeadlineTimer limit(30'000); few.starts() == 0 && !limit.hasExpired();) QThread::msleep(5);
    EXPECT_EQ(few.starts(), 1);
    const auto read = read_all(few, quick);
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].entry->to_dict(), here(quick[int(i)], {2026, 4}));
    // Four lanes are allowed, yet one reader did both files: the size of a pool is an upper bound
    // and not the number of readers it starts.
    EXPECT_EQ(few.starts(), 1);
    EXPECT_EQ(few.open_lanes(), 1);

    // A file that holds its reader: the files behind it get readers of their
    // own instead of waiting for it.
    ScopedEnv seam("BELVARO_READER_TEST_SLEEP", QStringLiteral("s-schlaeft.pdf"));
    // The sleeping file comes first, so the two quick ones would wait three seconds behind it if
    // the pool stayed with one reader.
    const QStringList held{pdf("s-schlaeft.pdf", {kCoop}), quick[0], quick[1]};
    ReaderPool more(4, ReaderOptions{{}, std::chrono::seconds(3)});
    const auto after = read_all(more, held);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].entry->review_reasons, QStringList{ending_reason(Ending::TimeLimit, 1)});
    EXPECT_EQ(after[1].entry->to_dict(), here(quick[0], {2026, 4}));
    EXPECT_EQ(after[2].entry->to_dict(), here(quick[1], {2026, 4}));
    EXPECT_GE(more.open_lanes(), 2);
}

TEST_F(ReaderProcess, StoppedPoolKeepsWhatFinishedAndCutsTheRestShort) {
    const QString sleeper = pdf("a-schlaeft.pdf", {kCoop});
    const QString coop = pdf("b-coop.pdf", {kCoop});
    ScopedEnv seam("BELVARO_READER_TEST_SLEEP", QFileInfo(sleeper).fileName());
    // The page limit is left at its default, so the sleeper is still being read when the pool is
    // stopped. The second lane is what lets the other file finish meanwhile.
    ReaderPool pool(2);
    pool.submit({sleeper, {2026, 4}, {}, QStringLiteral("CHF")});
    pool.submit({coop, {2026, 4}, {}, QStringLiteral("CHF")});
    // The good file finishes behind the sleeper, which holds the order.
    while (pool.wait_for_result(std::chrono::seconds(30)) == false) {}
    // Ticket 2 is finished, but ticket 1 is not, so nothing may be given out in order yet.
    EXPECT_FALSE(pool.take_in_order());
    pool.stop();
    EXPECT_TRUE(pool.stopped());
    // After a stop the order no longer holds results back: whatever is finished comes out under
    // its own ticket, here 2, and the file cut short gives no result at all. It must not be
    // counted as outstanding either, or a caller waiting for zero would wait for ever.
    const std::vector<ReaderPool::Result> kept = pool.take_finished_after_stop();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].ticket, 2u);
    EXPECT_EQ(kept[0].entry->to_dict(), here(coop, {2026, 4}));
    EXPECT_EQ(pool.outstanding(), 0);
}

// The preview's answers as the program reads them: the rows of an image go as
// one byte for a white row, else a tag and the row; a wrong shape is refused.
TEST(ReaderRenderAnswers, ImagesSizesAndRefusalsRoundTrip) {
    QImage image(5, 3, QImage::Format_RGB888);
    image.fill(Qt::white);
    image.setPixelColor(2, 1, QColor(10, 20, 30));
    const QByteArray rows = encoded_rows(image);
    // Three tags and one coloured row of 5 pixels at 3 bytes make 18 bytes. The coloured row's tag
    // is at 1 and its pixels at 2 to 16, so the last row's tag is at 17. QImage pads each row to a
    // multiple of four bytes, here 16; the padding byte must not be sent.
    ASSERT_EQ(rows.size(), 3 + 5 * 3);
    EXPECT_EQ(rows[0], WHITE_ROW);
    EXPECT_EQ(rows[1], PIXEL_ROW);
    EXPECT_EQ(rows.mid(2, 15), QByteArray(reinterpret_cast<const char*>(image.constScanLine(1)), 15));
    EXPECT_EQ(rows[17], WHITE_ROW);

    // The header carries the measures and the number of row bytes to follow, not the rows
    // themselves.
    const RenderAnswer header = read_render_answer(image_answer(5, 3, rows.size()));
    EXPECT_EQ(header.kind, RenderAnswer::Kind::Image);
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.bytes, rows.size());
    const RenderAnswer sizes = read_render_answer(sizes_answer({QSizeF(595, 842), QSizeF(420, 595)}));
    ASSERT_EQ(sizes.sizes.size(), 2u);
    EXPECT_EQ(sizes.sizes[1], QSizeF(420, 595));
    const RenderAnswer refused = read_render_answer(not_rendered_answer(QStringLiteral("kaputt"), true));
    EXPECT_EQ(refused.kind, RenderAnswer::Kind::NotRendered);
    EXPECT_TRUE(refused.too_costly);
    EXPECT_EQ(refused.text.toStdString(), "kaputt");

    // The request is wrapped under the key "render", and only the inner object is parsed.
    const RenderRequest r = render_request_from_json(render_request({QStringLiteral("/a.pdf"), 2, 1.5}).at("render"));
    EXPECT_EQ(r.path.toStdString(), "/a.pdf");
    EXPECT_EQ(r.page, 2);
    EXPECT_EQ(r.scale, 1.5);
    // In turn: an image without its other fields, a size with one number instead of two, an
    // unknown kind of answer, and a text that is a number.
    for (const ojson& bad : {ojson{{"image", {{"width", 5}}}}, ojson{{"sizes", {{595}}}}, ojson{{"other", 1}},
                             ojson{{"not_rendered", {{"text", 3}, {"too_costly", false}}}}})
        EXPECT_THROW(read_render_answer(bad), nlohmann::json::exception) << bad.dump();
}

TEST(ReaderSettings, EveryFieldRoundTripsAndAWrongShapeIsRefused) {
    RecognitionSettings s;
    // Every field gets a value unlike its default. A field forgotten in both directions would
    // otherwise come back with its default and look like a good round trip.
    s.vendor_rules = {ojson{{"pattern", "(?i)kiosk"}, {"name", "Kiosk"}, {"category", "Verpflegung"}, {"mwst", 2.6}}};
    s.categories = {QStringLiteral("Reisen"), QStringLiteral("Büro")};
    s.mwst_rates = {7.7, 2.5};
    s.currencies = {QStringLiteral("CHF"), QStringLiteral("CZK")};
    s.ocr_language = QStringLiteral("deu+eng");
    s.ocr_dpi = 200;
    const RecognitionSettings defaults;
    const ojson j = settings_to_json(s);
    const RecognitionSettings back = settings_from_json(j);
    // Equal counts together with the contains() check below mean that the JSON has exactly the
    // keys of the table, with no extra one.
    ASSERT_EQ(j.size(), SETTINGS_FIELDS.size());
    for (const SettingsField& f : SETTINGS_FIELDS) {
        SCOPED_TRACE(f.key);
        EXPECT_TRUE(j.contains(f.key));
        // The table holds pointers to members of different types, so the comparison is written
        // once and visit picks the type. A field added to the table but not set above fails the
        // first check.
        std::visit(
            [&](auto member) {
                EXPECT_NE(s.*member, defaults.*member) << "set this field to a value other than its default";
                EXPECT_EQ(back.*member, s.*member);
            },
            f.member);
    }
    // Each field missing or of the wrong shape.
    const ojson good = settings_to_json(s);
    // One fault at a time, on an otherwise good object. 300.5 is no whole number, and 2 to the
    // power of 40 is one but does not fit into a 32-bit int, so it has to be refused and not cut
    // off.
    const std::vector<std::pair<const char*, ojson>> wrong{
        {"vendor_rules", ojson::array({1})},       {"categories", ojson{{"a", "b"}}},
        {"categories", ojson::array({1})},         {"mwst_rates", ojson::array({"8.1"})},
        {"currencies", "CHF"},                     {"currencies", ojson::array({nullptr})},
        {"ocr_language", 1},                       {"ocr_dpi", 300.5},
        {"ocr_dpi", 1LL << 40},
    };
    for (const auto& [key, value] : wrong) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        ojson bad = good;
        bad[key] = value;
        EXPECT_THROW(settings_from_json(bad), std::invalid_argument);
    }
    for (const SettingsField& f : SETTINGS_FIELDS) {
        SCOPED_TRACE(std::string("without ") + f.key);
        ojson bad = good;
        bad.erase(f.key);
        EXPECT_THROW(settings_from_json(bad), std::invalid_argument);
    }
    EXPECT_THROW(settings_from_json(ojson::array()), std::invalid_argument);
}

// belvaro-read over a folder: one line per file on its output, exit 0.
struct ToolRun {
    // -1 stays when the tool did not finish in time, -2 stands for an end by a signal; any other
    // value is the tool's own exit code.
    int exit_code = -1;
    QList<ojson> lines;
};

ToolRun run_tool(const QStringList& args, const QProcessEnvironment& env) {
    ToolRun out;
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro-read");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, args);
    if (!p.waitForFinished(600'000)) {
        p.kill();
        p.waitForFinished();
        return out;
    }
    out.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        const auto j = parse_json(line.toStdString());
        // A line that is no JSON is kept as a string, so the number of lines still tells how many
        // the tool printed.
        out.lines << (j ? *j : ojson("unreadable: " + line.toStdString()));
    }
    return out;
}

TEST_F(ReaderProcess, ReadToolGoesOnAfterFilesThatEndTheReader) {
    if (!QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro-read")).isExecutable())
        GTEST_SKIP() << "belvaro-read is not built (the command-line tools are off: BELVARO_BUILD_TOOLS)";
    struct Case {
        const char* name;
        QStringList files;  // "bomb", "abort", "sleep", "zero" or a good receipt
        QStringList expected_vendors;
        QStringList options;
        Ending sleep_ending = Ending::TimeLimit;
    };
    // The limits are chosen so that only the cause under test can end a file: the bomb has 120
    // seconds per page and so runs out of memory first, and the sleeper in the third case has 60
    // seconds per page but 2 for the file.
    const Case cases[] = {
        {"q bomb between two good receipts", {"good", "bomb", "good"}, {"Coop", "(Fehler)", "Coop"},
         {"--page-limit", "120"}},
        {"abort and sleep", {"abort", "good", "sleep", "good"}, {"(Fehler)", "Coop", "(Fehler)", "Coop"},
         {"--page-limit", "2", "--jobs", "2"}},
        {"sleep past the file limit, one reader", {"good", "sleep", "good"}, {"Coop", "(Fehler)", "Coop"},
         {"--jobs", "1", "--file-limit", "2", "--page-limit", "60"}, Ending::FileTimeLimit},
        {"link to /dev/zero beside a good receipt", {"zero", "good"}, {"(Fehler)", "Coop"}, {"--page-limit", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.files.contains(QStringLiteral("bomb")) && !LIMITS_ADDRESS_SPACE) {
            std::printf("[ SKIPPED  ] %s: a sanitizer build sets no memory limit\n", c.name);
            continue;
        }
        const bool ocr = extractor::tesseract_available();
        QTemporaryDir folder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (int i = 0; i < c.files.size(); ++i) {
            // The index in front, as in 0-good.pdf, keeps equal kinds apart and makes the order of
            // the names that of the list, so output line i belongs to file i.
            const QString path = folder.filePath(QStringLiteral("%1-%2.pdf").arg(i).arg(c.files[i]));
            if (c.files[i] == QLatin1StringView("bomb")) write_q_bomb(path);
            else if (c.files[i] == QLatin1StringView("zero")) ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
            else fixtures::write_pages_pdf(path, {kCoop});
            // The variable goes into the tool's environment only, from where its readers inherit
            // it. It holds one name, so a case can have one aborting file and one sleeping file.
            if (c.files[i] == QLatin1StringView("abort"))
                env.insert(QStringLiteral("BELVARO_READER_TEST_ABORT"), QFileInfo(path).fileName());
            if (c.files[i] == QLatin1StringView("sleep"))
                env.insert(QStringLiteral("BELVARO_READER_TEST_SLEEP"), QFileInfo(path).fileName());
        }
        const ToolRun run = run_tool(c.options + QStringList{folder.path(), "2026", "4"}, env);
        // Files that could not be read are results, not a failure of the tool, so the exit code
        // stays 0.
        EXPECT_EQ(run.exit_code, 0);
        ASSERT_EQ(run.lines.size(), c.files.size());
        for (int i = 0; i < c.files.size(); ++i) {
            SCOPED_TRACE(i);
            // Without OCR the bomb's page is only read for its (empty) text.
            if (c.files[i] == QLatin1StringView("bomb") && !ocr) continue;
            EXPECT_EQ(QString::fromStdString(run.lines[i].value("vendor", "")), c.expected_vendors[i]);
            const std::map<QString, QString> reasons_of{
                {"bomb", ending_reason(Ending::OutOfMemory)},
                {"abort", ending_reason(Ending::Crash)},
                {"sleep", ending_reason(c.sleep_ending, 1)},
                {"zero", QStringLiteral("Fehler beim Lesen: keine gewöhnliche Datei (Gerätedatei)")}};
            // A good file has no entry in this map and must then come with an empty list of
            // reasons.
            const auto reason = reasons_of.find(c.files[i]);
            const ojson reasons = run.lines[i].value("reasons", ojson::array());
            if (reason != reasons_of.end()) EXPECT_EQ(reasons, ojson::array({reason->second}));
            else EXPECT_EQ(reasons, ojson::array());
        }
    }
}

TEST_F(ReaderProcess, ReadToolEndedBySignalEndsItsReadersAndLeavesNoOcrOutput) {
    if (!QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro-read")).isExecutable())
        GTEST_SKIP() << "belvaro-read is not built (the command-line tools are off: BELVARO_BUILD_TOOLS)";
    const QString bin = dir.filePath("bin");
    const QString tmp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QString note = dir.filePath("ocr.note");
    write_hanging_ocr(bin, note);
    QTemporaryDir folder;
    fixtures::write_image_pdf(folder.filePath("scan.pdf"), {{"Restaurant Sonne", ""}, {"Total", "12.50"}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("TMPDIR"), tmp);

    // Killed outright, it leaves its readers to find that out (within a
    // second) and remove their OCR output themselves.
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(sig);
        // Without this the next round would find the note of the round before and take the id of a
        // process long gone.
        QFile::remove(note);
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro-read"),
                   {QStringLiteral("--jobs"), QStringLiteral("1"), folder.path(), QStringLiteral("2026"),
                    QStringLiteral("4")});
        ASSERT_TRUE(tool.waitForStarted());
        const QStringList seen = ocr_note(note);
        ASSERT_EQ(seen.size(), 3) << "the OCR program did not run";
        const qint64 ocr_pid = seen[0].toLongLong();
        const QString out_folder = QFileInfo(seen[2]).absolutePath();
        // Checked before the signal, as the later check that the folder is gone would prove
        // nothing if it had never existed.
        EXPECT_TRUE(QFileInfo(out_folder).isDir());

        ::kill(pid_t(tool.processId()), sig);
        ASSERT_TRUE(tool.waitForFinished(30'000));
        // QProcess reports CrashExit for a process ended by a signal. A tool that tidied up and
        // then left with a normal exit code would hide from its caller that it was interrupted.
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit) << "it ends by the signal";
        EXPECT_TRUE(tool.readAllStandardOutput().isEmpty()) << "a run cut short prints no entries";
        EXPECT_TRUE(process_ends(ocr_pid)) << "the OCR program runs on";
        if (!process_ends(ocr_pid)) ::kill(pid_t(ocr_pid), SIGKILL);
        // After SIGKILL the readers tidy up on their own, possibly after the tool has ended, so
        // the folder gets up to ten seconds to disappear.
        for (QDeadlineTimer limit(10'000); QFileInfo::exists(out_folder) && !limit.hasExpired();) QThread::msleep(20);
        EXPECT_FALSE(QFileInfo::exists(out_folder)) << "the OCR output stayed behind";
        EXPECT_TRUE(QDir(tmp).entryList({"belvaro-ocr-out-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // Nor anything else of a run that could end itself (its settings sandbox included).
        if (sig != SIGKILL) {
            // After SIGTERM and SIGINT the temporary folder must be empty, hidden names included.
            // SIGKILL leaves the tool no chance to remove its own files, so it is left out here.
            EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
    }
}

TEST_F(ReaderProcess, AFileWhoseNameIsNoUtf8IsListedAndAskedToBeRenamed) {
    if (!QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro-read")).isExecutable())
        GTEST_SKIP() << "belvaro-read is not built (the command-line tools are off: BELVARO_BUILD_TOOLS)";
    QTemporaryDir folder;
    fixtures::write_pages_pdf(folder.filePath("coop.pdf"), {kCoop});
    // "Quittung_Zürich.pdf" as an old zip tool writes it: Latin-1, no UTF-8.
    const QByteArray raw = QFile::encodeName(folder.path()) + "/Quittung_Z\xfcrich.pdf";
    {
        const QByteArray bytes = *read_file(folder.filePath("coop.pdf"));
        // Created with the system call, because a QString cannot carry the lone byte 0xFC through
        // to the file name. The bytes are a good receipt's, so only the name can be the cause of
        // the error.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    // Decoding replaces the byte with U+FFFD, so this text no longer leads back to the file on
    // disk. That is why the entry has no hash and asks for a new name.
    const QString listed = QFile::decodeName(raw);
    const QString reason = QStringLiteral("Dateiname ist kein gültiges UTF-8 – bitte umbenennen und neu hinzufügen");
    // Read in this process, as the window lists it.
    const EntryPtr here_entry = processor::process_pdf(listed, {2026, 4});
    EXPECT_EQ(here_entry->review_reasons, QStringList{reason});
    EXPECT_EQ(here_entry->status, QString(Status::NEEDS_REVIEW));
    EXPECT_EQ(here_entry->source_filename, QStringLiteral("Quittung_Z\uFFFDrich.pdf"));
    EXPECT_EQ(here_entry->file_hash, QString());
    // The name the month file keeps is text: it survives a round trip.
    EXPECT_EQ(ReceiptEntry::from_dict(ojson::parse(here_entry->to_dict().dump())).source_path, listed);

    const ToolRun run = run_tool({folder.path(), "2026", "4"}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 2);  // in code-point order of the names: "Q" before "c"
    EXPECT_EQ(QString::fromStdString(run.lines[0].value("file", "")), here_entry->source_filename);
    EXPECT_EQ(run.lines[0].value("reasons", ojson::array()), ojson::array({reason}));
    EXPECT_EQ(QString::fromStdString(run.lines[1].value("vendor", "")), QStringLiteral("Coop"));
}

}  // namespace
}  // namespace belvaro::reader
