// The OCR program: where it is found, how it is run (arguments, a gray PGM on
// standard input, the "eng" retry, the timeout) and real runs on scans.
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/pdf_document.h"
#include "extractor/pdf_text.h"
#include "extractor_fixtures.h"
#include "text/pytext.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <thread>

using namespace belvaro::extractor;

namespace {

// Runs the OCR functions against small shell scripts that imitate the program, and against an
// installed Tesseract where one is found. A script logs its arguments and keeps the image it was
// given, so that the command line and the page data can be checked once ocr_image has returned.
// The chosen program, the timeout, the stop flag and the environment belong to the whole process,
// which is why the fixture and the tests put them back. Search tests build folders with candidates
// and ask find_tesseract directly, while the real runs draw receipts and look for the printed
// amounts.
QString read_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Ocr : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString log() const { return path(QStringLiteral("runs.log")); }

    // Installs a fake OCR program: it logs its arguments (one run per line,
    // each argument followed by "|"), keeps its image (the file named by its
    // first argument, or its standard input) and then runs `tail`, whose
    // standard output becomes the text output the run was asked for.
    void fake(const QString& tail) {
        const QString program = path(QStringLiteral("fake-tesseract"));
        // The image is copied before the tail runs, so it is kept even if the tail fails or hangs.
        // When the second argument is not "stdout", exec sends all later output to that base path
        // plus ".txt". The three texts are filled in by one arg call, so a percent sign inside a
        // path or the tail is not taken for a place marker.
        fixtures::write_script(program, QStringLiteral("for a in \"$@\"; do printf '%s|' \"$a\"; done >>'%1'\n"
                                                       "echo >>'%1'\n"
                                                       "case \"$1\" in stdin) cat ;; *) cat \"$1\" ;; esac >'%2'\n"
                                                       "case \"$2\" in stdout) ;; *) exec >\"$2.txt\" ;; esac\n%3\n")
                                            .arg(log(), path(QStringLiteral("input.pgm")), tail));
        set_tesseract_program(program);
    }
    // The runs as logged, with the image's descriptor path shown as "IMAGE"
    // and the outputs' base path in their private folder as "OUT".
    QStringList runs() const {
        QStringList out = belvaro::text::splitlines(read_text(log()));
        for (QString& run : out) {
            // Descriptor numbers and folder names change from run to run.
            // "/dev/fd/7|/tmp/belvaro-ocr-out-ab/page|-l|deu|" becomes "IMAGE|OUT|-l|deu|", which
            // can be compared with a fixed text.
            run.replace(QRegularExpression(QStringLiteral("^/dev/fd/[0-9]+\\|")), QStringLiteral("IMAGE|"));
            run.replace(QRegularExpression(QStringLiteral("\\|/[^|]*/belvaro-ocr-out-[^/|]+/page\\|")), QStringLiteral("|OUT|"));
        }
        return out;
    }
    // Image files of this process's OCR runs still in the temporary folder.
    static QStringList image_files() {
        // Only files are listed, so the private output folders, whose names start the same way, do
        // not count.
        return QDir(QDir::tempPath()).entryList({QStringLiteral("belvaro-ocr-*")}, QDir::Files | QDir::Hidden);
    }

    static QImage page_image() {
        QImage image(200, 100, QImage::Format_RGB888);
        image.fill(Qt::white);
        // One red pixel off the diagonal on a white page shows both that the colour is turned into
        // gray and that rows and columns are not swapped.
        image.setPixelColor(3, 2, QColor(255, 0, 0));
        return image;
    }
    // A stop left by a test run before in the same process stops nothing here.
    void SetUp() override { set_ocr_stopped(false); }
    // Program and timeout outlast a test, so a fake script in a deleted folder or a 300 ms limit
    // would otherwise reach the next one.
    void TearDown() override {
        use_tesseract(init_ocr());
        set_ocr_timeout(DEFAULT_OCR_TIMEOUT);
    }
};

}  // namespace

