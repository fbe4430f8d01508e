// The chart-of-accounts page driven offscreen: cells typed through the real
// editor, deleting, loading a template, and the import of a CSV chart.
#include "pages_fixture.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/setup_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace belvaro;
using belvaro::pagetest::bytes_of;
using belvaro::pagetest::s;
using belvaro::ui::AccountsPage;

namespace {

// Gives the accounts in their stored order as number=name, and the bare number when the name is
// empty, such as 1000=Kasse,2000. One string comparison thus covers order, numbers and names.
std::string chart(const std::vector<Account>& accounts) {
    std::string out;
    for (const Account& a : accounts) out += (out.empty() ? "" : ",") + s(a.number) + (a.name.isEmpty() ? "" : "=" + s(a.name));
    return out;
}

// Drives a real page and compares three views of the chart: the table, the client in memory and
// the client file read again with reread. The answers to dialogs and the records of what was asked
// come from the base class.
class Accounts : public pagetest::PagesTest {
protected:
    // The signal is connected before the client is set, so an emission while loading would be
    // counted too. A second call destroys the page before it, and references to that page with it,
    // but emitted goes on counting.
    AccountsPage& page(ClientPtr c) {
        p = std::make_unique<AccountsPage>();
        QObject::connect(p.get(), &AccountsPage::accounts_changed, [this] { ++emitted; });
        p->show();
        p->set_client(std::move(c));
        return *p;
    }
    QPushButton* button(const char* text) const {
        for (QPushButton* b : p->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text)) return b;
        // The function returns a value, so a fatal ASSERT can't be used here. The failure names
        // the text that matched no button.
        ADD_FAILURE() << text;
        return nullptr;
    }
    // Types into the open cell editor and commits with Return.
    void type_into_editor(const QString& text) {
        // A closed editor lingers until its deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QLineEdit* editor = nullptr;
        // The table may have several line edits below its viewport; the visible one is the open
        // editor.
        for (QLineEdit* e : p->table->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_TRUE(editor) << "no open editor";
        // Selecting everything first makes the typed text replace the old content instead of being
        // added to it.
        editor->selectAll();
        // Typing an empty text would send no key at all, so the selected content is deleted with a
        // key of its own.
        if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Delete);
        else QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits Return through a queued call, then deletes the editor.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Row and column count in the table as shown, which may differ from the order of the saved
    // chart. The cell needs an item, since the editor is opened on that.
    void edit_cell(int row, int column, const QString& text) {
        p->table->setCurrentCell(row, column);
        p->table->editItem(p->table->item(row, column));
        type_into_editor(text);
    }
    // A row without an item shows as an empty entry between commas, so blank rows aren't hidden.
    std::string column0() const {
        std::string out;
        for (int r = 0; r < p->table->rowCount(); ++r)
            out += (r ? "," : "") + (p->table->item(r, 0) ? s(p->table->item(r, 0)->text()) : std::string());
        return out;
    }
    std::unique_ptr<AccountsPage> p;
    int emitted = 0;
};

}  // namespace

TEST_F(Accounts, NewRowsAreSavedSortedAsTextWhileTheTableKeepsTheTypedOrder) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"));
    AccountsPage& pg = page(c);
    EXPECT_EQ(s(pg.count->text()), "0 Konten");
    // Adding a row opens its editor at once, which is why typing can follow the click directly.
    for (const char* number : {"2", " 1000 ", "10"}) {
        button("Konto hinzufügen")->click();
        type_into_editor(QString::fromUtf8(number));
    }
    // Numbers are trimmed and compared as text: 10 comes before 1000 as its prefix, and both
    // before 2. Compared as numbers, 2 would come first.
    EXPECT_EQ(chart(reread(c)->accounts), "10,1000,2");
    EXPECT_EQ(chart(c->accounts), "10,1000,2");
    // The table still shows what was typed, spaces included. Sorting rows during entry would move
    // them away from under the user.
    EXPECT_EQ(column0(), "2, 1000 ,10");
    EXPECT_EQ(s(pg.count->text()), "3 Konten");
    // Three commits give three signals, so the click that adds the empty row emits nothing itself.
    EXPECT_EQ(emitted, 3);
    pg.reload();
    EXPECT_EQ(column0(), "10,1000,2");
    EXPECT_EQ(emitted, 3) << "reload emits nothing";
}

