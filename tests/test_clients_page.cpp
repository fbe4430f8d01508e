// The clients page driven offscreen over a working folder of the test: list
// and selection, the self-saving form, the booking mode, creating, archiving
// and the month takeover of the older version.
#include "i18n.h"
#include "pages_fixture.h"
#include "project.h"
#include "ui/pages/clients_page.h"
#include "wheel_event.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <tuple>
#include <vector>

using namespace belvaro;
using belvaro::pagetest::bytes_of;
using belvaro::pagetest::s;
using belvaro::ui::ClientsPage;

namespace {

// These tests drive a ClientsPage offscreen over client folders on disk and compare its widgets,
// the client file read again and the signals it emitted. The fixture builds the page, records its
// three signals in one ordered list and hands over the workspace last, so a signal raised while
// loading would be noticed too. Clients are written to disk before the page is built, because the
// page takes its rows from there. Within a test the steps build on each other: the signal list is
// cleared where a new step starts counting, and some steps rely on what an earlier one left in the
// fields.
const std::vector<Account> CHART = {{"1000", "Kasse"}, {"2850", "Privat"}, {"6640", "Reisespesen"}};

class Clients : public pagetest::PagesTest {
protected:
    // Each call replaces the page of the call before, so a reference returned earlier must not be
    // used afterwards. The signals are connected before set_workspace, otherwise emissions during
    // loading would go unrecorded. With with_ws false the page gets no workspace at all, which is
    // a different state from a workspace without clients.
    ClientsPage& page(ClientPtr current = nullptr, bool with_ws = true) {
        p = std::make_unique<ClientsPage>();
        QObject::connect(p.get(), &ClientsPage::client_opened, [this](const ClientPtr& c) { signals << "opened:" + c->id; });
        QObject::connect(p.get(), &ClientsPage::clients_changed, [this] { signals << QStringLiteral("changed"); });
        QObject::connect(p.get(), &ClientsPage::booking_mode_changed, [this] { signals << QStringLiteral("mode"); });
        p->show();
        p->set_workspace(with_ws ? std::optional<Workspace>(ws()) : std::nullopt, std::move(current));
        return *p;
    }
    // Gives an empty string when no row is current. The id comes from the row's user data, because
    // two clients may show the same name.
    QString selected_id() const {
        return p->list->currentItem() ? p->list->currentItem()->data(Qt::UserRole).toString() : QString();
    }
    // Matches by id and leaves the selection as it was when no row carries it, so a wrong id shows
    // up in the caller's next check.
    void select(const QString& id) {
        for (int i = 0; i < p->list->count(); ++i)
            if (p->list->item(i)->data(Qt::UserRole).toString() == id) p->list->setCurrentRow(i);
    }
    // Types into a field as the user does: select all, type, Return.
    static void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        // Typing an empty string would send no key and leave the selected text standing, so
        // clearing needs the Delete key.
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
        else QTest::keyClicks(field, text);
        // Return ends the edit even when the text is the same as before; some tests retype the
        // same name just to make the form save.
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Owns the page; assigning a new one in page() destroys the old widget together with its
    // connections.
    std::unique_ptr<ClientsPage> p;
    // Holds "opened:" plus the id, "changed" or "mode" in order of arrival, so one joined string
    // checks number and order together. A member of this name compiles only with Qt's lower-case
    // keyword macros switched off, which is also why the tests write Q_EMIT.
    QStringList signals;
};

}  // namespace

