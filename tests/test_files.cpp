#include "errors.h"
#include "files.h"
#include "i18n.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/mount.h>

namespace belvaro {
namespace {

QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

TEST(SafeSave, BackupHoldsPreviousVersionAndBlockedTempRaises) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    EXPECT_FALSE(QFile::exists(p + ".bak"));
    safe_save(p, "two");
    EXPECT_EQ(bytes_of(p), "two");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");

    ASSERT_TRUE(QDir(dir.path()).mkdir("state.json.tmp"));
    EXPECT_THROW(safe_save(p, "three"), WriteError);
    EXPECT_EQ(bytes_of(p), "two");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");
}

TEST(SafeSave, BlockedBackupStillReplaces) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    ASSERT_TRUE(QDir(dir.path()).mkdir("state.json.bak"));
    safe_save(p, "two");
    EXPECT_EQ(bytes_of(p), "two");
}

TEST(SafeSave, BlockedBackupCopyKeepsTheOldBackup) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    safe_save(p, "two");
    // The new backup is made under a temporary name first; when that fails,
    // the old backup is still complete.
    ASSERT_TRUE(QDir(dir.path()).mkdir("state.json.bak.tmp"));
    safe_save(p, "three");
    EXPECT_EQ(bytes_of(p), "three");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");
}

TEST(SafeSave, PlantedLinkAtTheTemporaryNameIsNeverFollowed) {
    struct Case {
        const char* what;
        bool to_outside_file;
        bool through_safe_save;
    };
    const Case cases[] = {{"link to an outside file, safe save", true, true},
                          {"link to an outside file, replace", true, false},
                          {"dangling link, safe save", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir, outside;
        const QString p = dir.filePath(".spesen_projekt.json");
        const QString target = outside.filePath("victim.txt");
        if (c.to_outside_file) write_direct(target, "outside bytes");
        ASSERT_TRUE(QFile::link(target, p + ".tmp"));
        if (c.through_safe_save) safe_save(p, "month");
        else write_replace(p, "month");
        EXPECT_EQ(bytes_of(target), c.to_outside_file ? QByteArray("outside bytes") : QByteArray("<missing>"));
        EXPECT_FALSE(QFileInfo(p).isSymLink());
        EXPECT_TRUE(QFileInfo(p).isFile());
        EXPECT_EQ(bytes_of(p), "month");
        EXPECT_FALSE(QFileInfo(p + ".tmp").isSymLink() || QFileInfo::exists(p + ".tmp"));
    }
}

TEST(SafeSave, BlockedRenameKeepsTheNewVersionAndNamesIt) {
    QTemporaryDir dir;
    const QString p = dir.filePath(".spesen_projekt.json");
    // A folder (not empty) where the state file must go.
    ASSERT_TRUE(QDir().mkpath(p + "/inside"));
    for (auto save : {&safe_save, &write_replace}) {
        try {
            save(p, "new state");
            ADD_FAILURE() << "the save reported success";
        } catch (const WriteError& e) {
            EXPECT_EQ(e.path(), p);
            EXPECT_TRUE(e.reason().contains(QDir::toNativeSeparators(p + ".tmp"))) << e.reason().toStdString();
            EXPECT_FALSE(e.reason().contains("Unknown error")) << e.reason().toStdString();
        }
        EXPECT_EQ(bytes_of(p + ".tmp"), "new state");
    }
}

TEST(Files, SystemReasons) {
    struct Case {
        int err;
        const char* de;
        const char* en;
    };
    const Case cases[] = {{ENOSPC, "Kein Speicherplatz mehr auf dem Gerät", "No space left on device"},
                          {EACCES, "Keine Berechtigung", "Permission denied"},
                          {EROFS, "Dateisystem nur lesbar", "Read-only file system"},
                          {ENOTEMPTY, "Directory not empty", "Directory not empty"}};
    for (const char* lang : {"de", "en"}) {
        set_language(lang);
        for (const Case& c : cases)
            EXPECT_EQ(system_reason(c.err), QString::fromUtf8(lang == std::string("de") ? c.de : c.en)) << c.err;
    }
    set_language("de");
}

TEST(Files, MakePathNamesTheReason) {
    QTemporaryDir dir;
    make_path(dir.filePath("a/b/c"));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    make_path(dir.filePath("a/b/c"));
    write_direct(dir.filePath("file"), "x");
    try {
        make_path(dir.filePath("file/sub"));
        ADD_FAILURE() << "a folder below a file";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.reason(), system_reason(ENOTDIR));
    }
}

