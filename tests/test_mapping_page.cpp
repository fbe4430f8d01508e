// The mapping page driven offscreen: the banner of the single-account mode,
// both tables saved whole into "kunde.json", the account editor and its
// choices, deleting vendors, and the AI tab's hand-over.
#include "pages_fixture.h"
#include "ui/pages/ai_mapping_tab.h"
#include "ui/pages/mapping_page.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace belvaro;
using belvaro::pagetest::bytes_of;
using belvaro::pagetest::s;
using belvaro::ui::MappingPage;

namespace {

// The page shows an account as number and name, "6640 Reisespesen", and the editor lists the chart
// in this order after "(kein Konto)".
const std::vector<Account> CHART = {{"4200", "Material"}, {"6500", "Büro"}, {"6640", "Reisespesen"}};

// Keeps one page at a time and counts its remap requests. Tests open cells, choose in the combo
// box and then compare the table's text with what the client holds.
class Mapping : public pagetest::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // Set before a page exists, since the category table takes its rows from this list, in
        // this order.
        get_config().categories = {QStringLiteral("Reise"), QStringLiteral("Büro"), QStringLiteral("Essen")};
    }
    // A second call destroys the former page, so a reference returned earlier must not be used
    // again. The count in remaps runs on.
    MappingPage& page(ClientPtr c) {
        p = std::make_unique<MappingPage>();
        QObject::connect(p.get(), &MappingPage::remap_requested, [this] { ++remaps; });
        p->show();
        p->set_client(std::move(c));
        return *p;
    }
    // Joins a column's texts from top to bottom with "|"; an empty table gives an empty string.
    // Each row needs an item in that column, as it is dereferenced unchecked.
    static std::string column(QTableWidget* t, int col) {
        std::string out;
        for (int r = 0; r < t->rowCount(); ++r) out += (r ? "|" : "") + s(t->item(r, col)->text());
        return out;
    }
    // Opens the cell's editor; the open combo box.
    QComboBox* open_editor(QTableWidget* t, int row) {
        t->setCurrentCell(row, 1);
        t->editItem(t->item(row, 1));
        // The view makes its editors children of the viewport. The search returns just one combo
        // box, so a closed editor must be deleted before the next is opened. On failure the caller
        // gets nullptr, because EXPECT does not stop.
        QComboBox* box = t->viewport()->findChild<QComboBox*>();
        EXPECT_TRUE(box);
        return box;
    }
    // Chooses the entry with that text as the user does in the list.
    static void choose(QComboBox* box, const QString& text) {
        // The default match is the whole text with its case, so callers pass the full label and
        // not just the number.
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << s(text);
        box->setCurrentIndex(i);
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so it is sent
        // by hand.
        Q_EMIT box->activated(i);
        // Closed editors are deleted with deleteLater, and no event loop runs here. Without this
        // call the next open_editor could find the old box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList texts(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    std::unique_ptr<MappingPage> p;
    int remaps = 0;
};

}  // namespace

