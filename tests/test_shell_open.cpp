// The shell openers over a recording open action in a temporary folder.
#include "errors.h"
#include "ui/pages/shell_open.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace belvaro;

namespace {

// Replaces the action that opens a path with one that records it and answers with accept, so no
// real file manager starts. Each test creates a recorder, calls an opener and checks the recorded
// paths against the disk. The former action returns when the recorder goes out of scope.
struct ShellRecorder {
    QStringList asked;
    bool accept = true;
    ui::ShellOpenFn previous;
    ShellRecorder() {
        // The action holds this recorder's address, so the object must stay where it is while
        // installed.
        previous = ui::set_shell_open([this](const QString& path) {
            asked << path;
            return accept;
        });
    }
    ~ShellRecorder() { ui::set_shell_open(previous); }
};

}  // namespace

TEST(ShellOpen, FolderIsCreatedWithParentsThenOpened) {
    QTemporaryDir tmp;
    ShellRecorder shell;
    const QString dir = tmp.filePath("a/b/c");
    ui::open_in_explorer(dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // One request, made with the full path.
    ASSERT_EQ(shell.asked, QStringList{dir});

    // An existing folder is opened again and keeps what it holds.
    QFile f(dir + "/keep.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ui::open_in_explorer(dir);
    EXPECT_EQ(shell.asked.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(dir + "/keep.txt"));
}

TEST(ShellOpen, FolderThatCannotBeMadeRaisesBeforeTheShellIsAsked) {
    QTemporaryDir tmp;
    ShellRecorder shell;
    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file stands where the parent folder should be, so creation fails and the shell
    // must not be asked.
    EXPECT_THROW(ui::open_in_explorer(tmp.filePath("file/sub")), WriteError);
    EXPECT_TRUE(shell.asked.isEmpty());
}

TEST(ShellOpen, RefusalRaisesNamingThePath) {
    QTemporaryDir tmp;
    ShellRecorder shell;
    shell.accept = false;
    const QString file = tmp.filePath("missing.pdf");
    struct Case { bool folder; QString path; };
    for (const Case& c : {Case{true, tmp.filePath("dir")}, Case{false, file}}) {
        try {
            c.folder ? ui::open_in_explorer(c.path) : ui::open_in_explorer_file(c.path);
            // Reached only if the opener returned despite the refusal.
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const std::runtime_error& e) {
            // The message must contain the path, whichever opener raised it.
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(c.path), -1) << e.what();
        }
    }
    // The file opener tests nothing itself: the missing file reached the shell.
    EXPECT_EQ(shell.asked.last(), file);
    EXPECT_FALSE(QFileInfo::exists(file));
}
