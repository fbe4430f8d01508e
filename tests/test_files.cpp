/*
 * Exercises the file-writing helpers against real temporary folders: saving with a backup,
 * replacing, copying to a free name, making folders, and the names and error texts that go with
 * them. Several tests put a folder or a link where a target or temporary file has to go, which
 * makes one chosen step fail, and then read the bytes back to see which version survived. Failures
 * arrive as WriteError, whose path, reason and access_denied() are checked. The interface language
 * is shared by the whole process, so tests that switch it set it back to "de" at their end.
 */
#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "logging.h"
#include "outputs/xlsx.h"
#include "pdf_layout/document.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <cstdlib>
#include <sys/stat.h>

namespace belvaro {
namespace {

// A file that cannot be read yields "<missing>", so a comparison fails with a readable text, and a
// test can also expect a file to be absent.
QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

TEST(SafeSave, BackupHoldsPreviousVersionAndBlockedTempRaises) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    // The first save has no previous version, so no backup may appear.
    safe_save(p, "one");
    EXPECT_FALSE(QFile::exists(p + ".bak"));
    safe_save(p, "two");
    EXPECT_EQ(bytes_of(p), "two");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");

    // A folder at the temporary name keeps the new version from being written at all. The failure
    // must come before the backup is renewed: it still holds "one", not "two".
    ASSERT_TRUE(QDir(dir.path()).mkdir("state.json.tmp"));
    EXPECT_THROW(safe_save(p, "three"), WriteError);
    EXPECT_EQ(bytes_of(p), "two");
    EXPECT_EQ(bytes_of(p + ".bak"), "one");
}

// The previous version becomes the backup as it is: the very file, under a
// second name, with its time; the new version is a file of its own.
TEST(SafeSave, BackupIsThePreviousFileItself) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &before), 0);
    safe_save(p, "two");
    struct stat bak {}, now {};
    ASSERT_EQ(::stat(QFile::encodeName(p + ".bak").constData(), &bak), 0);
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &now), 0);
    // The same inode number means the old file was linked or renamed, not copied.
    EXPECT_EQ(bak.st_ino, before.st_ino);
    EXPECT_EQ(bak.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The old file still exists as the backup, so its inode number cannot have been given out
    // again and a different number does prove a new file.
    EXPECT_NE(now.st_ino, before.st_ino);
    EXPECT_EQ(bak.st_nlink, 1u) << "no temporary name of the backup is left";
    EXPECT_EQ(bytes_of(p + ".bak"), "one");
    EXPECT_EQ(bytes_of(p), "two");
}

TEST(SafeSave, BlockedBackupStillReplaces) {
    QTemporaryDir dir;
    const QString p = dir.filePath("state.json");
    safe_save(p, "one");
    // The backup is best effort: when its name is taken by a folder, the save goes on without an
    // error and the new version still lands.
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
    // With a free temporary name the backup would now hold "two". It stays at "one", whole but a
    // version behind, and the save itself does not fail.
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
    // Both entry points are covered, since each writes through the temporary name. With a dangling
    // link the target does not exist, and a write that followed the link would create it.
    const Case cases[] = {{"link to an outside file, safe save", true, true},
                          {"link to an outside file, replace", true, false},
                          {"dangling link, safe save", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir, outside;
        const QString p = dir.filePath(".spesen_projekt.json");
        const QString target = outside.filePath("victim.txt");
        if (c.to_outside_file) write_direct(target, "outside bytes");
        // The link sits exactly where the new bytes are first written; following it would put
        // "month" into the file outside.
        ASSERT_TRUE(QFile::link(target, p + ".tmp"));
        if (c.through_safe_save) safe_save(p, "month");
        else write_replace(p, "month");
        EXPECT_EQ(bytes_of(target), c.to_outside_file ? QByteArray("outside bytes") : QByteArray("<missing>"));
        // Renaming the link itself into place would also read back as "month", so the state file
        // must be a plain file and not just have the right content.
        EXPECT_FALSE(QFileInfo(p).isSymLink());
        EXPECT_TRUE(QFileInfo(p).isFile());
        EXPECT_EQ(bytes_of(p), "month");
        // exists() follows links and is false for a dangling one, so the link is asked for
        // separately.
        EXPECT_FALSE(QFileInfo(p + ".tmp").isSymLink() || QFileInfo::exists(p + ".tmp"));
    }
}

TEST(SafeSave, BlockedRenameKeepsTheNewVersionAndNamesIt) {
    QTemporaryDir dir;
    const QString p = dir.filePath(".spesen_projekt.json");
    // A folder (not empty) where the state file must go.
    ASSERT_TRUE(QDir().mkpath(p + "/inside"));
    // Both functions have the same signature and must fail alike. The second round starts with the
    // temporary file that the first left behind and has to cope with it.
    for (auto save : {&safe_save, &write_replace}) {
        try {
            save(p, "new state");
            ADD_FAILURE() << "the save reported success";
        } catch (const WriteError& e) {
            // The error carries the path the caller asked for, while its reason names the
            // temporary file in which the new version can be found.
            EXPECT_EQ(e.path(), p);
            EXPECT_TRUE(e.reason().contains(QDir::toNativeSeparators(p + ".tmp"))) << e.reason().toStdString();
            EXPECT_FALSE(e.reason().contains("Unknown error")) << e.reason().toStdString();
        }
        // After the failed rename this file is the only copy of the new state, so it must not be
        // cleaned up.
        EXPECT_EQ(bytes_of(p + ".tmp"), "new state");
    }
}

TEST(Files, SystemReasons) {
    struct Case {
        int err;
        const char* de;
        const char* en;
    };
    // ENOTEMPTY stands for codes without a wording of their own: the system's English text is used
    // in both languages.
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
    // A folder that already exists is no error, so callers may ask again.
    make_path(dir.filePath("a/b/c"));
    write_direct(dir.filePath("file"), "x");
    try {
        // A plain file in the middle of the path cannot hold a folder. The reason has to match
        // that cause, ENOTDIR, and not a general failure.
        make_path(dir.filePath("file/sub"));
        ADD_FAILURE() << "a folder below a file";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.reason(), system_reason(ENOTDIR));
    }
}

