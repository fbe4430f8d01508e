/*
 * Checks where the program keeps its data and workspace, and how it stores paths so that a
 * portable folder can be moved. Each test lays out files in a temporary folder, then calls
 * install(), which points the path functions at a simulated installation there and resets what
 * they had settled. Files that must exist at program start therefore have to be created before
 * install(). A repeated install() acts as a new start on the same files. The sandbox is restored
 * after each test, because the environment is shared by the whole process.
 */
#include "errors.h"
#include "files.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace belvaro {

namespace {

// Creates the parent folders first, so tests can name a deep path without preparing it.
void touch(const QString& path, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    write_direct(path, bytes);
}

// One installation in a fresh temporary folder.
class PathsTest : public ::testing::Test {
protected:
    void TearDown() override { testing::restore_sandbox(); }

    // The root is resolved to its canonical form because a temporary folder may be reached through
    // a link, and paths the code has resolved would then not compare equal. cleanPath also drops a
    // trailing slash.
    QString at(const QString& rel) const {
        return QDir::cleanPath(QFileInfo(tmp_.path()).canonicalFilePath() + "/" + rel);
    }

    // The program "belvaro" in the folder `exe_dir` (relative to the root).
    void install(const QString& exe_dir, bool dev_run = false, const QProcessEnvironment& vars = {}) {
        platform::Environment env = testing::installed_environment(tmp_.path());
        env.exe_path = at(exe_dir + "/belvaro");
        env.dev_run = dev_run;
        env.vars = vars;
        // Creating the program file also creates its folder.
        touch(env.exe_path);
        QDir().mkpath(env.code_dir);
        // Comes last, so that the path functions start afresh from the finished environment.
        reset_paths_for_tests(env);
    }

    QString appdata() const { return at("home/.local/share/ORVANT/Belvaro"); }