// Two clients share the name "Gleich", so only a selection by id can find the second one.
TEST_F(Clients, ReloadSelectsTheCurrentClientByIdElseTheFirstOrShowsTheEmptyState) {
    ClientPtr a = make_client(QStringLiteral("gleich"), QStringLiteral("Gleich"), CHART);
    ClientPtr b = make_client(QStringLiteral("gleich-2"), QStringLiteral("Gleich"), CHART);
    make_client(QStringLiteral("zulu"), QStringLiteral("Zulu"));

    ClientsPage& pg = page(b);
    ASSERT_EQ(pg.list->count(), 3);
    EXPECT_EQ(s(selected_id()), "gleich-2");
    ASSERT_TRUE(pg._editing);
    EXPECT_EQ(s(pg._editing->id), "gleich-2");
    EXPECT_NE(pg._editing.get(), b.get());  // a fresh copy, not the window's object
    EXPECT_FALSE(pg.form_box->isHidden());
    EXPECT_TRUE(pg.empty->isHidden());
    select(QStringLiteral("gleich"));
    EXPECT_EQ(s(pg._editing->id), "gleich");

    // This client has an id that no row carries, so the page falls back to row 0 instead of
    // showing nothing.
    auto gone = std::make_shared<Client>();
    gone->id = QStringLiteral("weg");
    pg.set_workspace(ws(), gone);
    EXPECT_EQ(pg.list->currentRow(), 0);
    EXPECT_EQ(s(pg._editing->id), s(selected_id()));

    // The first pass has no workspace, the second a workspace whose clients' folder was just
    // removed. Both must end in the empty state although a client is still handed over as the
    // current one. The order matters, since the removal leaves nothing to list.
    for (bool with_ws : {false, true}) {
        if (with_ws) QDir(root + QStringLiteral("/kunden")).removeRecursively();
        pg.set_workspace(with_ws ? std::optional<Workspace>(ws()) : std::nullopt, a);
        EXPECT_EQ(pg.list->count(), 0) << with_ws;
        EXPECT_FALSE(pg._editing);
        EXPECT_FALSE(pg.empty->isHidden());
        EXPECT_TRUE(pg.form_box->isHidden());
    }
    // Loading, selecting and falling back to the empty state are not reported as changes or
    // openings.
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
}

// No Return is sent here: the code has to be in the file after the last key alone.
TEST_F(Clients, TheCurrencyFieldSavesItsCodeWithEveryKeystroke) {
    ClientPtr c = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), CHART);
    ClientsPage& pg = page(c);
    struct Case {
        QString typed;
        const char* stored;
    };
    // Input is trimmed, put in upper case and held to five characters: "abcdef" is stored as
    // "ABCDE" and " usd " as "USD". The empty case stops after the Delete key and must store
    // "CHF", so a client is not left without a currency.
    for (const Case& k : {Case{"eur", "EUR"}, Case{"abcdef", "ABCDE"}, Case{"", "CHF"}, Case{" usd ", "USD"}}) {
        QLineEdit* edit = pg.f_currency->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (!k.typed.isEmpty()) QTest::keyClicks(edit, k.typed);
        EXPECT_EQ(s(reread(c)->base_currency), k.stored) << s(k.typed);
        EXPECT_EQ(s(c->base_currency), k.stored) << "the window's object follows";
    }
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
}

// The page edits its own copy of the selected client. After a save the values go into the window's
// object only if both are the same client.
TEST_F(Clients, NameEditsKeepABlankNameAndCopyOnlyIntoTheSameClient) {
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), CHART);
    ClientPtr sued = make_client(QStringLiteral("sued"), QStringLiteral("Süd"), CHART);
    ClientsPage& pg = page(nord);

    retype(pg.f_name, QStringLiteral("Nord Neu"));
    EXPECT_EQ(s(reread(nord)->name), "Nord Neu");
    EXPECT_EQ(s(pg.list->currentItem()->text()), "Nord Neu");
    EXPECT_EQ(s(signals.join(',')), "changed");
    // The window's object carries the five fields.
    EXPECT_EQ(s(nord->name), "Nord Neu");
    EXPECT_EQ(s(nord->contra_account), "2850");
    EXPECT_EQ(s(nord->vat_method), "effektiv");

    signals.clear();
    // A blank name is not taken over: file and row keep "Nord Neu". The edit still counts as a
    // save, hence one more "changed".
    retype(pg.f_name, QString());
    EXPECT_EQ(s(reread(nord)->name), "Nord Neu");
    EXPECT_EQ(s(pg.list->currentItem()->text()), "Nord Neu");
    EXPECT_EQ(s(signals.join(',')), "changed");

    // Another client: its file changes, the window's object does not.
    signals.clear();
    // From here the form edits sued while nord stays the window's current client, so a copy made
    // without comparing the clients would turn nord's method into "saldo".
    select(QStringLiteral("sued"));
    pg.f_vat->setCurrentIndex(pg.f_vat->findData(QStringLiteral("saldo")));
    EXPECT_EQ(s(reread(sued)->vat_method), "saldo");
    EXPECT_EQ(s(nord->vat_method), "effektiv");
    EXPECT_EQ(s(nord->name), "Nord Neu");
    // A new VAT method is saved without a signal; of the edits in this test, those of the name are
    // the ones reported.
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
}