// Runs inside a mount namespace of its own (started by the test below) with a
// 64 KiB file system mounted at BELVARO_FULL_DISK_DIR.
TEST(SafeSaveFullDiskChild, OldBackupSurvivesAndTheReasonIsTheSystems) {
    const char* where = std::getenv("BELVARO_FULL_DISK_DIR");
    if (!where) GTEST_SKIP() << "runs only inside the full-disk test";
    ASSERT_EQ(::mount("none", where, "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    set_language("en");
    const QString p = QDir(QString::fromLocal8Bit(where)).filePath(".spesen_projekt.json");
    const QByteArray first(20000, 'a');
    safe_save(p, first);
    safe_save(p, QByteArray(20000, 'b'));
    // Fill the file system, then free one page: enough for a small new
    // state, not for a fresh copy of the backup.
    int fillers = 0;
    try {
        for (;; ++fillers) write_direct(QDir(where).filePath(QStringLiteral("fill%1").arg(fillers)), QByteArray(4096, 'f'));
    } catch (const WriteError&) {
    }
    ASSERT_GT(fillers, 0);
    QFile::remove(QDir(where).filePath(QStringLiteral("fill%1").arg(fillers)));
    ASSERT_TRUE(QFile::remove(QDir(where).filePath("fill0")));
    safe_save(p, "small");
    EXPECT_EQ(bytes_of(p), "small");
    EXPECT_EQ(bytes_of(p + ".bak"), first) << "the old backup survives a failed copy";
    EXPECT_FALSE(QFileInfo::exists(p + ".bak.tmp"));

    try {
        safe_save(p, QByteArray(40000, 'd'));
        ADD_FAILURE() << "a full disk reported success";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("No space left on device"));
    }
    EXPECT_EQ(bytes_of(p), "small");
    EXPECT_EQ(bytes_of(p + ".bak"), first);
    EXPECT_FALSE(QFileInfo::exists(p + ".tmp"));
    set_language("de");
}

TEST(SafeSaveFullDisk, OnASmallFileSystem) {
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty()) GTEST_SKIP() << "no unshare program to mount a small file system";
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BELVARO_FULL_DISK_DIR", dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, {"-Urm", QFileInfo("/proc/self/exe").canonicalFilePath(),
                          "--gtest_filter=SafeSaveFullDiskChild.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (!out.contains("[ RUN      ] SafeSaveFullDiskChild"))
        GTEST_SKIP() << "no mount namespace here: " << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(Files, AsideNamesNeverReplace) {
    QTemporaryDir dir;
    EXPECT_EQ(unique_aside_path(dir.path(), "c.defekt-1", ".json"), dir.filePath("c.defekt-1.json"));
    write_direct(dir.filePath("c.defekt-1.json"), "a");
    write_direct(dir.filePath("c.defekt-1-2.json"), "b");
    EXPECT_EQ(unique_aside_path(dir.path(), "c.defekt-1", ".json"), dir.filePath("c.defekt-1-3.json"));
}

TEST(Files, CopyToNewFileNeverReplaces) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src.pdf"), target = dir.filePath("copy.pdf");
    write_direct(src, "receipt");
    write_direct(target, "other");
    EXPECT_FALSE(copy_to_new_file(src, target));
    EXPECT_EQ(bytes_of(target), "other");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";

    const QString fresh = dir.filePath("fresh.pdf");
    EXPECT_TRUE(copy_to_new_file(src, fresh));
    EXPECT_EQ(bytes_of(fresh), "receipt");
    EXPECT_TRUE(same_file_content(src, fresh));
    EXPECT_FALSE(same_file_content(src, target));
    EXPECT_THROW(copy_to_new_file(dir.filePath("missing.pdf"), dir.filePath("x.pdf")), WriteError);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));
}

TEST(Files, SafeComponent) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"6500", "6500"}, {"../x", "_x"}, {"6*", "6_"}, {"a/b\\c", "a_b_c"},
                          {"..", "_"}, {"", "_"}, {" Migros . ", "Migros"}, {"Café", "Café"},
                          {"\u202Eevil\u202C.pdf", "evil.pdf"}, {"\u2066\u200F.\u061C", "_"},
                          {"a\xF3\xA0\x80\x81" "b", "ab"}};
    for (const auto& c : cases) EXPECT_EQ(safe_component(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(is_plain_component("2026-04"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "x\ny", "a\u202Eb"}) EXPECT_FALSE(is_plain_component(bad)) << bad;
}

TEST(Files, FitNameCutsTheMiddleOfTheStem) {
    const QString long_stem = "Anfang_" + QString(200, QChar(0xE4)) + QStringLiteral("\U0001F600_Ende");
    struct Case { QString stem, tail; int reserve; };
    const Case cases[] = {{long_stem, ".pdf", 0}, {long_stem, "_INFO.txt", OUTPUT_TEMP_BYTES},
                          {long_stem, "_99.pdf", 0}, {QString(300, 'x'), "." + QString(200, 'y'), 0}};
    for (const Case& c : cases) {
        const QString name = fit_name(c.stem, c.tail, c.reserve);
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), NAME_MAX_BYTES - c.reserve) << bytes.constData();
        EXPECT_GE(bytes.size(), NAME_MAX_BYTES - c.reserve - 3) << "no more cut than needed: " << bytes.constData();
        EXPECT_EQ(QString::fromUtf8(bytes), name);
        EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
        if (c.tail.size() < 100) {
            EXPECT_TRUE(name.startsWith("Anfang_")) << bytes.constData();
            EXPECT_TRUE(name.endsWith("_Ende" + c.tail)) << bytes.constData();
        }
    }
    EXPECT_EQ(fit_name("kurz", ".pdf"), "kurz.pdf");
    EXPECT_EQ(fit_name(QString(251, 'a'), ".pdf"), QString(251, 'a') + ".pdf");
    EXPECT_EQ(fit_name(QString(252, 'a'), ".pdf"), QString(251, 'a') + ".pdf");
}

TEST(Files, RefusedWritesAreMarkedAccessDenied) {
    struct Case { int err; bool denied; };
    const Case cases[] = {{EACCES, true}, {EPERM, true}, {EROFS, true}, {ENOSPC, false}, {EISDIR, false}, {ENOENT, false}};
    for (const Case& c : cases) {
        const WriteError e = system_error("/ablage/Spesen.xlsx", c.err);
        EXPECT_EQ(e.access_denied(), c.denied) << c.err;
        EXPECT_EQ(e.path(), "/ablage/Spesen.xlsx");
        EXPECT_EQ(e.reason(), system_reason(c.err));
    }
    // A real failure that is no refusal: a folder in the way.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("book.xlsx"));
    try {
        write_direct(dir.filePath("book.xlsx"), "x");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_FALSE(e.access_denied());
    }
}

}  // namespace
}  // namespace belvaro