// The saver program mounts a 64 KiB file system in a mount namespace of its
// own, fills it and checks safe saving there.
TEST(SafeSaveFullDisk, OnASmallFileSystem) {
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty()) GTEST_SKIP() << "no unshare program to mount a small file system";
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The options give the child its own user and mount namespaces with its user mapped to root,
    // so it may mount without real privileges and the mount stays invisible outside.
    child.start(unshare, {"-Urm", QStringLiteral(BELVARO_FULL_DISK_SAVER), dir.path()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    // Without user and mount namespaces unshare fails before the saver runs.
    if (!out.startsWith("started\n")) GTEST_SKIP() << "no mount namespace here: " << out.toStdString();
    // The exit code means something only after a normal exit, so a crash is checked for first. The
    // closing "done" then shows that the saver ran to its end.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.endsWith("done\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("FAILED")) << out.toStdString();
}

// Each writer words a folder in the way and a name too long for the file
// system as the interface does, whichever library raised the failure.
TEST(Files, WritersNameTheCauseInTheInterfaceLanguage) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src.pdf");
    write_direct(src, "%PDF-1.4");
    using Writer = std::function<void(const QString&)>;
    // Wraps each writer as a call with just a path. copy_to_new_file answers a taken name with
    // false, which is turned into a WriteError here so that all of them fail in the same form.
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"write_output", [](const QString& p) { write_output(p, "x"); }},
        {"safe_save", [](const QString& p) { safe_save(p, "x"); }},
        {"write_pdf", [](const QString& p) { pdf::write_pdf(p, "%PDF-1.4"); }},
        {"workbook", [](const QString& p) {
             xlsx::Workbook book(p);
             book.add_sheet("A");
             book.save();
         }},
        {"log", [](const QString& p) { RotatingLogSink sink(p, 1000, 1); }},
        {"copy", [&](const QString& p) {
             if (!copy_to_new_file(src, p)) throw WriteError(p, "taken");
         }},
        {"make_path", [](const QString& p) { make_path(p + "/sub"); }},
    };
    // 304 bytes, above the 255 that a single name may have.
    const QString long_name = dir.filePath(QString(300, 'a') + ".pdf");
    int n = 0;
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        for (const bool language_en : {false, true}) {
            set_language(language_en ? "en" : "de");
            // The counter gives each writer and language a folder of its own, so nothing from an
            // earlier round is in the way.
            const QString folder = dir.filePath(QStringLiteral("folder%1.pdf").arg(n++));
            QDir().mkpath(folder);
            struct Blocked {
                QString path;
                const char* de;
                const char* en;
            };
            std::vector<Blocked> blocked;
            // For the workbook only the folder is tried, for the copy and make_path only the long
            // name, and for the others both.
            if (std::string(name) != "workbook") blocked.push_back({long_name, "Dateiname zu lang", "File name too long"});
            // A folder at the target takes the name of a new copy or is the
            // folder to make.
            if (std::string(name) != "copy" && std::string(name) != "make_path")
                blocked.push_back({folder, "Ist ein Ordner", "Is a directory"});
            for (const Blocked& b : blocked) {
                try {
                    write(b.path);
                    ADD_FAILURE() << "no error for " << b.path.size();
                } catch (const WriteError& e) {
                    EXPECT_TRUE(e.reason().contains(QString::fromUtf8(language_en ? b.en : b.de))) << e.what();
                    // Neither cause is a refusal of rights, so the flag must stay false whichever
                    // library raised the failure.
                    EXPECT_FALSE(e.access_denied());
                }
            }
        }
    }
    set_language("de");
}

TEST(Files, AsideNamesNeverReplace) {
    QTemporaryDir dir;
    // The plain name is used while it is free; counting starts at 2 only once it is taken.
    EXPECT_EQ(unique_aside_path(dir.path(), "c.defekt-1", ".json"), dir.filePath("c.defekt-1.json"));
    write_direct(dir.filePath("c.defekt-1.json"), "a");
    write_direct(dir.filePath("c.defekt-1-2.json"), "b");
    // Both "c.defekt-1.json" and "c.defekt-1-2.json" exist by now, so the next free number is 3.
    EXPECT_EQ(unique_aside_path(dir.path(), "c.defekt-1", ".json"), dir.filePath("c.defekt-1-3.json"));
}

