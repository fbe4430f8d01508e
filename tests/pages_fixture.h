/*
 * Gives each test its own folder tree and swaps the program's message boxes and file dialogs for
 * lambdas. SetUp redirects paths and settings, writes the chart templates, saves a workspace and
 * then installs the lambdas, keeping the handlers they replace. During a test the lambdas append
 * to the string lists and return the preset answers. TearDown puts the handlers back and returns
 * paths and settings to the shared sandbox.
 */
#pragma once
// A working folder, a chart template folder and the boxes replaced, for the
// tests that drive the master-data pages offscreen. Every box and dialog is
// answered from the fixture and recorded as "title|text".
#include "app.h"
#include "config.h"
#include "files.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "ui/boxes.h"
#include "workspace/client.h"
#include "workspace/templates.h"
#include "workspace/workspace.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace belvaro::pagetest {

inline std::string s(const QString& t) { return t.toStdString(); }

// A failed ASSERT leaves only this function. The test is marked as failed, but the caller carries
// on.
inline void write_file(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << s(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// An unreadable file yields the marker text, so it can be told apart from an empty one.
inline QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

// A derived fixture with its own SetUp or TearDown has to call these as well, or the handlers are
// not installed or not put back.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path()));
        reset_config_for_tests();
        CLIENT_FILE_NOTES.clear();
        // This keeps the spelling of the temporary path, while installed_environment resolves
        // links, so the two can differ under a linked temporary folder.
        root = tmp.path() + QStringLiteral("/arbeit");
        tpl = tmp.path() + QStringLiteral("/vorlagen");
        // Two templates: "alpha" (with roles) and "beta".
        write_file(tpl + QStringLiteral("/vorlagen.csv"), "id;Name;Name EN\nalpha;Alpha DE;Alpha EN\nbeta;Beta DE;\n");
        write_file(tpl + QStringLiteral("/alpha.csv"),
                   "Konto;Bezeichnung;Name EN;Kategorien;Rolle\n"
                   "1000;Kasse;Cash;;\n2850;Privat;Private;;gegenkonto\n"
                   "6500;Büro;Office;Büro;\n6640;Reisespesen;Travel;Reise;sammelkonto\n");
        write_file(tpl + QStringLiteral("/beta.csv"),
                   "Konto;Bezeichnung;Name EN;Kategorien;Rolle\n1020;Bank;Bank;;\n4000;Material;Material;;\n");
        // The template files are written before the folder is announced, so nothing can look into
        // it half filled.
        workspace::set_templates_dir_for_tests(tpl);
        Workspace w = Workspace::open(root);
        w.firm_name = QStringLiteral("Treuhand");
        w.save();

        // Each setter returns the handler it replaces. The lambdas capture this fixture and must
        // not stay installed after it is gone.
        old_info = ui::set_information_box(
            [this](QWidget*, const QString& title, const QString& text) { infos << title + "|" + text; });
        old_warning = ui::set_warning_box(
            [this](QWidget*, const QString& title, const QString& text) { warnings << title + "|" + text; });
        old_question = ui::set_question_box([this](QWidget*, const QString& title, const QString& text) {
            questions << title + "|" + text;
            return answer_yes;
        });
        old_choice = ui::set_choice_box(
            [this](QWidget*, const QString& title, const QString& text, const QString& accept, const QString& reject) {
                // Choice boxes land in the same list as plain questions, but with four parts:
                // title, text, accept and reject label.
                questions << title + "|" + text + "|" + accept + "|" + reject;
                return answer_yes;
            });
        old_file = ui::set_open_file_dialog(
            [this](QWidget*, const QString& title, const QString& filter, bool hidden, const QString& start) {
                starts << start;
                // The suffix records that the dialog was asked with the hidden flag set; the start
                // folder goes into its own list.
                dialogs << title + "|" + filter + (hidden ? "|hidden" : "");
                return chosen_file;
            });
        old_folder = ui::set_folder_dialog([this](QWidget*, const QString& title, const QString& start) {
            dialogs << title + "|" + start;
            return chosen_folder;
        });
        // Only the text is recorded here, without the title.
        old_critical = set_critical_box([this](const QString&, const QString& text) { criticals << text; });
    }
    void TearDown() override {
        ui::set_information_box(old_info);
        ui::set_warning_box(old_warning);
        ui::set_question_box(old_question);
        ui::set_choice_box(old_choice);
        ui::set_open_file_dialog(old_file);
        ui::set_folder_dialog(old_folder);
        set_critical_box(old_critical);
        workspace::set_templates_dir_for_tests(QString());
        CLIENT_FILE_NOTES.clear();
        ui::chart_csv_dialog_folder().forget();
        // Paths leave the temporary folder here, before the member tmp deletes it.
        belvaro::testing::restore_sandbox();
    }

    Workspace ws() const { return Workspace::open(root); }
    // The folder is set before saving: id "acme" gives root + "/kunden/acme".
    ClientPtr make_client(const QString& id, const QString& name, const std::vector<Account>& accounts = {}) {
        auto c = std::make_shared<Client>();
        c->id = id;
        c->name = name;
        c->folder = root + QStringLiteral("/kunden/") + id;
        c->accounts = accounts;
        c->save();
        return c;
    }
    // Loads a separate object from the client's folder, so a test can compare what was saved with
    // what c holds in memory.
    ClientPtr reread(const ClientPtr& c) const { return Client::load(c->folder); }

    QTemporaryDir tmp;
    QString root, tpl;
    // The lambdas read the answers when a box opens, so a test can change them between two boxes.
    // Unless set, questions get yes and the dialogs return an empty path.
    bool answer_yes = true;
    QString chosen_file, chosen_folder;
    QStringList infos, warnings, questions, dialogs, criticals;
    QStringList starts;  // where each file dialog started

private:
    ui::InformationBoxFn old_info;
    ui::WarningBoxFn old_warning;
    ui::QuestionBoxFn old_question;
    ui::ChoiceBoxFn old_choice;
    ui::OpenFileFn old_file;
    ui::FolderDialogFn old_folder;
    CriticalBoxFn old_critical;
};

}  // namespace belvaro::pagetest
