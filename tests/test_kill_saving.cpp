// Saving survives a kill: a saver program writes a month, the settings and a
// client file in a loop, alternating between two states, and is killed with
// SIGKILL at random moments. After every kill each file reads as one of the
// two states exactly, nothing is set aside as damaged, and a leftover
// temporary file neither is read as data nor stops the next save.
#include "config.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "programs/kill_states.h"
#include "project.h"
#include "workspace/client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace belvaro {
namespace {

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Names in the saver's folders that only a set-aside damaged file has.
QStringList set_aside_files(const QString& root) {
    QStringList out;
    for (const QString& dir : {kill_states::month_folder(root), kill_states::client_folder(root),
                               QFileInfo(Config::config_path()).absolutePath()})
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            if (name.contains(QLatin1String("defekt"))) out << name;
    return out;
}

class KillSaving : public ::testing::Test {
protected:
    void TearDown() override { testing::restore_sandbox(); }
};

TEST_F(KillSaving, EveryFileIsOneWholeStateAfterEachKill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    reset_paths_for_tests(kill_states::environment(root));
    reset_config_for_tests();

    const QString month_file = QDir(kill_states::month_folder(root)).filePath(STATE_FILE_NAME);
    const QString client_file = QDir(kill_states::client_folder(root)).filePath(QStringLiteral("kunde.json"));
    const QString config_file = Config::config_path();
    const QByteArray months[2] = {kill_states::month(root, 0).to_json_bytes(), kill_states::month(root, 1).to_json_bytes()};
    const QByteArray settings[2] = {config_bytes(kill_states::settings(0)), config_bytes(kill_states::settings(1))};

    // Leftovers of an earlier crash from the start: never data, never in the way.
    for (const QString& f : {month_file, client_file, config_file}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile tmp(f + QStringLiteral(".tmp"));
        ASSERT_TRUE(tmp.open(QIODevice::WriteOnly));
        tmp.write("{\"halb");
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    int kills = 0, with_leftover = 0;
    for (; kills < 300; ++kills) {
        QProcess saver;
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start(QStringLiteral(BELVARO_KILL_SAVER), {root});
        ASSERT_TRUE(saver.waitForStarted(10000));
        // One complete round first: the leftovers of the last kill did not stop it.
        while (!saver.canReadLine() && saver.state() == QProcess::Running) saver.waitForReadyRead(10000);
        ASSERT_TRUE(saver.canReadLine()) << "no round saved after kill " << kills << ": " << saver.exitCode();
        QThread::usleep(rng.bounded(20000));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit) << "the saver ended by itself";

        const QByteArray m = bytes_of(month_file);
        ASSERT_TRUE(m == months[0] || m == months[1]) << "month file after kill " << kills;
        ASSERT_NO_THROW(Project::load(month_file));
        const QByteArray c = bytes_of(config_file);
        ASSERT_TRUE(c == settings[0] || c == settings[1]) << "settings after kill " << kills;
        const ClientPtr client = Client::load(kill_states::client_folder(root));
        ASSERT_TRUE(*client == *kill_states::client(root, 0) || *client == *kill_states::client(root, 1))
            << "client file after kill " << kills;
        for (const QString& f : {month_file, client_file, config_file})
            if (QFileInfo::exists(f + QStringLiteral(".tmp"))) ++with_leftover;
    }
    // The settings loader itself takes the file as it is and sets nothing aside.
    reset_config_for_tests();
    EXPECT_TRUE(get_config().load_warning.isEmpty()) << get_config().load_warning.toStdString();
    EXPECT_EQ(set_aside_files(root), QStringList());
    std::cout << "kills: " << kills << ", leftover temporary files met: " << with_leftover << std::endl;
}

}  // namespace
}  // namespace belvaro
