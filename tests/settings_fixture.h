#pragma once
// Settings rubrics under test: the program's files in a temporary installed
// layout (program in <tmp>/bin), a fixed clock, and every modal thing or
// desktop action replaced by a recorder.
#include "app.h"
#include "config.h"
#include "files.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "ui/boxes.h"
#include "ui/pages/shell_open.h"
#include "workspace/client.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace belvaro::testing {

// Read by settings_clock at each call, so a test can move the day by assigning to it. It outlives
// the fixture, which is why SetUp sets it again.
inline QDate g_settings_today(2026, 12, 14);
inline LocalTime settings_clock() { return {g_settings_today, QTime(9, 30)}; }

inline QByteArray file_bytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as one without content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The temporary path may contain symbolic links; resolving them keeps path comparisons
        // from failing on spelling.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        reset_paths_for_tests(installed_environment(root));
        reset_config_for_tests();
        g_settings_today = QDate(2026, 12, 14);
        set_clock_for_tests(settings_clock);
        // The lambda reads answer_yes when the question comes, so a test may change the answer
        // between two questions. Each is recorded as "title|text".
        old_question = ui::set_question_box([this](QWidget*, const QString& title, const QString& text) {
            questions << title + QStringLiteral("|") + text;
            return answer_yes;
        });
        old_folder = ui::set_folder_dialog([this](QWidget*, const QString&, const QString& start) {
            folder_starts << start;
            return chosen_folder;
        });
        old_shell = ui::set_shell_open([this](const QString& path) {
            opened << path;
            return true;
        });
        old_critical = set_critical_box([this](const QString&, const QString& text) { criticals << text; });
        workspace = root + QStringLiteral("/arbeit");
    }
    // The handlers capture this fixture, so they must be taken out before it is destroyed.
    void TearDown() override {
        ui::set_question_box(old_question);
        ui::set_folder_dialog(old_folder);
        ui::set_shell_open(old_shell);
        set_critical_box(old_critical);
        set_clock_for_tests(nullptr);
        restore_sandbox();
    }

    // A saved client in the working folder.
    ClientPtr make_client(const QString& id, const QString& name) {
        auto c = std::make_shared<Client>();
        c->id = id;
        c->name = name;
        c->folder = workspace + QStringLiteral("/kunden/") + id;
        c->save();
        return c;
    }

    QTemporaryDir tmp;
    QString root;
    QString workspace;
    bool answer_yes = false;
    QString chosen_folder;
    QStringList questions, folder_starts, opened, criticals;
    ui::QuestionBoxFn old_question;
    ui::FolderDialogFn old_folder;
    ui::ShellOpenFn old_shell;
    CriticalBoxFn old_critical;
};

}  // namespace belvaro::testing
