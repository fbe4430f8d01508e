/*
 * Checks a rotating log sink and its line format by writing through spdlog loggers into temporary
 * folders and reading the bytes back. A logger built on a single sink brings formatting, opening
 * and rotation together in files that nothing else writes to, and the formatter is also called
 * directly with a message of known time. The rotation tests reckon in bytes and rest on entries of
 * equal length, so a change to the line format, the logger name or the message text shifts their
 * numbers.
 */
#include "logging.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

namespace {

// An unopenable file reads as empty, so a missing log fails the comparison of its text instead of
// stopping the test.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A logger of its own that writes only into `sink`, for the file sink alone.
std::shared_ptr<spdlog::logger> logger_on(const std::shared_ptr<spdlog::sinks::sink>& sink, const char* name) {
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    // spdlog loggers start at level info; lowered to debug, the logger passes debug entries on and
    // the sink's own level decides what is dropped.
    logger->set_level(spdlog::level::debug);
    return logger;
}

const QRegularExpression kFirstLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} (INFO|WARNING|ERROR|CRITICAL) [a-z_]+: )"));

}  // namespace

TEST(LogFile, EntriesArePythonStyleLinesAndAnExistingLogIsContinued) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvaro.log"));
    write_file(path, "earlier run\n");
    auto sink = std::make_shared<belvaro::RotatingLogSink>(path);
    sink->set_level(spdlog::level::info);
    auto logger = logger_on(sink, "month_router");
    logger->debug("dropped");
    logger->info("Start {}", "Belvaro");
    logger->warn("Warnung ä");
    logger->error("Fehler");
    logger->critical("Unbehandelter Fehler:\n{}", "zweite Zeile\n");
    logger->flush();

    const QString text = QString::fromUtf8(read_all(path));
    ASSERT_TRUE(text.startsWith(QLatin1String("earlier run\n")));
    // 12 is the length of "earlier run\n", so the rest begins with the first new entry.
    const QStringList lines = text.mid(12).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);  // four entries, the critical one over three lines, final break
    const char* levels[] = {"INFO", "WARNING", "ERROR", "CRITICAL"};
    const char* messages[] = {"Start Belvaro", "Warnung ä", "Fehler", "Unbehandelter Fehler:"};
    for (int i = 0; i < 4; ++i) {
        const auto m = kFirstLine.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toStdString(), levels[i]);
        EXPECT_EQ(lines[i].mid(m.capturedLength()).toStdString(), messages[i]);
        // The stamp takes 23 characters and the blank after it one, so the level begins at 24.
        EXPECT_TRUE(lines[i].mid(24).startsWith(QLatin1String(levels[i]) + QLatin1String(" month_router: ")));
    }
    EXPECT_EQ(lines[4].toStdString(), "zweite Zeile");
    EXPECT_EQ(lines[5].toStdString(), "");  // the report's own line break leaves an empty line
    EXPECT_EQ(lines[6].toStdString(), "");
}

TEST(LogFile, TimeStampIsLocalTimeWithMilliseconds) {
    spdlog::details::log_msg msg("belvaro", spdlog::level::info, "x");
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    // Months count from 0, so 10 is November, which the expected text shows as 11.
    tm.tm_mon = 10;
    tm.tm_mday = 3;
    tm.tm_hour = 9;
    tm.tm_min = 15;
    tm.tm_sec = 2;
    // -1 lets mktime find out whether summer time applies, so the hour comes back as 09 in the
    // zone of the machine.
    tm.tm_isdst = -1;
    msg.time = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(7);
    EXPECT_EQ(belvaro::format_log_entry(msg), "2026-11-03 09:15:02,007 INFO belvaro: x\n");
}

TEST(LogFile, RotationKeepsFiveOlderFilesNewestFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvaro.log"));
    // Every entry is 47 bytes ("YYYY-MM-DD HH:MM:SS,mmm INFO belvaro: entry NN\n");
    // with the limit 100 two fit (94), a third would reach it.
    auto sink = std::make_shared<belvaro::RotatingLogSink>(path, 100, 5);
    auto logger = logger_on(sink, "belvaro");
    // Two entries fit a file, so 16 fill eight; six files are kept, and entries 00 to 03 are gone.
    // The two-digit number keeps the length equal.
    for (int i = 0; i < 16; ++i) logger->info("entry {:02d}", i);
    logger->flush();

    QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(),
              "belvaro.log belvaro.log.1 belvaro.log.2 belvaro.log.3 belvaro.log.4 belvaro.log.5");
    auto entries = [&](const QString& p) {
        QStringList out;
        // The colons inside the time have no blank after them, so the first ": " is the one behind
        // the logger's name.
        for (const auto& line : QString::fromUtf8(read_all(p)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.section(QLatin1String(": "), 1);
        return out.join(QLatin1Char(',')).toStdString();
    };
    EXPECT_EQ(entries(path), "entry 14,entry 15");
    EXPECT_EQ(entries(path + ".1"), "entry 12,entry 13");
    EXPECT_EQ(entries(path + ".5"), "entry 04,entry 05");
    for (const auto& name : names) EXPECT_LT(QFileInfo(dir.filePath(name)).size(), 100) << name.toStdString();
}

TEST(LogFile, EntryThatWouldReachTheLimitStartsAFreshFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvaro.log"));
    const int entry = 47;  // see above
    write_file(path, QByteArray(1000 - entry - 1, 'x'));  // one more entry still fits: 999 bytes
    {
        // The block ends the sink's life before the file is measured and rewritten.
        auto sink = std::make_shared<belvaro::RotatingLogSink>(path, 1000, 5);
        logger_on(sink, "belvaro")->info("entry 01");
    }
    EXPECT_EQ(QFileInfo(path).size(), 999);
    EXPECT_FALSE(QFile::exists(path + ".1"));
    write_file(path, QByteArray(1000 - entry, 'x'));  // now the entry would make it exactly 1000
    {
        auto sink = std::make_shared<belvaro::RotatingLogSink>(path, 1000, 5);
        logger_on(sink, "belvaro")->info("entry 02");
    }
    // 953 and 47 make exactly 1000, so the old bytes move to ".1" untouched and the entry opens a
    // new file.
    EXPECT_EQ(QFileInfo(path + ".1").size(), 1000 - entry);
    EXPECT_EQ(QFileInfo(path).size(), entry);
}

TEST(LogFile, UnopenableFileThrowsAndABlockedRotationContinuesTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("blocked.log")));  // a folder where the file must be
    EXPECT_ANY_THROW(belvaro::RotatingLogSink(dir.filePath(QStringLiteral("blocked.log"))));

    const QString path = dir.filePath(QStringLiteral("belvaro.log"));
    // Folders in the place of every older file: rotation can neither delete nor rename.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("belvaro.log.1/inner")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("belvaro.log.2/inner")));
    auto sink = std::make_shared<belvaro::RotatingLogSink>(path, 100, 2);
    auto logger = logger_on(sink, "belvaro");
    // The third entry would make 141 bytes of 94, so it and the fourth call for a rotation that
    // cannot happen.
    for (int i = 0; i < 4; ++i) logger->info("entry {:02d}", i);
    EXPECT_EQ(QString::fromUtf8(read_all(path)).count(QLatin1String("entry")), 4);  // nothing lost
}