TEST_F(Accounts, RepeatedAndBlankNumbersAreLeftOutAndNameEditsSave) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), {{"1000", "Kasse"}, {"2000", "Kreditoren"}});
    AccountsPage& pg = page(c);
    button("Konto hinzufügen")->click();
    type_into_editor(QStringLiteral("1000"));
    // The first entry of a number wins: Kasse keeps its name, and the repeated row has none to
    // replace it with.
    EXPECT_EQ(chart(reread(c)->accounts), "1000=Kasse,2000=Kreditoren");
    EXPECT_EQ(s(pg.count->text()), "2 Konten");
    button("Konto hinzufügen")->click();
    type_into_editor(QString());
    // Two saved accounts plus the repeated and the blank row. Rows left out of the chart stay in
    // the table, and the label counts accounts, not rows.
    EXPECT_EQ(pg.table->rowCount(), 4);

    edit_cell(1, 1, QStringLiteral("Lieferanten"));
    EXPECT_EQ(chart(reread(c)->accounts), "1000=Kasse,2000=Lieferanten");
    const int before = emitted;
    edit_cell(1, 0, QString());  // the number cleared: gone at once
    EXPECT_EQ(chart(reread(c)->accounts), "1000=Kasse");
    EXPECT_EQ(s(pg.count->text()), "1 Konten");
    EXPECT_EQ(emitted, before + 1);
    // Clearing the number removes the account from the file but not the row from the table. Only
    // the reload below brings the four rows down to the one saved.
    EXPECT_EQ(pg.table->rowCount(), 4);
    pg.reload();
    EXPECT_EQ(pg.table->rowCount(), 1);
}

TEST_F(Accounts, DeletingRemovesTheSelectedRowsWithOneSave) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"),
                              {{"1000", "Kasse"}, {"1020", "Bank"}, {"2000", "Kreditoren"}});
    AccountsPage& pg = page(c);
    pg.table->selectRow(0);
    // Another selectRow would replace the first selection, so row 2 is added through the selection
    // model. The gap at row 1 checks that removing one row doesn't shift the other deletion to the
    // wrong account.
    pg.table->selectionModel()->select(pg.table->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    button("Markierte löschen")->click();
    EXPECT_EQ(chart(reread(c)->accounts), "1020=Bank");
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(column0(), "1020");

    pg.table->clearSelection();
    button("Markierte löschen")->click();
    EXPECT_EQ(chart(reread(c)->accounts), "1020=Bank");
    // Deleting with nothing selected leaves the chart as it is but still emits, so a listener
    // can't take the signal as proof of a change.
    EXPECT_EQ(emitted, 2);
}

TEST_F(Accounts, WithoutAClientNothingIsAskedSavedOrEmitted) {
    AccountsPage& pg = page(make_client(QStringLiteral("a"), QStringLiteral("Alpha"), {{"1000", "Kasse"}}));
    pg.set_client(nullptr);
    EXPECT_EQ(pg.table->rowCount(), 0);
    EXPECT_EQ(s(pg.count->text()), "0 Konten");
    // A file is offered although none should be asked for: an import that went ahead would leave a
    // trace in the recorded dialogs.
    chosen_file = QStringLiteral("/gibt/es/nicht.csv");
    button("Vorlage laden")->click();
    button("CSV importieren…")->click();
    // The row can still be added and edited without a client; the entry is just neither saved nor
    // announced.
    button("Konto hinzufügen")->click();
    type_into_editor(QStringLiteral("1000"));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(criticals.isEmpty());
    EXPECT_EQ(emitted, 0);
}

TEST_F(Accounts, LoadingATemplateAsksBeforeReplacingAChart) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), {{"9000", "Eigen"}});
    // The mapping points to an account that the template doesn't contain, to see what replacing
    // the chart does to it.
    c->vendor_map.set(QStringLiteral("Migros"), QStringLiteral("9000"));
    c->save();
    AccountsPage& pg = page(c);
    EXPECT_EQ(s(pg.tpl_combo->currentData().toString()), "alpha");
    pg.tpl_combo->setCurrentIndex(pg.tpl_combo->findData(QStringLiteral("beta")));
    // Comparing the raw bytes shows that a declined question leaves the client file exactly as it
    // was.
    const QByteArray before = bytes_of(c->file());
    answer_yes = false;
    button("Vorlage laden")->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]), "Kontenplan|Bestehenden Kontenplan ersetzen?|Ersetzen|Abbrechen");
    EXPECT_EQ(bytes_of(c->file()), before);
    EXPECT_EQ(emitted, 0);

    answer_yes = true;
    button("Vorlage laden")->click();
    ClientPtr saved = reread(c);
    EXPECT_EQ(chart(saved->accounts), "1020=Bank,4000=Material");
    // Loading a template keeps a mapping to an account that is gone, whereas a CSV import drops
    // it.
    EXPECT_EQ(s(saved->vendor_map.value(QStringLiteral("Migros"))), "9000");
    EXPECT_EQ(column0(), "1020,4000");
    EXPECT_EQ(emitted, 1);

    // A client without accounts is not asked.
    ClientPtr bare = make_client(QStringLiteral("b"), QStringLiteral("Beta"));
    // The chosen template survives the change of client: beta is loaded again without being
    // selected anew.
    pg.set_client(bare);
    questions.clear();
    button("Vorlage laden")->click();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(chart(reread(bare)->accounts), "1020=Bank,4000=Material");
}