TEST_F(Mapping, WithoutAClientEveryCategoryHasNoAccountAndNothingIsStored) {
    MappingPage& pg = page(nullptr);
    EXPECT_TRUE(pg.simple_banner->isHidden());
    EXPECT_TRUE(pg.tabs->isEnabled());
    EXPECT_EQ(column(pg.cat_table, 0), "Reise|Büro|Essen");
    EXPECT_EQ(column(pg.cat_table, 1), "(kein Konto)|(kein Konto)|(kein Konto)");
    EXPECT_EQ(pg.vendor_table->rowCount(), 0);
    QComboBox* box = open_editor(pg.cat_table, 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(s(texts(box).join('|')), "(kein Konto)");
    choose(box, QStringLiteral("(kein Konto)"));
    EXPECT_TRUE(criticals.isEmpty());
    // Even choosing an entry must not create the clients' folder when there is no client to save.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/kunden")));
    EXPECT_EQ(pg.tabs->widget(1), pg.ai);
    EXPECT_EQ(s(pg.tabs->tabText(1)), "KI-Abgleich");
}

TEST_F(Mapping, TheSingleAccountModeShowsABannerAndDisablesTheTabs) {
    struct Case {
        const char* single;
        std::string banner_account;
    };
    // 6640 is in the chart, so the banner shows its label; 9999 is not, so the bare number stands
    // there.
    for (const Case& k : {Case{"6640", "6640 Reisespesen"}, Case{"9999", "9999"}}) {
        ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
        c->single_account = QString::fromUtf8(k.single);
        c->category_map.set(QStringLiteral("Reise"), QStringLiteral("6640"));
        c->save();
        MappingPage& pg = page(c);
        EXPECT_FALSE(pg.simple_banner->isHidden()) << k.single;
        EXPECT_TRUE(pg.simple_banner->text().contains(QString::fromStdString(k.banner_account)))
            << s(pg.simple_banner->text());
        EXPECT_FALSE(pg.tabs->isEnabled());
        EXPECT_FALSE(pg.b_remap->isEnabled());
        EXPECT_FALSE(pg.ai->isEnabled());
        EXPECT_EQ(column(pg.cat_table, 1), "6640 Reisespesen|(kein Konto)|(kein Konto)") << "still filled";
        // Changed in memory only. The reload has to read the client object the page shares with
        // the test, as the saved file still names the single account.
        c->single_account.clear();
        pg.reload();
        EXPECT_TRUE(pg.simple_banner->isHidden());
        EXPECT_TRUE(pg.b_remap->isEnabled());
    }
}

TEST_F(Mapping, ChoicesInTheEditorAreStoredAndUnchosenNumbersStay) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
    c->category_map.set(QStringLiteral("Büro"), QStringLiteral("9999"));  // not in the chart
    c->category_map.set(QStringLiteral("Alt"), QStringLiteral("6500"));   // no longer configured
    c->vendor_map.set(QStringLiteral("Zeta"), QStringLiteral("4200"));
    c->vendor_map.set(QStringLiteral("alpha"), QStringLiteral("6500"));
    c->vendor_map.set(QStringLiteral("Beta"), QStringLiteral("6640"));
    c->save();
    MappingPage& pg = page(c);
    // Neither the order of the calls above nor plain character order, which would put "alpha"
    // behind "Zeta": the sorting ignores case.
    EXPECT_EQ(column(pg.vendor_table, 0), "alpha|Beta|Zeta");
    EXPECT_EQ(column(pg.vendor_table, 1), "6500 Büro|6640 Reisespesen|4200 Material");
    // Rows come from the configured categories, so "Alt" has none although it is mapped.
    EXPECT_EQ(column(pg.cat_table, 1), "(kein Konto)|9999|(kein Konto)");

    // The unknown number opens on "(kein Konto)"; leaving without a choice
    // (the view commits on focus loss) keeps it.
    QComboBox* box = open_editor(pg.cat_table, 1);
    ASSERT_TRUE(box);
    EXPECT_EQ(s(box->currentText()), "(kein Konto)");
    const QByteArray before = bytes_of(c->file());
    auto* delegate = pg.cat_table->itemDelegateForColumn(1);
    // Commit and close are sent in the order the view uses, without any activated signal: that
    // missing signal is what tells leaving from choosing.
    Q_EMIT delegate->commitData(box);
    Q_EMIT delegate->closeEditor(box);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bytes_of(c->file()), before);
    EXPECT_EQ(s(pg.cat_table->item(1, 1)->text()), "9999");

    // A chosen account is stored and shown by its label.
    choose(open_editor(pg.cat_table, 0), QStringLiteral("6640 Reisespesen"));
    EXPECT_EQ(s(reread(c)->category_map.value(QStringLiteral("Reise"))), "6640");
    EXPECT_FALSE(reread(c)->category_map.contains(QStringLiteral("Alt"))) << "dropped with the table's save";
    // Saving after a choice in another row must carry the unknown number along, although its own
    // editor opened on "(kein Konto)".
    EXPECT_EQ(s(reread(c)->category_map.value(QStringLiteral("Büro"))), "9999");
    EXPECT_EQ(s(pg.cat_table->item(0, 1)->text()), "6640 Reisespesen");
    // The cell keeps the bare number beside the label it shows, so the number need not be cut out
    // of the text.
    EXPECT_EQ(s(pg.cat_table->item(0, 1)->data(Qt::UserRole).toString()), "6640");

    // "(kein Konto)" removes a vendor; the row stays until the reload.
    choose(open_editor(pg.vendor_table, 1), QStringLiteral("(kein Konto)"));
    EXPECT_FALSE(reread(c)->vendor_map.contains(QStringLiteral("Beta")));
    EXPECT_EQ(column(pg.vendor_table, 0), "alpha|Beta|Zeta");
    pg.reload();
    EXPECT_EQ(column(pg.vendor_table, 0), "alpha|Zeta");

    // An account added to the chart is offered by the next editor.
    c->accounts.push_back({QStringLiteral("6700"), QStringLiteral("Neu")});
    // The new account is neither saved nor reloaded into the page, so the list has to be built
    // when the editor opens.
    QComboBox* next = open_editor(pg.cat_table, 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(s(texts(next).join('|')), "(kein Konto)|4200 Material|6500 Büro|6640 Reisespesen|6700 Neu");
    choose(next, QStringLiteral("6700 Neu"));
    EXPECT_EQ(s(reread(c)->category_map.value(QStringLiteral("Essen"))), "6700");
    EXPECT_TRUE(criticals.isEmpty());
}

TEST_F(Mapping, DeletingVendorsRemapAndTheAiTab) {
    ClientPtr c = make_client(QStringLiteral("a"), QStringLiteral("Alpha"), CHART);
    for (const char* v : {"A", "B", "C", "D"}) c->vendor_map.set(QString::fromUtf8(v), QStringLiteral("6500"));
    c->save();
    MappingPage& pg = page(c);
    // Drops any selection the page came up with, so that exactly the rows chosen below are
    // deleted.
    pg.vendor_table->clearSelection();
    // Rows with a gap between them: once row 0 is gone, C and D move from 2 and 3 to 1 and 2.
    // Deleting by outdated row numbers would hit the wrong vendors.
    for (int row : {0, 2, 3})
        pg.vendor_table->selectionModel()->select(pg.vendor_table->model()->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pg.b_delete->click();
    ClientPtr saved = reread(c);
    ASSERT_EQ(saved->vendor_map.size(), 1u);
    EXPECT_TRUE(saved->vendor_map.contains(QStringLiteral("B")));
    EXPECT_EQ(column(pg.vendor_table, 0), "B");
    // Deleting asks for no confirmation.
    EXPECT_TRUE(questions.isEmpty());

    const QByteArray before = bytes_of(c->file());
    pg.b_remap->click();
    EXPECT_EQ(remaps, 1);
    // The button only emits its signal; the client's file stays byte for byte the same.
    EXPECT_EQ(bytes_of(c->file()), before);

    // The tab's "applied" reloads the tables from the client.
    c->vendor_map.set(QStringLiteral("Neu"), QStringLiteral("4200"));
    Q_EMIT pg.ai->applied();
    EXPECT_EQ(column(pg.vendor_table, 0), "B|Neu");
}
