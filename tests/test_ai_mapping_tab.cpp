/*
 * Drives the AI mapping tab as a user would: by clicking its buttons, filling the answer box and
 * reading labels and table cells. File dialogs are replaced by functions that record what they
 * were asked and return a path chosen by the test. An answer is checked first, which fills the
 * table; applying then writes the ticked rows to the client and emits applied. The tests also
 * cover what stays on screen after a cancelled, rejected or failed step, and what a change of
 * client clears.
 */
#include "ai_mapping_fixtures.h"
#include "app.h"
#include "ui/boxes.h"
#include "ui/pages/ai_mapping_tab.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace belvaro::ui {
namespace {

// Keeps the date in the proposed file name and in the request constant, so the clipboard and the
// saved file can be compared with a freshly built text.
LocalTime fixed_time() { return {QDate(2026, 11, 14), QTime(9, 5, 31)}; }

class AiMappingTabTest : public testing::MappingClientFixture {
protected:
    // The dialog functions belong to the class, not to one tab, so the previous ones are kept for
    // TearDown. They read save_path and open_path when called, which lets a test set the path just
    // before its click; an empty path acts as a cancelled dialog. The remembered folder is
    // forgotten so that the first dialog starts at home.
    void SetUp() override {
        MappingClientFixture::SetUp();
        ui::ai_answer_dialog_folder().forget();
        set_clock_for_tests(&fixed_time);
        client->save();
        old_save = AiMappingTab::set_save_dialog([this](QWidget*, const QString& title, const QString& proposed,
                                                        const QString& filter) {
            asked.push_back(title + u'|' + proposed + u'|' + filter);
            return save_path;
        });
        old_open = AiMappingTab::set_open_dialog([this](QWidget*, const QString& title, const QString& filter, const QString& start) {
            asked.push_back(title + u'|' + filter);
            starts.push_back(start);
            return open_path;
        });
        tab = std::make_unique<AiMappingTab>();
        tab->set_client(client);
        // Watches the table's model for inconsistent row and column changes while the tests fill
        // and empty it.
        tester = std::make_unique<QAbstractItemModelTester>(table()->model());
    }
    void TearDown() override {
        // The tester goes first because it observes a model owned by the tab's table. The dialog
        // functions capture this fixture and must be taken out before it is gone.
        tester.reset();
        tab.reset();
        AiMappingTab::set_save_dialog(old_save);
        AiMappingTab::set_open_dialog(old_open);
        ui::ai_answer_dialog_folder().forget();
        MappingClientFixture::TearDown();
    }

