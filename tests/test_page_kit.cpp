// The page head and the chart template box shared by the master-data pages.
#include "i18n.h"
#include "log_capture.h"
#include "pages_fixture.h"
#include "ui/pages/page_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace belvaro;
using belvaro::pagetest::s;

namespace {

class PageKit : public pagetest::PagesTest {};

// Returns null if the item holds something other than a QLabel. The index must be valid, since
// itemAt() gives null past the end and is dereferenced here; callers check count() first.
QLabel* label_at(QVBoxLayout* layout, int i) { return qobject_cast<QLabel*>(layout->itemAt(i)->widget()); }

}  // namespace

TEST_F(PageKit, PageLayoutBuildsTheHeadAboveTheCallersItems) {
    struct Case {
        QString hint;
        int head_items;
    };
    // A null hint stands for leaving the argument out. An empty but non-null one is passed on and
    // must not add a blank label either, so both give one head item.
    for (const Case& c : {Case{QString(), 1}, Case{QStringLiteral(""), 1}, Case{QStringLiteral("Ein Hinweis"), 2}}) {
        QWidget page;
        QVBoxLayout* layout = c.hint.isNull() ? ui::page_layout(&page, QStringLiteral("Kunden"))
                                              : ui::page_layout(&page, QStringLiteral("Kunden"), c.hint);
        ASSERT_EQ(page.layout(), layout);
        EXPECT_EQ(layout->contentsMargins(), QMargins(24, 16, 24, 16));
        EXPECT_EQ(layout->spacing(), 10);
        ASSERT_EQ(layout->count(), c.head_items) << s(c.hint);
        QLabel* title = label_at(layout, 0);
        ASSERT_TRUE(title);
        EXPECT_EQ(s(title->objectName()), "PageTitle");
        EXPECT_EQ(s(title->text()), "Kunden");
        EXPECT_FALSE(title->wordWrap());
        if (c.head_items == 2) {
            QLabel* hint = label_at(layout, 1);
            ASSERT_TRUE(hint);
            EXPECT_EQ(s(hint->text()), "Ein Hinweis");
            EXPECT_TRUE(hint->property("hint").toBool());
            EXPECT_TRUE(hint->wordWrap());
        }
        // The layout is installed on the page, so addWidget makes the page the parent of this
        // label and the page deletes it.
        auto* below = new QLabel(QStringLiteral("Inhalt"));
        layout->addWidget(below);
        EXPECT_EQ(layout->indexOf(below), c.head_items);
    }
}

// The hint label is made without a parent, so the test has to own it. primary() returns the button
// it was given, which allows it to wrap an expression.
TEST_F(PageKit, HintLabelAndPrimaryMarkTheirWidgets) {
    std::unique_ptr<QLabel> empty(ui::hint_label(QString()));
    EXPECT_TRUE(empty->text().isEmpty());
    EXPECT_TRUE(empty->property("hint").toBool());
    QPushButton button;
    EXPECT_EQ(ui::primary(&button), &button);
    EXPECT_TRUE(button.property("primary").toBool());
}

// Entries keep the order of the index file, so beta stays ahead of alpha. Beta has no English name
// and shows its German one in both languages; the row "ohne" is expected in neither list.
TEST_F(PageKit, TemplateComboListsTheReadableTemplatesInTheInterfaceLanguage) {
    pagetest::write_file(tpl + QStringLiteral("/vorlagen.csv"),
                         "id;Name;Name EN\nbeta;Beta DE;\nohne;Ohne Datei;No file\nalpha;Alpha DE;Alpha EN\n");
    struct Case {
        const char* lang;
        std::string names;
    };
    for (const Case& c : {Case{"de", "Beta DE|Alpha DE"}, Case{"en", "Beta DE|Alpha EN"}}) {
        set_language(QString::fromUtf8(c.lang));
        // The box is built anew after the language is set, so its names are read in that language.
        // The ids held as item data stay the same.
        std::unique_ptr<QComboBox> box(ui::template_combo());
        QStringList names;
        for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
        EXPECT_EQ(s(names.join('|')), c.names) << c.lang;
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(s(box->currentData().toString()), "beta");
        EXPECT_EQ(s(box->itemData(1).toString()), "alpha");
    }
    // The language is global state and would otherwise stay English for the tests that follow.
    set_language(QStringLiteral("de"));
}

TEST_F(PageKit, TemplateComboWithoutAnIndexIsEmptyAndLogsTheError) {
    ASSERT_TRUE(QFile::remove(tpl + QStringLiteral("/vorlagen.csv")));
    // Must be in place before the box is built, since the error is logged during that call.
    belvaro::testing::ScopedCapture capture;
    std::unique_ptr<QComboBox> box(ui::template_combo());
    EXPECT_EQ(box->count(), 0);
    // With no current item the data is an invalid variant, which callers can tell from an id.
    EXPECT_FALSE(box->currentData().isValid());
    EXPECT_EQ(capture->errors("workspace"), 1);
}