TEST_F(Ocr, FailedLanguageIsRetriedOnceInEnglish) {
    // The script joins its arguments with spaces and succeeds only if "-l eng " is among them. The
    // run with "deu" ends with code 1 and causes the retry.
    fake(QStringLiteral("case \"$*\" in *\"-l eng \"*) echo 'Total 45.50'; exit 0;; esac\n"
                        "echo 'Failed loading language' >&2; exit 1"));
    EXPECT_EQ(belvaro::text::strip(ocr_image(page_image(), QStringLiteral("deu"))).toStdString(), "Total 45.50");
    EXPECT_EQ(runs(), (QStringList{QStringLiteral("IMAGE|OUT|-l|deu|--psm|4|txt|tsv|"),
                                   QStringLiteral("IMAGE|OUT|-l|eng|--psm|4|txt|tsv|")}));
    // The image arrives as an uncompressed 8-bit gray PGM file.
    QFile input(path(QStringLiteral("input.pgm")));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const QByteArray bytes = input.readAll();
    // The header takes 15 bytes and each pixel one more, so the whole file has 15 + 20000 = 20015
    // bytes, without padding or comments.
    const QByteArray header = "P5\n200 100\n255\n";
    ASSERT_TRUE(bytes.startsWith(header));
    EXPECT_EQ(bytes.size(), header.size() + 200 * 100);
    const QImage sent = QImage::fromData(bytes, "PGM");
    ASSERT_EQ(sent.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(sent.size(), QSize(200, 100));
    EXPECT_EQ(sent.pixelColor(0, 0), QColor(255, 255, 255));
    // Qt weighs red with 11/32, so 255 becomes 2805 / 32 = 87 in all three channels.
    EXPECT_EQ(sent.pixelColor(3, 2), QColor(qGray(255, 0, 0), qGray(255, 0, 0), qGray(255, 0, 0)));
}

TEST_F(Ocr, WithoutATemporaryFolderThePageGoesThroughStandardInput) {
    fake(QStringLiteral("echo read"));
    const QByteArray saved = qgetenv("TMPDIR");
    // The temporary folder is looked up through TMPDIR, and one that does not exist leaves no
    // place for the image or the output files. The fixture's own folder was made earlier and is
    // not affected.
    qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("no-such-folder"))));
    const QString text = ocr_image(page_image(), QStringLiteral("deu"));
    qputenv("TMPDIR", saved);
    // A null array means that the variable was not set at all; qputenv would have left it set but
    // empty.
    if (saved.isNull()) qunsetenv("TMPDIR");
    EXPECT_EQ(text.trimmed().toStdString(), "read");
    // Without files there is one output only, so the "txt" and "tsv" arguments are absent and the
    // text comes from standard output.
    EXPECT_EQ(runs(), QStringList{QStringLiteral("stdin|stdout|-l|deu|--psm|4|")});
    QFile input(path(QStringLiteral("input.pgm")));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_EQ(input.readAll().size(), QByteArray("P5\n200 100\n255\n").size() + 200 * 100);
}

TEST_F(Ocr, SecondFailureGivesNoText) {
    // The script prints something and then fails. Its partial text must be dropped after the run
    // in "deu" as well as after the retry in "eng".
    fake(QStringLiteral("echo 'half a text'; exit 3"));
    EXPECT_TRUE(ocr_image(page_image(), QStringLiteral("deu")).isEmpty());
    EXPECT_EQ(runs().size(), 2);
}