    QTemporaryDir tmp_;
};

// A marker counts beside the program or one level above, not two. The folder that holds it becomes
// the root, except that a marker inside "Programm", in either case of letters, makes the folder
// above it the root. If both places have a marker, the program's own folder wins.
TEST_F(PathsTest, PortableTable) {
    struct Case {
        const char* what;
        const char* exe_dir;
        std::vector<const char*> markers;  // files named portable.txt; a trailing "/" makes a folder
        bool dev_run;
        const char* portable;              // "" = none
        const char* data;                  // "appdata", "src" or a folder below the root
        const char* workspace;             // "documents" or a folder below the root
    };
    const Case cases[] = {
        {"marker beside", "X", {"X/portable.txt"}, false, "X", "X/Daten", "X/Arbeitsordner"},
        {"marker in Programm", "X/Programm", {"X/Programm/portable.txt"}, false, "X", "X/Daten", "X/Arbeitsordner"},
        {"marker only above Programm", "X/Programm", {"X/portable.txt"}, false, "X", "X/Daten", "X/Arbeitsordner"},
        {"PROGRAMM in capitals", "X/PROGRAMM", {"X/PROGRAMM/portable.txt"}, false, "X", "X/Daten", "X/Arbeitsordner"},
        {"own folder decides", "X/app", {"X/app/portable.txt", "X/portable.txt"}, false, "X/app", "X/app/Daten",
         "X/app/Arbeitsordner"},
        {"marker above a plain folder", "X/app", {"X/portable.txt"}, false, "X", "X/Daten", "X/Arbeitsordner"},
        {"folder named portable.txt", "X", {"X/portable.txt/"}, false, "X", "X/Daten", "X/Arbeitsordner"},
        {"no marker", "X", {}, false, "", "appdata", "documents"},
        {"marker two levels up", "X/a/b", {"X/portable.txt"}, false, "", "appdata", "documents"},
        {"development run ignores marker", "src", {"src/portable.txt"}, true, "", "src", "documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir fresh;
        // Gives each case an empty root. The previous folder passes to the local variable and is
        // deleted at the end of the round. at() reads tmp_, so paths may only be built after the
        // swap.
        std::swap(tmp_, fresh);
        for (const char* m : c.markers) {
            const QString marker = QString::fromUtf8(m);
            if (marker.endsWith('/')) QDir().mkpath(at(marker));
            else touch(at(marker));
        }
        install(c.exe_dir, c.dev_run);

        const QString portable = QString::fromUtf8(c.portable);
        // Qt treats a null and an empty QString as equal, so "no root" compares as expected.
        EXPECT_EQ(portable_root().value_or(""), portable.isEmpty() ? QString() : at(portable));
        EXPECT_EQ(is_portable(), !portable.isEmpty());
        const QString data = QString::fromUtf8(c.data);
        const QString want_data = data == "appdata" ? appdata() : at(data);
        EXPECT_EQ(data_dir(), want_data);
        // Asking for the data folder also creates it, unlike the workspace, which is merely
        // suggested.
        EXPECT_TRUE(QFileInfo(want_data).isDir());
        EXPECT_EQ(data_fallback(), QString());
        const QString ws = QString::fromUtf8(c.workspace);
        EXPECT_EQ(default_workspace(), ws == "documents" ? at("home/Documents/Belvaro") : at(ws));
        EXPECT_FALSE(QFileInfo::exists(default_workspace())) << "the suggestion is not created";
        // No probe file may stay behind from testing whether the folder can be written to.
        EXPECT_FALSE(QFileInfo::exists(want_data + "/.schreibtest"));
        // Done in each round because TearDown runs just once, after the loop.
        testing::restore_sandbox();
    }
}

// A relative or empty XDG_DATA_HOME is ignored and the folder below the home directory is used, as
// the XDG rules ask.
TEST_F(PathsTest, InstalledDataFolderFollowsXdgDataHome) {
    QProcessEnvironment vars;
    vars.insert("XDG_DATA_HOME", at("xdg"));
    install("X", false, vars);
    EXPECT_EQ(_appdata_dir(), at("xdg/ORVANT/Belvaro"));
    vars.insert("XDG_DATA_HOME", "relative/ignored");
    install("X", false, vars);
    EXPECT_EQ(_appdata_dir(), appdata());
    vars.insert("XDG_DATA_HOME", "");
    install("X", false, vars);
    EXPECT_EQ(_appdata_dir(), appdata());
}

// A plain file stands where the data folder should be, so it cannot be created. Only the data
// moves to the installed location: the program still counts as portable, and workspace paths are
// still stored relative to X. data_fallback() names the folder that could not be used.
TEST_F(PathsTest, BlockedDatenFallsBackToInstalledFolder) {
    touch(at("X/portable.txt"));
    touch(at("X/Daten"), "not a folder");
    install("X");
    EXPECT_EQ(data_dir(), appdata());
    EXPECT_TRUE(QFileInfo(appdata()).isDir());
    EXPECT_TRUE(is_portable());
    EXPECT_EQ(data_fallback(), at("X/Daten"));
    EXPECT_EQ(store_path(at("X/Arbeitsordner")), "Arbeitsordner");
    EXPECT_EQ(resolve_path("Arbeitsordner"), at("X/Arbeitsordner"));

    // Settled once: later changes of the marker or the blocker do not move it.
    QFile::remove(at("X/Daten"));
    QFile::remove(at("X/portable.txt"));
    EXPECT_EQ(data_dir(), appdata());
    EXPECT_EQ(data_fallback(), at("X/Daten"));
    EXPECT_FALSE(is_portable()) << "the portable folder is looked up afresh";
}

// A failure is not remembered. Once the blocking file is gone, the same call succeeds without
// another install() in between.
TEST_F(PathsTest, DataFolderThatCannotBeCreatedRaisesAndIsRetried) {
    touch(at("home/.local"), "blocks the data folder");
    install("X");
    EXPECT_THROW(data_dir(), WriteError);
    EXPECT_THROW(logs_dir(), WriteError);
    QFile::remove(at("home/.local"));
    EXPECT_EQ(logs_dir(), appdata() + "/Logs");
    EXPECT_TRUE(QFileInfo(appdata() + "/Logs").isDir());
}

// Settings found at an old place are copied into the data folder with their modification time, and
// the original is kept.
TEST_F(PathsTest, LegacySettingsTakeover) {
    struct Case {
        const char* what;
        const char* old_file;
    };
    for (const Case& c : {Case{"beside the program", "X/config.json"}, Case{"in Programm", "X/Programm/config.json"}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir fresh;
        std::swap(tmp_, fresh);
        const QString old_file = at(c.old_file);
        touch(old_file, "{\"ocr_dpi\": 400}");
        const QDateTime stamp = QDateTime::fromString("2024-03-01T10:20:30.123", Qt::ISODate);
        {
            // The time can only be set on an open file. The block closes it again before the
            // program starts.
            QFile f(old_file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        install("X");
        const QString target = data_dir() + "/config.json";
        EXPECT_EQ(read_file(target).value_or("<missing>"), "{\"ocr_dpi\": 400}");
        EXPECT_EQ(QFileInfo(target).lastModified(), stamp);
        EXPECT_TRUE(QFileInfo::exists(old_file)) << "the original stays";

        // A second start finds the copy and takes nothing over again.
        write_direct(old_file, "{\"ocr_dpi\": 600}");
        install("X");
        // Called for its effect alone: settling the data folder gives a second takeover the chance
        // to happen. The old file now says 600, so a repeated copy would show.
        data_dir();
        EXPECT_EQ(read_file(target).value_or("<missing>"), "{\"ocr_dpi\": 400}");
        testing::restore_sandbox();
    }
}

// The two contents differ, so an overwrite of the current settings would be seen.
TEST_F(PathsTest, LegacyCopyNeverReplacesExistingSettings) {
    touch(appdata() + "/config.json", "current");
    touch(at("X/config.json"), "old");
    install("X");
    data_dir();
    EXPECT_EQ(read_file(appdata() + "/config.json").value_or(""), "current");
}

// Paths inside the portable folder are stored relative to it and the folder itself as "."; paths
// outside stay absolute. X2 guards against a bare prefix comparison, which would take it for a
// part of X. Folders that do not exist yet are stored the same way.
TEST_F(PathsTest, StoredPathRoundTrips) {
    touch(at("X/portable.txt"));
    QDir().mkpath(at("X/Arbeitsordner/Kunden"));
    QDir().mkpath(at("outside"));
    ASSERT_TRUE(QFile::link(at("X/Arbeitsordner"), at("outside/link")));
    install("X");
    struct Case {
        QString path, stored;
    };
    const Case cases[] = {
        {"", ""},
        {at("X/Arbeitsordner"), "Arbeitsordner"},
        {at("X/Arbeitsordner/Kunden"), "Arbeitsordner/Kunden"},
        {at("X/noch/nicht/da"), "noch/nicht/da"},
        {at("X"), "."},
        {at("outside"), at("outside")},
        {at("X2/Arbeitsordner"), at("X2/Arbeitsordner")},  // a name that only begins like X
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_path(c.path), c.stored) << c.path.toStdString();
        EXPECT_EQ(resolve_path(c.stored), c.path) << c.stored.toStdString();
    }
    // Checked apart from the table because it does not round-trip: the stored text leads back to
    // the folder, not to the link.
    EXPECT_EQ(store_path(at("outside/link")), "Arbeitsordner") << "links are resolved";

    // The portable folder moved: the stored text follows it.
    ASSERT_TRUE(QDir().rename(at("X"), at("Y")));
    install("Y");
    EXPECT_EQ(resolve_path("Arbeitsordner"), at("Y/Arbeitsordner"));

    // Installed: stored texts are kept as they are, relative ones read
    // against the program folder.
    QFile::remove(at("Y/portable.txt"));
    install("Y");
    EXPECT_EQ(store_path(at("Y/Arbeitsordner")), at("Y/Arbeitsordner"));
    EXPECT_EQ(store_path("relativ"), "relativ");
    EXPECT_EQ(resolve_path("Arbeitsordner"), at("Y/Arbeitsordner"));
    EXPECT_EQ(resolve_path("/abs/olut"), "/abs/olut");
}

}  // namespace
}  // namespace belvaro