TEST_F(Accounts, ImportingAFileMakesItsAccountsTheChart) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string accounts;
    };
    // The cases cover both separators and a byte order mark, which must not stick to the first
    // heading. The byte FC for ü isn't valid UTF-8 there and has to be read as Windows-1252. Of
    // two rows with the same number the first stays. Unlike typed rows, imported accounts keep the
    // order of the file.
    const std::vector<Case> cases = {
        {"semicolon, bom, header", "\xEF\xBB\xBFKonto;Bezeichnung\n1000;Kasse\n6640;Reise\n", "1000=Kasse,6640=Reise"},
        {"comma", "Konto,Bezeichnung\n1020,Bank\n2850,Privat\n", "1020=Bank,2850=Privat"},
        {"windows-1252", "Konto;Bezeichnung\n6500;B\xFCro\n", "6500=Büro"},
        {"twice", "Konto;Bezeichnung\n1000;Kasse\n1000;Nochmals\n2850;Privat\n", "1000=Kasse,2850=Privat"},
        {"order kept", "Konto;Bezeichnung\n2000;Kreditoren\n1000;Kasse\n", "2000=Kreditoren,1000=Kasse"},
    };
    for (const Case& k : cases) {
        ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"));
        // These settings refer to 6640 and 1000, which some of the files contain and others don't,
        // so each case decides which of them survive.
        c->category_map.set(QStringLiteral("Reise"), QStringLiteral("6640"));
        c->vendor_map.set(QStringLiteral("SBB"), QStringLiteral("1000"));
        c->single_account = QStringLiteral("6640");
        c->save();
        chosen_file = tmp.path() + QStringLiteral("/konten.csv");
        pagetest::write_file(chosen_file, k.bytes);
        infos.clear();
        AccountsPage& pg = page(c);
        button("CSV importieren…")->click();
        ClientPtr saved = reread(c);
        EXPECT_EQ(chart(saved->accounts), k.accounts) << k.name;
        // The client held by the page must agree with the file, or its next save would bring back
        // the old chart.
        EXPECT_EQ(chart(pg.client->accounts), k.accounts) << k.name;
        const int n = int(saved->accounts.size());
        ASSERT_EQ(infos.size(), 1) << k.name;
        EXPECT_EQ(s(infos[0]), "Kontenplan|" + std::to_string(n) + " Konten importiert.") << k.name;
        // A mapping survives only if its account is in the new chart. The comma case brings 1020
        // and 2850, so both mappings go; the first case has 6640 and 1000, so both stay.
        EXPECT_EQ(saved->category_map.contains(QStringLiteral("Reise")), bool(saved->account(QStringLiteral("6640"))))
            << k.name;
        EXPECT_EQ(saved->vendor_map.contains(QStringLiteral("SBB")), bool(saved->account(QStringLiteral("1000"))))
            << k.name;
        // An imported 2850 becomes the contra account, as in the comma and twice cases. Otherwise
        // it stays empty.
        EXPECT_EQ(s(saved->contra_account), saved->account(QStringLiteral("2850")) ? "2850" : "") << k.name;
        // The single account isn't checked against the chart: it stays 6640 even in the comma
        // case, where no such account exists.
        EXPECT_EQ(s(saved->single_account), "6640") << k.name;
        EXPECT_EQ(column0(), [&] {
            std::string out;
            for (const Account& a : saved->accounts) out += (out.empty() ? "" : ",") + s(a.number);
            return out;
        }()) << k.name;
        // Each client starts without accounts, so there is nothing to replace and nothing to ask.
        EXPECT_TRUE(questions.isEmpty()) << k.name;
    }
}