    template <class W>
    W* find(const char* name) {
        W* w = tab->findChild<W*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    QTableWidget* table() { return find<QTableWidget>("aiTable"); }
    QString info(int step) { return find<QLabel>(QStringLiteral("aiStep%1Info").arg(step).toLatin1())->text(); }
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    void check_answer(const QString& text) {
        find<QPlainTextEdit>("aiAnswer")->setPlainText(text);
        click("aiCheck");
    }

    // Verpflegung changes at 0.6, Coop changes at 0.59, SBB stays at 0.625,
    // Aldi names an account outside the chart.
    const QString answer = QStringLiteral(R"J(Hier:
```json
{"category_mappings": [{"category": "Verpflegung", "account": "6641", "confidence": 0.6, "reason": "Essen"}],
 "vendor_mappings": [{"vendor": "Coop", "account": "6500", "confidence": 0.59, "reason": "Büro"},
                     {"vendor": "SBB", "account": "6640", "confidence": 0.625},
                     {"vendor": "Aldi", "account": "9999", "confidence": 0.3}]}
```)J");

    std::unique_ptr<AiMappingTab> tab;
    std::unique_ptr<QAbstractItemModelTester> tester;
    AiMappingTab::SaveDialogFn old_save;
    AiMappingTab::OpenDialogFn old_open;
    QStringList asked;
    QStringList starts;  // where the answer dialog started
    QString save_path;
    QString open_path;
};

// Copying gives the chat text with its introduction, saving gives the bare request. The messages
// both go to step 1, so the later action replaces the earlier text.
TEST_F(AiMappingTabTest, CopyAndSaveTheRequest) {
    click("aiCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ai_mapping::chat_text(*client));
    EXPECT_EQ(info(1), QStringLiteral("Kopiert. In der KI mit Strg+V einfügen."));

    save_path = tmp.filePath(QStringLiteral("anfrage.json"));
    click("aiSave");
    EXPECT_EQ(asked, QStringList{QStringLiteral("Als Datei speichern…|") +
                                 QDir::home().filePath(QStringLiteral("ki-abgleich_B-ckerei-Gr-nau-Co-AG_2026-11-14.json")) +
                                 QStringLiteral("|JSON (*.json)")});
    EXPECT_EQ(read_file(save_path).value_or("<missing>"), ai_mapping::request_text(*client).toUtf8());
    EXPECT_EQ(info(1), QStringLiteral("Gespeichert: anfrage.json"));

    // A cancelled dialog changes nothing.
    save_path.clear();
    click("aiSave");
    EXPECT_EQ(info(1), QStringLiteral("Gespeichert: anfrage.json"));
}

// Checks the rows against the four cases in the answer. Step 3 counts two changes, Verpflegung and
// Coop, whether or not they are ticked.
TEST_F(AiMappingTabTest, CheckShowsTheProposals) {
    check_answer(answer);
    QTableWidget* t = table();
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->columnCount(), 7);
    EXPECT_EQ(info(2), QStringLiteral("3 Vorschläge gültig, 1 mit Problem."));
    EXPECT_EQ(find<QLabel>("aiStep2Info")->styleSheet(), QStringLiteral("color:#8A5300"));
    EXPECT_EQ(info(3), QStringLiteral("2 Änderungen gegenüber heute. Vorschläge unter 60 % Sicherheit sind nicht "
                                      "vorausgewählt."));

    // A row starts ticked if it is a change with at least 0.6 confidence: Verpflegung at exactly
    // 0.6 is, Coop at 0.59 isn't, and SBB isn't since it changes nothing. Bold marks a change,
    // yellow a confidence below 0.6. SBB's 0.625 is shown as 62%, not 63%.
    const struct {
        const char* texts[6];
        Qt::CheckState state;
        bool checkable, bold, yellow;
    } rows[] = {
        {{"Kategorie", "Verpflegung", "—", "6641 Verpflegung auswärts", "60%", "Essen"}, Qt::Checked, true, true, false},
        {{"Vendor", "Coop", "—", "6500 Büromaterial", "59%", "Büro"}, Qt::Unchecked, true, true, true},
        {{"Vendor", "SBB", "6640 Reisespesen", "6640 Reisespesen", "62%", ""}, Qt::Unchecked, true, false, false},
        {{"Vendor", "Aldi", "—", "Konto 9999 nicht im Kontenplan", "30%", ""}, Qt::Unchecked, false, false, true},
    };
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        for (int c = 1; c < 7; ++c) {
            EXPECT_EQ(cell(r, c), QString::fromUtf8(rows[r].texts[c - 1]));
            EXPECT_EQ(t->item(r, c)->toolTip(), cell(r, c));
        }
        const QTableWidgetItem* check = t->item(r, 0);
        EXPECT_EQ(bool(check->flags() & Qt::ItemIsUserCheckable), rows[r].checkable);
        EXPECT_FALSE(bool(check->flags() & Qt::ItemIsSelectable));
        // A row with a problem has no check state at all, so no box is drawn that the user could
        // try to tick.
        if (rows[r].checkable) EXPECT_EQ(check->checkState(), rows[r].state);
        else EXPECT_FALSE(check->data(Qt::CheckStateRole).isValid());
        const QTableWidgetItem* proposed = t->item(r, 4);
        EXPECT_EQ(proposed->font().bold(), rows[r].bold);
        // Red belongs to rows with a problem, which are the ones that can't be ticked, so
        // checkable serves for both expectations.
        EXPECT_EQ(proposed->foreground().color() == QColor(Qt::red), !rows[r].checkable);
        EXPECT_EQ(t->item(r, 5)->foreground().color() == QColor(Qt::darkYellow), rows[r].yellow);
        EXPECT_EQ(t->item(r, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    }

    // A new check replaces the old rows instead of adding to them. Without problems the message
    // takes a different colour.
    check_answer(QStringLiteral(R"J({"vendor_mappings": [{"vendor": "Coop", "account": "6500"}]})J"));
    EXPECT_EQ(t->rowCount(), 1);
    EXPECT_EQ(info(2), QStringLiteral("1 Vorschläge gültig, 0 mit Problem."));
    EXPECT_EQ(find<QLabel>("aiStep2Info")->styleSheet(), QStringLiteral("color:#1E6B2E"));
}

// Ticks decide what is written, and the message gives the number of real changes, not of ticked
// rows.
TEST_F(AiMappingTabTest, ApplyWritesTheChosenRows) {
    QSignalSpy spy(tab.get(), &AiMappingTab::applied);
    check_answer(answer);
    click("aiApply");
    EXPECT_EQ(info(3), QStringLiteral("1 Zuordnungen übernommen."));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(Client::load(client->folder)->category_map.value(QStringLiteral("Verpflegung")), QStringLiteral("6641"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("—"));  // the table is not refreshed

    // Verpflegung is still ticked but already stored, so 0 are applied. The signal comes all the
    // same, because rows were chosen and nothing failed.
    click("aiApply");
    EXPECT_EQ(info(3), QStringLiteral("0 Zuordnungen übernommen."));
    EXPECT_EQ(spy.count(), 2);

    // A low confidence merely leaves the row unticked. Verpflegung remains ticked too and adds
    // nothing, so the count is 1.
    table()->item(1, 0)->setCheckState(Qt::Checked);  // below 60 %, chosen by hand
    click("aiApply");
    EXPECT_EQ(info(3), QStringLiteral("1 Zuordnungen übernommen."));
    EXPECT_EQ(Client::load(client->folder)->vendor_map.value(QStringLiteral("Coop")), QStringLiteral("6500"));
    EXPECT_EQ(spy.count(), 3);
}

// A failed check drops the earlier proposals, so an old answer can't be applied under a new text.
// The messages of steps 1 and 3 are left standing.
TEST_F(AiMappingTabTest, RejectedAnswerEmptiesTheTable) {
    QSignalSpy spy(tab.get(), &AiMappingTab::applied);
    click("aiCopy");
    check_answer(answer);
    check_answer(QStringLiteral("Leider weiss ich das nicht {x}."));
    EXPECT_EQ(info(2), QStringLiteral("In der Antwort wurde kein gültiges JSON gefunden."));
    EXPECT_EQ(find<QLabel>("aiStep2Info")->styleSheet(), QStringLiteral("color:#B42318"));
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(tab->proposals().empty());
    EXPECT_EQ(info(1), QStringLiteral("Kopiert. In der KI mit Strg+V einfügen."));
    EXPECT_TRUE(info(3).startsWith(QStringLiteral("2 Änderungen")));

    const QByteArray before = read_file(client->file()).value_or("");
    // With no rows the click ends early: no signal, no new message and no write, unlike a click
    // with ticked rows that change nothing.
    click("aiApply");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(info(3).startsWith(QStringLiteral("2 Änderungen")));
    EXPECT_EQ(read_file(client->file()).value_or(""), before);

    check_answer(QStringLiteral(R"J({"schema": "belvaro/account-mapping/1"})J"));
    EXPECT_EQ(info(2), QStringLiteral("Die Antwort enthält weder 'category_mappings' noch 'vendor_mappings'."));
}

TEST_F(AiMappingTabTest, LoadedAnswerFile) {
    open_path = tmp.filePath(QStringLiteral("antworten/antwort.txt"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("antworten"))));
    {
        QFile f(open_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes are not valid UTF-8 and have to be read as Windows-1252, where 0x84 and 0x93
        // are the German quotation marks. The literal is split after \xe4 because the following c
        // is a hex digit and would be taken into the escape.
        f.write("{\"vendor_mappings\": [{\"vendor\": \"B\xe4""ckerei M\xfcller\", \"account\": \"6641\", "
                "\"reason\": \"Gr\xfcnde \x84gut\x93\"}]}");
    }
    click("aiLoad");
    EXPECT_EQ(asked, QStringList{QStringLiteral("Antwort-Datei laden…|JSON / Text (*.json *.txt);;*.*")});
    EXPECT_TRUE(find<QPlainTextEdit>("aiAnswer")->toPlainText().contains(QStringLiteral("Bäckerei Müller")));
    // Nobody clicked the check button: loading a file also checks it when a client is set.
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("Bäckerei Müller"));
    EXPECT_EQ(cell(0, 6), QStringLiteral("Gründe „gut“"));

    // Without a client loading only fills the box.
    tab->set_client(nullptr);
    click("aiLoad");
    EXPECT_TRUE(find<QPlainTextEdit>("aiAnswer")->toPlainText().contains(QStringLiteral("Bäckerei Müller")));
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(info(2), QString());
    click("aiCopy");
    click("aiCheck");
    EXPECT_EQ(info(1), QString());
    EXPECT_EQ(info(2), QString());
    // The dialog starts in the home folder, then where the last answer was.
    EXPECT_EQ(starts, (QStringList{QDir::homePath(), tmp.filePath(QStringLiteral("antworten"))}));
}

// Setting the client clears everything even if it is the same one again, so proposals made for
// earlier settings can't be applied afterwards.
TEST_F(AiMappingTabTest, NewClientEmptiesEverything) {
    click("aiCopy");
    check_answer(answer);
    tab->set_client(client);
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(tab->proposals().empty());
    EXPECT_EQ(find<QPlainTextEdit>("aiAnswer")->toPlainText(), QString());
    for (int step = 1; step <= 3; ++step) EXPECT_EQ(info(step), QString());
    QSignalSpy spy(tab.get(), &AiMappingTab::applied);
    click("aiApply");
    EXPECT_EQ(spy.count(), 0);
}

// Errors thrown inside a click must end in the critical box, counted in reported, and leave the
// tab as it was before the click.
TEST_F(AiMappingTabTest, FailuresReachTheErrorHandler) {
    QStringList reported;
    const CriticalBoxFn old_box = set_critical_box([&](const QString&, const QString& text) { reported << text; });

    click("aiCopy");
    // A file where the chosen file's folder must be.
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    save_path = tmp.filePath(QStringLiteral("blocker/anfrage.json"));
    click("aiSave");
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(info(1), QStringLiteral("Kopiert. In der KI mit Strg+V einfügen."));

    // An answer file that cannot be read keeps the box as it was.
    find<QPlainTextEdit>("aiAnswer")->setPlainText(QStringLiteral("alt"));
    // Opening a folder as a file fails, so the read error comes before the box is touched.
    open_path = tmp.path();  // a folder
    click("aiLoad");
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(find<QPlainTextEdit>("aiAnswer")->toPlainText(), QStringLiteral("alt"));

    // A client that cannot be saved: no message, no signal.
    check_answer(answer);
    const QString before = info(3);
    QSignalSpy spy(tab.get(), &AiMappingTab::applied);
    // SetUp saved the client, so its folder exists and has to go before an ordinary file can take
    // its path.
    ASSERT_TRUE(QDir(client->folder).removeRecursively());
    QFile folder_blocker(client->folder);
    ASSERT_TRUE(folder_blocker.open(QIODevice::WriteOnly));
    folder_blocker.close();
    click("aiApply");
    EXPECT_EQ(reported.size(), 3);
    EXPECT_EQ(info(3), before);
    EXPECT_EQ(spy.count(), 0);
    // The failed save took the change back in memory as well, so the client doesn't hold an
    // account that was never stored.
    EXPECT_FALSE(client->category_map.contains(QStringLiteral("Verpflegung")));

    // The handler writes to the local list reported, so it must not stay installed after this test
    // returns.
    set_critical_box(old_box);
}

}  // namespace
}  // namespace belvaro::ui