TEST_F(Clients, UnknownVatMethodAndForeignContraAccountAreShownAndKeptUntilTheNextEdit) {
    ClientPtr c = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), CHART);
    // Neither value can be picked in the form: "pauschal" is not a code of the VAT box and 2099 is
    // not in the chart. The two are treated differently below.
    c->vat_method = QStringLiteral("pauschal");
    c->contra_account = QStringLiteral("2099");
    c->save();
    const QByteArray before = bytes_of(c->file());
    ClientsPage& pg = page(c);
    EXPECT_EQ(s(pg.f_vat->currentText()), "Effektiv");
    // Three accounts of the chart plus one row added at the end for 2099, which is therefore index
    // 3 and shows the bare number for want of a name.
    ASSERT_EQ(pg.f_contra->count(), 4);
    EXPECT_EQ(pg.f_contra->currentIndex(), 3);
    EXPECT_EQ(s(pg.f_contra->currentText()), "2099");
    EXPECT_EQ(s(pg.f_contra->itemText(0)), "1000 Kasse");
    EXPECT_EQ(bytes_of(c->file()), before) << "showing writes nothing";

    // The name stays the same, but the save writes what the whole form shows. The unknown method
    // becomes "effektiv", the one displayed, while 2099 survives because it has a row of its own.
    retype(pg.f_name, QStringLiteral("Nord"));
    ClientPtr saved = reread(c);
    EXPECT_EQ(s(saved->vat_method), "effektiv");
    EXPECT_EQ(s(saved->contra_account), "2099");

    // An empty contra account shows the first account; the next edit stores it.
    saved->contra_account.clear();
    saved->save();
    // The file was changed behind the page, so the page must read it again before the next edit;
    // otherwise it would save its older copy. The added row goes with the foreign account and the
    // count drops from 4 to 3.
    pg.reload();
    EXPECT_EQ(pg.f_contra->count(), 3);
    EXPECT_EQ(s(pg.f_contra->currentText()), "1000 Kasse");
    retype(pg.f_name, QStringLiteral("Nord"));
    EXPECT_EQ(s(reread(c)->contra_account), "1000");
}

// The form saves each choice at once: the wheel over its drop-downs, focused
// or not, must change none of them, so the client file stays as it is.
TEST_F(Clients, TheWheelOverTheFormChangesNoClient) {
    ClientPtr c = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), CHART);
    c->contra_account = QStringLiteral("2850");
    // With a single account stored, the expense account box is enabled. A disabled box would
    // ignore the wheel anyway and prove nothing.
    c->single_account = QStringLiteral("6640");
    c->save();
    const QByteArray before = bytes_of(c->file());
    ClientsPage& pg = page(c);
    // Keyboard focus needs an active window; without it the focus check in the loop would fail for
    // the focused passes.
    pg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pg));
    signals.clear();
    // Each row pairs the widget the wheel turns over with the box whose value is watched. The
    // currency box appears twice because its line edit is a widget of its own that receives wheel
    // events first.
    const std::vector<std::tuple<const char*, QWidget*, QComboBox*>> targets{
        {"MWST-Methode", pg.f_vat, pg.f_vat},
        {"Grundwährung", pg.f_currency, pg.f_currency},
        {"Grundwährung, Eingabe", pg.f_currency->lineEdit(), pg.f_currency},
        {"Gegenkonto", pg.f_contra, pg.f_contra},
        {"Spesenkonto", pg.f_single, pg.f_single}};
    for (const auto& [name, w, box] : targets) {
        ASSERT_TRUE(box->isEnabled()) << name;
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(std::string(name) + (focused ? " focused" : " unfocused"));
            // Parking the focus on the list keeps the unfocused pass from starting with the focus
            // left by the previous target.
            pg.list->setFocus();
            if (focused) w->setFocus();
            ASSERT_EQ(w->hasFocus(), focused);
            const QString text = box->currentText();
            // One notch down, two up, one down. A box that followed the wheel from its first row
            // would go 0, 1, 0, 0, 1 and end on another text.
            for (const int delta : {-120, 120, 120, -120}) belvaro::testing::turn_wheel(w, delta);
            EXPECT_EQ(s(box->currentText()), s(text));
        }
    }
    EXPECT_EQ(bytes_of(c->file()), before);
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
}