TEST_F(Accounts, AnImportThatFindsNothingOrIsDeclinedChangesNothing) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), {{"9000", "Eigen"}});
    const QByteArray before = bytes_of(c->file());
    const QString file = tmp.path() + QStringLiteral("/konten.csv");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString chosen;
        bool answer;
        // Expected numbers of warnings and questions. Inside the loop the plain names are the
        // fixture's records, those of the case need the k prefix.
        int warnings, questions;
    };
    const std::vector<Case> cases = {
        {"no account", "Name;Betrag\nKaffee;3.50\n", file, true, 1, 0},
        {"declined", "Konto;Bezeichnung\n1000;Kasse\n", file, false, 0, 1},
        {"cancelled dialog", "Konto;Bezeichnung\n1000;Kasse\n", QString(), true, 0, 0},
    };
    for (const Case& k : cases) {
        pagetest::write_file(file, k.bytes);
        chosen_file = k.chosen;
        answer_yes = k.answer;
        warnings.clear();
        questions.clear();
        infos.clear();
        // The import is a static function and works without a page. It returns true only when the
        // chart was replaced, so all three cases give false.
        EXPECT_FALSE(AccountsPage::import_csv_into(nullptr, c)) << k.name;
        EXPECT_EQ(warnings.size(), k.warnings) << k.name;
        // The search for accounts comes before the question: a file without any is reported and
        // the user isn't asked to replace the chart for it.
        if (k.warnings) {
            EXPECT_EQ(s(warnings[0]), "Kontenplan|In der Datei wurden keine Konten gefunden.");
        }
        EXPECT_EQ(questions.size(), k.questions) << k.name;
        EXPECT_TRUE(infos.isEmpty()) << k.name;
        EXPECT_EQ(bytes_of(c->file()), before) << k.name;
        EXPECT_EQ(chart(c->accounts), "9000=Eigen") << k.name;
    }
    EXPECT_FALSE(AccountsPage::import_csv_into(nullptr, nullptr));

    // Replacing on request never asks.
    pagetest::write_file(file, "Konto;Bezeichnung\n1000;Kasse\n");
    chosen_file = file;
    questions.clear();
    // The third argument skips the question, although the client still has account 9000 and would
    // otherwise be asked about.
    EXPECT_TRUE(AccountsPage::import_csv_into(nullptr, c, true));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(chart(reread(c)->accounts), "1000=Kasse");
}

TEST_F(Accounts, TheCsvDialogStartsWhereAFileWasLastChosenOnThisPageOrTheSetupPage) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), {{"9000", "Eigen"}});
    const QString exports = tmp.path() + QStringLiteral("/export");
    const QString older = exports + QStringLiteral("/2025");
    pagetest::write_file(exports + QStringLiteral("/konten.csv"), "Konto;Bezeichnung\n1000;Kasse\n");
    pagetest::write_file(older + QStringLiteral("/alt.csv"), "Konto;Bezeichnung\n1020;Bank\n");
    answer_yes = true;
    AccountsPage& pg = page(c);
    // A cancelled dialog comes first, to show that it doesn't change the start folder.
    chosen_file.clear();
    button("CSV importieren…")->click();  // cancelled
    chosen_file = exports + QStringLiteral("/konten.csv");
    button("CSV importieren…")->click();
    chosen_file.clear();
    button("CSV importieren…")->click();

    // The first-run setup imports its chart through the same dialog.
    ui::SetupPage setup;
    setup.folder->setText(tmp.path() + QStringLiteral("/neue-kanzlei"));
    setup.name->setText(QStringLiteral("Neu"));
    setup.r_csv->setChecked(true);
    chosen_file = older + QStringLiteral("/alt.csv");
    // Finishing creates the new workspace and imports the chosen chart, which adds a dialog start
    // of its own to the list.
    setup.b_finish->click();
    chosen_file.clear();
    button("CSV importieren…")->click();
    // The first two dialogs start at home, because the first was cancelled. After konten.csv was
    // chosen, the cancelled third and the setup's fourth start in export. The setup chose alt.csv,
    // so the fifth, back on this page, starts in 2025.
    EXPECT_EQ(starts, (QStringList{QDir::homePath(), QDir::homePath(), exports, exports, older}));
    // Only the start folder is shared: the chart imported by the setup goes to the new workspace
    // and leaves this page's client alone.
    EXPECT_EQ(chart(pg.client->accounts), "1000=Kasse");
    EXPECT_EQ(chart(Workspace::open(tmp.path() + QStringLiteral("/neue-kanzlei")).clients().at(0)->accounts),
              "1020=Bank");
}