TEST_F(Ocr, LanguageSettingIsOneArgumentAndChecked) {
    fake(QStringLiteral("echo ok"));
    // Each value breaks the form of language names joined by "+": a space with an option, a path,
    // nothing, an empty part at either end, a semicolon. None may reach the command line; "eng" is
    // used from the start, so there is one run and no retry.
    for (const char* bad : {"deu -c tessedit_write_images=1", "../deu", "", "deu+", "+eng", "de;rm"}) {
        // The log is appended to, so it is cleared to leave only this round's run.
        QFile::remove(log());
        EXPECT_FALSE(is_valid_ocr_language(QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(ocr_image(page_image(), QString::fromLatin1(bad)).trimmed().toStdString(), "ok");
        EXPECT_EQ(runs(), QStringList{QStringLiteral("IMAGE|OUT|-l|eng|--psm|4|txt|tsv|")}) << bad;
    }
    for (const char* good : {"deu", "deu+eng", "chi_sim", "Fraktur"}) EXPECT_TRUE(is_valid_ocr_language(QString::fromLatin1(good))) << good;
}

TEST_F(Ocr, HangingProgramIsKilledAndNotRetried) {
    // With exec the sleep takes the place of the shell, so ending the process ends the sleep
    // itself and leaves no child behind that holds the output open.
    fake(QStringLiteral("exec sleep 60"));
    set_ocr_timeout(std::chrono::milliseconds(300));
    EXPECT_TRUE(ocr_image(page_image(), QStringLiteral("deu")).isEmpty());
    // A timeout counts differently from an error code: a second attempt could take just as long,
    // so there is none.
    EXPECT_EQ(runs().size(), 1);
}

TEST_F(Ocr, ProgramThatCannotStartGivesNoTextWithoutRetry) {
    set_tesseract_program(path(QStringLiteral("gone/tesseract")));
    // Available means that a program is set, not that it can be started; the failure shows only
    // when a page is read.
    EXPECT_TRUE(tesseract_available());
    EXPECT_TRUE(ocr_image(page_image(), QStringLiteral("deu")).isEmpty());

    // A short page of a PDF then reads as OCR, with an empty text.
    fixtures::write_receipt_pdf(path(QStringLiteral("short.pdf")), {{"Kiosk", "3.50"}});
    const PageText page = extract_page_text(path(QStringLiteral("short.pdf")), 0);
    // The page counts as read by OCR even though the program never ran, so an empty text together
    // with this flag is a possible result.
    EXPECT_TRUE(page.used_ocr);
    EXPECT_TRUE(page.text.isEmpty());
}

TEST_F(Ocr, SearchOrderPortableThenSearchPathThenInstallFolders) {
    const QString program_dir = path(QStringLiteral("app"));
    const QString path_dir = path(QStringLiteral("bin"));
    const QString install = path(QStringLiteral("opt/tesseract"));
    // Only "Tesseract-OCR" gets a language data folder, so the two portable copies can be told
    // apart by it later.
    for (const QString& d : {program_dir + "/Tesseract-OCR/tessdata", path_dir, path(QStringLiteral("opt"))}) {
        ASSERT_TRUE(QDir().mkpath(d));
    }
    fixtures::write_script(program_dir + "/Tesseract-OCR/tesseract", QString());
    fixtures::write_script(path_dir + "/tesseract", QString());
    fixtures::write_script(install, QString());
    // The search path and the install list both begin with a place that does not exist; the search
    // has to go on to the next one.
    TesseractSearch where{program_dir, QStringLiteral("/nonexistent:") + path_dir, {path(QStringLiteral("none")), install}};

    TesseractLocation found = find_tesseract(where);
    EXPECT_EQ(found.source, TesseractLocation::Source::Portable);
    EXPECT_EQ(found.program, program_dir + "/Tesseract-OCR/tesseract");
    EXPECT_EQ(found.tessdata, program_dir + "/Tesseract-OCR/tessdata");

    // "tesseract/tesseract" comes before "Tesseract-OCR/tesseract".
    ASSERT_TRUE(QDir().mkpath(program_dir + "/tesseract"));
    fixtures::write_script(program_dir + "/tesseract/tesseract", QString());
    found = find_tesseract(where);
    EXPECT_EQ(found.program, program_dir + "/tesseract/tesseract");
    EXPECT_TRUE(found.tessdata.isEmpty());  // no tessdata beside this copy

    // Takes away both portable copies at once. From here on the current winner is removed at each
    // step, so that the next place in the order shows.
    QDir(program_dir).removeRecursively();
    found = find_tesseract(where);
    EXPECT_EQ(found.source, TesseractLocation::Source::SearchPath);
    EXPECT_EQ(found.program, path_dir + "/tesseract");

    QFile::remove(path_dir + "/tesseract");
    found = find_tesseract(where);
    EXPECT_EQ(found.source, TesseractLocation::Source::InstallFolder);
    EXPECT_EQ(found.program, install);

    QFile::remove(install);
    EXPECT_FALSE(find_tesseract(where).found());
}

TEST_F(Ocr, OnlyRegularExecutableFilesCount) {
    // A folder named "tesseract" beside the program and on the search path,
    // a plain file without execute permission, and relative search-path
    // entries that would name the current folder.
    const QString program_dir = path(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(program_dir + "/tesseract"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("bin/tesseract"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("plain"))));
    QFile plain(path(QStringLiteral("plain/tesseract")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // This script could be run, but only the relative entries below lead to it once the current
    // folder is changed.
    fixtures::write_script(path(QStringLiteral("tesseract")), QString());  // in the current folder below

    const QString old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The search path holds a folder called "tesseract", a file that is not executable, an empty
    // entry, "." and the relative "bin". The install list adds another folder and a relative name.
    // Each must be passed over, or the result would depend on where the program was started.
    const TesseractSearch where{program_dir,
                                path(QStringLiteral("bin")) + ":" + path(QStringLiteral("plain")) + "::.:bin",
                                {path(QStringLiteral("app/tesseract")), QStringLiteral("tesseract")}};
    const TesseractLocation found = find_tesseract(where);
    // The old folder is set again before the check, so a failure cannot leave later tests in a
    // folder that is about to be deleted.
    QDir::setCurrent(old_cwd);
    EXPECT_FALSE(found.found()) << found.program.toStdString();
}

TEST_F(Ocr, PortableLanguageDataIsHandedOnThroughTheEnvironment) {
    const QByteArray inherited = qgetenv("TESSDATA_PREFIX");
    const QString program_dir = path(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(program_dir + "/Tesseract-OCR"));
    // The script writes the two variables it sees to the text output, so the recognised text shows
    // what environment the program was given.
    fixtures::write_script(program_dir + "/Tesseract-OCR/tesseract",
                           QStringLiteral("cat >/dev/null\necho \"$TESSDATA_PREFIX|$OMP_THREAD_LIMIT\" >\"$2.txt\""));
    const TesseractSearch where{program_dir, QString(), {}};

    // Without a "tessdata" folder the variable keeps its value.
    use_tesseract(find_tesseract(where));
    EXPECT_EQ(qgetenv("TESSDATA_PREFIX"), inherited);

    ASSERT_TRUE(QDir().mkpath(program_dir + "/Tesseract-OCR/tessdata"));
    // The search has to run again, because the data folder is noted in the location when the
    // program is found, not when it is used.
    use_tesseract(find_tesseract(where));
    const QString expected = program_dir + "/Tesseract-OCR/tessdata";
    // The expected text is the data folder, "|" and the thread limit: "1" by default, or the value
    // already set outside, which must not be overwritten.
    EXPECT_EQ(ocr_image(page_image(), QStringLiteral("deu")).trimmed(),
              expected + "|" +
                  (qEnvironmentVariableIsSet("OMP_THREAD_LIMIT") ? qEnvironmentVariable("OMP_THREAD_LIMIT") : "1"));
    if (inherited.isNull()) qunsetenv("TESSDATA_PREFIX");
    else qputenv("TESSDATA_PREFIX", inherited);
}

TEST_F(Ocr, ShutDownEndsARunningProgram) {
    const QString started = path(QStringLiteral("started"));
    // The marker file is created after the image was copied, so once it exists the program has
    // started and has read its input.
    fake(QStringLiteral("touch '%1'\nexec sleep 60").arg(started));
    QString text = QStringLiteral("not yet");
    std::atomic<bool> returned{false};
    // The main thread reads the text only after join, so a plain QString is enough; the flag is
    // polled while the thread runs and therefore has to be atomic.
    std::thread reader([&] {
        text = ocr_image(page_image(), QStringLiteral("deu"));
        returned = true;
    });
    // Until the program runs; a run that never starts ends the wait too.
    while (!QFileInfo::exists(started) && !returned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(QFileInfo::exists(started)) << "the OCR program did not start";
    // The page's file has no name while the program reads it: a reader
    // ended now leaves no image behind.
    EXPECT_EQ(image_files(), QStringList());
    // The stop reaches a run that is already going on in another thread. As only one run is logged
    // in the end, it does not lead to the retry in English.
    set_ocr_stopped(true);
    reader.join();  // well before the 180 s timeout
    // Cleared again once the reader has ended; while it is set, later pages would not be read.
    set_ocr_stopped(false);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(runs().size(), 1);
}

TEST_F(Ocr, RealTesseractReadsAScannedReceipt) {
    const TesseractLocation& system = init_ocr();
    if (!system.found()) GTEST_SKIP() << "tesseract is not installed; the real OCR run is skipped";
    // The fixture may still hold another program at this point, so the one just found is chosen
    // explicitly.
    set_tesseract_program(system.program);
    const QString pdf = path(QStringLiteral("scan.pdf"));
    fixtures::write_image_pdf(pdf, {{"Restaurant Sonne", ""},
                                    {"Cappuccino", "4.80"},
                                    {"Total", "CHF 45.50"}});
    // Makes sure that the text checked below can come from OCR only.
    ASSERT_TRUE(belvaro::text::strip(page_text_layer(pdf, 0)).isEmpty());  // image only
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_TRUE(page.used_ocr);
    EXPECT_TRUE(page.text.contains(QStringLiteral("45.50"))) << page.text.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("Total"))) << page.text.toStdString();

    // With OCR unavailable the (empty) text layer comes back.
    set_tesseract_program(QString());
    const PageText layer = extract_page_text(pdf, 0);
    EXPECT_FALSE(layer.used_ocr);
}

// The one run that also gives the words: its page text is byte for byte what
// the program prints on its standard output, and the words are the text's.
TEST_F(Ocr, RealTesseractGivesTheTextOfStandardOutputAndItsWords) {
    const TesseractLocation& system = init_ocr();
    if (!system.found()) GTEST_SKIP() << "tesseract is not installed; the real OCR run is skipped";
    set_tesseract_program(system.program);
    QImage image(900, 420, QImage::Format_Grayscale8);
    image.fill(255);
    {
        // The painter lives in a block of its own, so it has finished drawing before the image is
        // saved and read.
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(34);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(30, 80), QStringLiteral("Bäckerei Sonne AG"));
        p.drawText(QPointF(30, 160), QStringLiteral("03.04.2026 14:22"));
        p.drawText(QPointF(30, 240), QStringLiteral("TOTAL CHF   19.46"));
        p.drawText(QPointF(30, 320), QStringLiteral("Bar 20.00  Rückgeld 0.54"));
    }
    const QString pgm = path(QStringLiteral("page.pgm"));
    ASSERT_TRUE(image.save(pgm, "PGM"));
    QProcess bare;
    // The direct run gets the same default thread limit as the runs made by the tested code, so
    // both work under the same conditions when their output is compared byte by byte.
    bare.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("OMP_THREAD_LIMIT"))) env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return env;
    }());
    bare.start(system.program, {pgm, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("deu"),
                                QStringLiteral("--psm"), QStringLiteral("4")});
    ASSERT_TRUE(bare.waitForFinished(120'000));
    const QByteArray printed = bare.readAllStandardOutput();
    ASSERT_FALSE(printed.isEmpty());

    const OcrResult read = ocr_image_words(image, QStringLiteral("deu"));
    // Compared as bytes without trimming, so line ends and trailing characters have to agree too.
    EXPECT_EQ(read.text.toUtf8(), printed);
    ASSERT_FALSE(read.words.empty());
    qsizetype from = 0;
    for (const OcrWord& w : read.words) {
        // Each search starts after the previous word, so the words must come in the order of the
        // text, and a word that occurs twice is matched to its own place.
        const qsizetype at = read.text.indexOf(w.text, from);
        EXPECT_GE(at, 0) << w.text.toStdString();
        if (at >= 0) from = at + w.text.size();
        EXPECT_GE(w.conf, 0.0);
        EXPECT_LE(w.conf, 100.0);
        EXPECT_GT(w.width, 0);
    }
    // The amount must come back as a single word with a high confidence, not split at the decimal
    // point.
    EXPECT_TRUE(std::any_of(read.words.begin(), read.words.end(),
                            [](const OcrWord& w) { return w.text == QStringLiteral("19.46") && w.conf > 80; }));
}

TEST_F(Ocr, PageTooLargeForTheOcrResolutionIsReadAtTheLargestScaleThatFits) {
    // A scan stored at one pixel per point: A4 at 300 dpi is 2480 x 3508 pt,
    // far beyond the pixel cap at the OCR resolution.
    const TesseractLocation& system = init_ocr();
    if (!system.found()) GTEST_SKIP() << "tesseract is not installed; the real OCR run is skipped";
    set_tesseract_program(system.program);
    const QSizeF size(2480, 3508);
    // A PDF point is 1/72 inch, so the factor turns points into pixels. At 300 dpi it would be
    // about 4.17, and this page would need 10334 x 14617 pixels, some 151 million.
    const double wanted = belvaro::get_config().ocr_dpi / 72.0;
    const double scale = scale_within_pixel_cap(size, wanted);
    ASSERT_GT(scale, 0.0);
    EXPECT_LT(scale, wanted);
    // Sides are rounded up, as a started pixel needs a whole one. The size must fit, and one per
    // cent more must not, which shows that the scale is close to the largest possible.
    EXPECT_LE(std::ceil(size.width() * scale) * std::ceil(size.height() * scale), MAX_RENDER_PIXELS);
    EXPECT_GT(std::ceil(size.width() * scale * 1.01) * std::ceil(size.height() * scale * 1.01), MAX_RENDER_PIXELS);
    // A page that fits keeps the wanted factor exactly; it is never enlarged to fill the cap.
    EXPECT_EQ(scale_within_pixel_cap(QSizeF(200, 300), wanted), wanted);

    const QString pdf = path(QStringLiteral("large-scan.pdf"));
    {
        QImage image(int(size.width()), int(size.height()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(60);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(200, 400), QStringLiteral("Restaurant Sonne"));
        p.drawText(QPointF(200, 520), QStringLiteral("Total CHF 45.50"));
        // Drawing on the image has to end before the image itself is painted into the PDF.
        p.end();
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(size, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dpi one painter unit is one point, so with no margins the rectangle below covers
        // the whole page and each image pixel takes one point.
        writer.setResolution(72);
        // Declared after the writer and so destroyed before it. The end of the block completes the
        // PDF, which must happen before the page is read.
        QPainter painter;
        ASSERT_TRUE(painter.begin(&writer));
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
    }
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_TRUE(page.used_ocr);
    EXPECT_TRUE(page.text.contains(QStringLiteral("45.50"))) << page.text.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("Sonne"))) << page.text.toStdString();
}