TEST(Files, CopyToNewFileNeverReplaces) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src.pdf"), target = dir.filePath("copy.pdf");
    write_direct(src, "receipt");
    write_direct(target, "other");
    // A taken name is an expected answer, given as false, so the caller can try another name.
    EXPECT_FALSE(copy_to_new_file(src, target));
    EXPECT_EQ(bytes_of(target), "other");
    // Hidden files are listed too, so a leftover temporary with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";

    const QString fresh = dir.filePath("fresh.pdf");
    EXPECT_TRUE(copy_to_new_file(src, fresh));
    EXPECT_EQ(bytes_of(fresh), "receipt");
    EXPECT_TRUE(same_file_content(src, fresh));
    EXPECT_FALSE(same_file_content(src, target));
    // An unreadable source throws, which keeps false for the taken name alone. The next check
    // makes sure that no empty target is left behind.
    EXPECT_THROW(copy_to_new_file(dir.filePath("missing.pdf"), dir.filePath("x.pdf")), WriteError);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));
}

TEST(Files, SafeComponent) {
    struct Case { const char* in; const char* out; };
    // Separators and "*" become underscores, format controls vanish, and dots and blanks at the
    // ends are cut: "../x" turns into ".._x" and then "_x". If nothing is left, "_" stands in, so
    // the result is never empty. The last literal is split because the hex escape would otherwise
    // take the "b" as a further digit.
    const Case cases[] = {{"6500", "6500"}, {"../x", "_x"}, {"6*", "6_"}, {"a/b\\c", "a_b_c"},
                          {"..", "_"}, {"", "_"}, {" Migros . ", "Migros"}, {"Café", "Café"},
                          {"\u202Eevil\u202C.pdf", "evil.pdf"}, {"\u2066\u200F.\u061C", "_"},
                          {"a\xF3\xA0\x80\x81" "b", "ab"}};
    for (const auto& c : cases) EXPECT_EQ(safe_component(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(is_plain_component("2026-04"));
    // The check only judges and repairs nothing, so names that safe_component would mend are
    // refused here.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "x\ny", "a\u202Eb"}) EXPECT_FALSE(is_plain_component(bad)) << bad;
}

TEST(Files, FitNameCutsTheMiddleOfTheStem) {
    // 416 bytes in UTF-8: 7 for the start, 400 for the two-byte letters, 4 for the emoji and 5 for
    // the end. Mixed widths make the cut fall inside a character unless it is moved to a boundary.
    const QString long_stem = "Anfang_" + QString(200, QChar(0xE4)) + QStringLiteral("\U0001F600_Ende");
    struct Case { QString stem, tail; int reserve; };
    // The third value lowers the limit, so the name leaves that many bytes free for a longer
    // temporary name.
    const Case cases[] = {{long_stem, ".pdf", 0}, {long_stem, "_INFO.txt", OUTPUT_TEMP_BYTES},
                          {long_stem, "_99.pdf", 0}, {QString(300, 'x'), "." + QString(200, 'y'), 0}};
    for (const Case& c : cases) {
        const QString name = fit_name(c.stem, c.tail, c.reserve);
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), NAME_MAX_BYTES - c.reserve) << bytes.constData();
        // A character takes up to 4 bytes in UTF-8, so keeping it whole can leave up to 3 bytes
        // unused.
        EXPECT_GE(bytes.size(), NAME_MAX_BYTES - c.reserve - 3) << "no more cut than needed: " << bytes.constData();
        // Half a character would not survive the way to bytes and back.
        EXPECT_EQ(QString::fromUtf8(bytes), name);
        EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
        // The last case has a stem of plain "x" and a tail of 201 characters, so it has neither of
        // these ends to look for.
        if (c.tail.size() < 100) {
            EXPECT_TRUE(name.startsWith("Anfang_")) << bytes.constData();
            EXPECT_TRUE(name.endsWith("_Ende" + c.tail)) << bytes.constData();
        }
    }
    EXPECT_EQ(fit_name("kurz", ".pdf"), "kurz.pdf");
    // 251 and 4 bytes are exactly 255 and stay as they are; one letter more is one byte too many
    // and is cut.
    EXPECT_EQ(fit_name(QString(251, 'a'), ".pdf"), QString(251, 'a') + ".pdf");
    EXPECT_EQ(fit_name(QString(252, 'a'), ".pdf"), QString(251, 'a') + ".pdf");
}

TEST(Files, RefusedWritesAreMarkedAccessDenied) {
    struct Case { int err; bool denied; };
    const Case cases[] = {{EACCES, true}, {EPERM, true}, {EROFS, true}, {ENOSPC, false}, {EISDIR, false}, {ENOENT, false}};
    for (const Case& c : cases) {
        // Builds the error from a code alone, so the path need not exist and nothing is written.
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