// Switching the mode on needs an account at once. The page takes the collective account if one is
// set, else 6640 if the chart has it, else the first account of the chart.
TEST_F(Clients, SwitchingTheBookingModeSavesThePreselectedAccount) {
    struct Case {
        const char* name;
        std::vector<Account> chart;
        QString collective;
        const char* stored;  // single account after switching on
    };
    const std::vector<Account> no_6640 = {{"1000", "Kasse"}, {"6500", "Büro"}};
    const std::vector<Case> cases = {
        {"collective", CHART, QStringLiteral("1000"), "1000"},
        {"6640", CHART, QString(), "6640"},
        {"first", no_6640, QString(), "1000"},
    };
    for (const Case& k : cases) {
        // Each pass writes the client again under the same id and builds a new page over it, so no
        // choice of the previous case remains.
        ClientPtr c = make_client(QStringLiteral("k"), QString::fromUtf8(k.name), k.chart);
        c->collective_account = k.collective;
        c->save();
        signals.clear();
        ClientsPage& pg = page(c);
        EXPECT_FALSE(pg.f_simple->isChecked()) << k.name;
        EXPECT_FALSE(pg.f_single->isEnabled()) << k.name;
        pg.f_simple->click();
        EXPECT_EQ(s(reread(c)->single_account), k.stored) << k.name;
        EXPECT_TRUE(pg.f_single->isEnabled()) << k.name;
        // Switching off empties the stored account. That field alone carries the mode, and each of
        // the two clicks reports it once.
        pg.f_simple->click();
        EXPECT_EQ(s(reread(c)->single_account), "") << k.name;
        EXPECT_FALSE(pg.f_single->isEnabled()) << k.name;
        EXPECT_EQ(s(signals.join(',')), "mode,mode") << k.name;
    }

    // A stored single account is preselected; another account emits again.
    ClientPtr c = make_client(QStringLiteral("k"), QStringLiteral("Einzel"), CHART);
    c->single_account = QStringLiteral("2850");
    c->save();
    signals.clear();
    ClientsPage& pg = page(c);
    EXPECT_TRUE(pg.f_simple->isChecked());
    EXPECT_EQ(s(pg.f_single->currentData().toString()), "2850");
    pg.f_single->setCurrentIndex(pg.f_single->findData(QStringLiteral("6640")));
    EXPECT_EQ(s(reread(c)->single_account), "6640");
    EXPECT_EQ(s(signals.join(',')), "mode");

    // An empty chart: nothing to take, no signal, the box still enabled.
    ClientPtr bare = make_client(QStringLiteral("k"), QStringLiteral("Leer"));
    signals.clear();
    ClientsPage& pg2 = page(bare);
    EXPECT_EQ(pg2.f_single->count(), 0);
    pg2.f_simple->click();
    EXPECT_EQ(s(reread(bare)->single_account), "");
    EXPECT_TRUE(pg2.f_single->isEnabled());
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
    // The mode was never stored because there was no account to take, so reading the client again
    // shows the check box cleared.
    pg2.reload();
    EXPECT_FALSE(pg2.f_simple->isChecked());
}

// The clients' list is reported first and the opening second, so whoever listens knows the new
// client before it is opened.
TEST_F(Clients, CreatingSelectsTheNewClientThenReportsAndOpensIt) {
    make_client(QStringLiteral("Nord"), QStringLiteral("Nord"), CHART);
    ClientsPage& pg = page();
    pg.new_template->setCurrentIndex(pg.new_template->findData(QStringLiteral("beta")));
    // A name of spaces creates nothing and the list stays at one row.
    pg.new_name->setText(QStringLiteral("   "));
    QTest::keyClick(pg.new_name, Qt::Key_Return);
    EXPECT_EQ(pg.list->count(), 1);

    // The id Nord is taken, so the second client of that name gets "Nord-2" instead of writing
    // into the first one's folder.
    pg.new_name->setText(QStringLiteral("Nord"));
    QTest::keyClick(pg.new_name, Qt::Key_Return);
    EXPECT_EQ(s(signals.join(',')), "changed,opened:Nord-2");
    EXPECT_EQ(pg.list->count(), 2);
    EXPECT_EQ(s(selected_id()), "Nord-2");
    ASSERT_TRUE(pg.current);
    EXPECT_EQ(s(pg.current->id), "Nord-2");
    EXPECT_TRUE(pg.new_name->text().isEmpty());
    EXPECT_EQ(s(pg._editing->accounts.front().number), "1020") << "the chosen template's chart";
}

TEST_F(Clients, AFailedCreationKeepsTheTypedNameAndTheList) {
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), CHART);
    ClientsPage& pg = page();
    // A template whose file went missing: the unhandled-error handler.
    ASSERT_TRUE(QFile::remove(tpl + QStringLiteral("/alpha.csv")));
    pg.new_template->setCurrentIndex(pg.new_template->findData(QStringLiteral("alpha")));
    pg.new_name->setText(QStringLiteral("Ost"));
    QTest::keyClick(pg.new_name, Qt::Key_Return);
    EXPECT_EQ(criticals.size(), 1);
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_EQ(s(pg.new_name->text()), "Ost");
    EXPECT_EQ(pg.list->count(), 1);

    // A working folder that refuses the write (a file where the clients'
    // folder belongs): the box "Kunden".
    ASSERT_TRUE(QDir(root + QStringLiteral("/kunden")).removeRecursively());
    pagetest::write_file(root + QStringLiteral("/kunden"), "kein Ordner");
    // The clients' folder is now a plain file, so the list comes up empty; the typed "Ost"
    // outlives the reload and is used again below.
    pg.reload();
    // Choosing beta, whose file still exists, makes the write the step that fails. That is
    // answered by an information box, and the count of critical boxes stays at one.
    pg.new_template->setCurrentIndex(pg.new_template->findData(QStringLiteral("beta")));
    QTest::keyClick(pg.new_name, Qt::Key_Return);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("Kunden|"))) << s(infos[0]);
    EXPECT_EQ(criticals.size(), 1);
    EXPECT_EQ(s(pg.new_name->text()), "Ost");
    EXPECT_EQ(pg.list->count(), 0);
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
}

TEST_F(Clients, ArchivingAsksThenMovesTheFolderAndLeavesNoCurrentClient) {
    ClientPtr a = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
    make_client(QStringLiteral("b"), QStringLiteral("Beta"), CHART);
    ClientsPage& pg = page(a);
    answer_yes = false;
    pg.b_archive->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]),
              "Archivieren|Kunde Alpha archivieren? Die Daten werden in den Ordner _archiv verschoben.");
    EXPECT_TRUE(QFileInfo::exists(a->file()));
    // Declining leaves the very same object current, not a copy read again.
    EXPECT_EQ(pg.current, a);

    answer_yes = true;
    pg.b_archive->click();
    EXPECT_FALSE(QFileInfo::exists(a->folder));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/_archiv/a/kunde.json")));
    // Beta is now selected in the list but not current: selecting a row does not open a client, so
    // no "opened" is recorded either.
    EXPECT_FALSE(pg.current);
    ASSERT_EQ(pg.list->count(), 1);
    EXPECT_EQ(s(selected_id()), "b");
    EXPECT_EQ(s(signals.join(',')), "changed");
}

TEST_F(Clients, OpeningMakesAFreshCopyCurrent) {
    make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
    ClientsPage& pg = page();
    // Emits the list's signal directly, which spares the test from aiming a real double click at
    // the row.
    Q_EMIT pg.list->itemDoubleClicked(pg.list->item(0));
    EXPECT_EQ(s(signals.join(',')), "opened:a");
    ASSERT_TRUE(pg.current);
    // The opened client and the one in the form are separate objects, so an unfinished edit cannot
    // reach the window's client by itself.
    EXPECT_NE(pg.current.get(), pg._editing.get());
}

TEST_F(Clients, TheMonthTakeoverReportsItsOutcomeInTheInfoLine) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
    // Must name the file that month.save() writes into its output folder, since the test later
    // offers this path as the user's choice.
    const QString v5 = tmp.path() + QStringLiteral("/alt/") + STATE_FILE_NAME;
    Project month;
    month.year = 2026;
    month.month = 10;
    month.output_dir = tmp.path() + QStringLiteral("/alt");
    ASSERT_TRUE(QDir().mkpath(month.output_dir));
    month.save();
    const QString damaged = tmp.path() + QStringLiteral("/kaputt.json");
    pagetest::write_file(damaged, "{ kein json");
    ClientsPage& pg = page(c);

    // An empty choice stands for a cancelled file dialog: the dialog was shown, yet the info line
    // stays blank.
    chosen_file.clear();
    pg.b_v5->click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(s(dialogs[0]), "v5-Projekt übernehmen…|.spesen_projekt.json (*.json)|hidden");
    EXPECT_TRUE(pg.info->text().isEmpty());

    chosen_file = v5;
    pg.b_v5->click();
    EXPECT_EQ(s(pg.info->text()), "Projekt Oktober 2026 übernommen.");
    EXPECT_EQ(s(signals.join(',')), "changed");
    const QString target = c->period_dir(2026, 10) + QStringLiteral("/") + STATE_FILE_NAME;
    // Kept to prove that taking over the same month again leaves the first copy untouched byte by
    // byte.
    const QByteArray taken = bytes_of(target);
    ASSERT_NE(taken, "<missing>");

    signals.clear();
    pg.b_v5->click();
    EXPECT_EQ(s(pg.info->text()), "Dieser Monat existiert bereits.");
    EXPECT_EQ(bytes_of(target), taken);

    // A file that is no JSON ends in the info line too; the error must not travel on to the
    // critical box.
    chosen_file = damaged;
    pg.b_v5->click();
    EXPECT_TRUE(pg.info->text().startsWith(QStringLiteral("Übernahme fehlgeschlagen: "))) << s(pg.info->text());
    EXPECT_TRUE(signals.isEmpty()) << s(signals.join(','));
    EXPECT_TRUE(criticals.isEmpty());
}

TEST_F(Clients, TheVatBoxOffersTheThreeMethodsAndStoresTheCode) {
    struct Case {
        const char* lang;
        std::string labels;
    };
    for (const Case& k : {Case{"de", "Effektiv|Saldosteuersatz|Nicht MWST-pflichtig"},
                          Case{"en", "Effective|Net tax rate|Not VAT registered"}}) {
        // Set before the page is built so that its labels are made in this language. The codes
        // stored in the client file must be the same in both.
        set_language(QString::fromUtf8(k.lang));
        ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
        ClientsPage& pg = page(c);
        QStringList labels, codes;
        for (int i = 0; i < pg.f_vat->count(); ++i) {
            labels << pg.f_vat->itemText(i);
            codes << pg.f_vat->itemData(i).toString();
        }
        EXPECT_EQ(s(labels.join('|')), k.labels) << k.lang;
        EXPECT_EQ(s(codes.join('|')), "effektiv|saldo|keine") << k.lang;
        // A combo box signals only a real change of index, so each step goes to a row other than
        // the current one: first "keine", then "saldo".
        for (int i : {2, 1}) {
            pg.f_vat->setCurrentIndex(i);
            EXPECT_EQ(s(reread(c)->vat_method), s(codes[i])) << k.lang;
        }
    }
    // The language is global to the process, and the other tests compare German texts.
    set_language(QStringLiteral("de"));
}
