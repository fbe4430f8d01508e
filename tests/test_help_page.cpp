// The help page over a temporary program folder: which manual shows, when the
// PDF button is there, and the libraries table; the names the manuals quote.
#include "i18n.h"
#include "settings_fixture.h"
#include "ui/belege_model.h"
#include "ui/pages/help_page.h"
#include "ui/pages/page_kit.h"

#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <utility>

using namespace belvaro;

namespace {

std::string s(const QString& t) { return t.toStdString(); }

class HelpPageTest : public belvaro::testing::SettingsSandbox {
protected:
    // The tests switch the language for the whole program; without this reset later tests would
    // meet English texts.
    void TearDown() override {
        set_language(QStringLiteral("de"));
        SettingsSandbox::TearDown();
    }
    // Creates the docs folder on demand, as the table below deletes it before each case. The
    // helper returns void because the ASSERT macros need that, and a failed one leaves only this
    // function.
    void put(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(ui::docs_dir()));
        QFile f(ui::docs_dir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(HelpPageTest, ManualAndPdfButtonByLanguage) {
    struct Case {
        const char* what;
        const char* language;
        QStringList files;
        const char* shown;  // file whose text the view shows, or "" for the missing path as text
        const char* pdf;    // file the button opens, or "" for no button
    };
    // A missing English manual is replaced by the German one, but the PDF is not: the button
    // appears only for the PDF of the chosen language. With no manual at all, the view shows the
    // path where the German one was expected.
    const std::vector<Case> cases = {
        {"English manual", "en", {"handbuch_de.html", "handbuch_en.html", "Handbuch_EN.pdf"}, "handbuch_en.html",
         "Handbuch_EN.pdf"},
        {"English falls back to German", "en", {"handbuch_de.html"}, "handbuch_de.html", ""},
        {"no German PDF for English", "en", {"handbuch_de.html", "Handbuch_DE.pdf"}, "handbuch_de.html", ""},
        {"German with its PDF", "de", {"handbuch_de.html", "handbuch_en.html", "Handbuch_DE.pdf"}, "handbuch_de.html",
         "Handbuch_DE.pdf"},
        {"no manual at all", "de", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case would otherwise serve as a fallback and hide a wrong
        // choice.
        QDir(ui::docs_dir()).removeRecursively();
        // Each file's text contains its own name, which lets the check below tell from the
        // displayed text which manual was loaded.
        for (const QString& f : c.files) put(f, ("<p>Text von " + f + "</p>").toUtf8());
        // The language has to be set before the page is built, since the page is not told of a
        // later change here.
        set_language(QString::fromLatin1(c.language));
        opened.clear();
        ui::HelpPage page;
        page.resize(800, 600);
        page.show();
        const QString docs = ui::docs_dir();
        if (*c.shown) {
            EXPECT_EQ(page.view->source(), QUrl::fromLocalFile(docs + "/" + c.shown));
            EXPECT_TRUE(page.view->toPlainText().contains(QString::fromLatin1(c.shown)));
        } else {
            EXPECT_EQ(s(page.view->toPlainText()), s(docs + "/handbuch_de.html"));
        }
        if (*c.pdf) {
            ASSERT_NE(page.pdf_button, nullptr);
            EXPECT_GT(page.pdf_button->geometry().left(), page.width() / 2);
            QTest::mouseClick(page.pdf_button, Qt::LeftButton);
            EXPECT_EQ(opened, QStringList{docs + "/" + c.pdf});
        } else {
            EXPECT_EQ(page.pdf_button, nullptr);
            // Looks for push buttons anywhere in the page, so a button that exists but is not held
            // in pdf_button would be noticed too.
            EXPECT_EQ(page.findChild<QPushButton*>(), nullptr);
        }
    }
}

TEST_F(HelpPageTest, LibrariesAreListedReadOnlyWithoutRowNumbers) {
    ui::HelpPage page;
    ASSERT_EQ(page.libraries->rowCount(), int(ui::LIBRARIES.size()));
    for (int r = 0; r < page.libraries->rowCount(); ++r) {
        EXPECT_EQ(s(page.libraries->item(r, 0)->text()), s(ui::LIBRARIES[size_t(r)].first));
        EXPECT_EQ(s(page.libraries->item(r, 1)->text()), s(ui::LIBRARIES[size_t(r)].second));
    }
    EXPECT_EQ(page.libraries->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The page is never shown in this test, so isVisible() would be false in any case. isVisibleTo
    // asks whether the header would appear along with the page.
    EXPECT_FALSE(page.libraries->verticalHeader()->isVisibleTo(&page));
}

// Looks in the docs folder beside the running test program, not in the temporary one. The size
// limit catches empty or stub files, and the first five bytes show that the PDF really is one.
TEST(HelpDocs, TheBuiltProgramShipsBothManualsAndTheirPdfs) {
    const QDir docs(QCoreApplication::applicationDirPath() + "/docs");
    for (const char* name : {"handbuch_de.html", "handbuch_en.html", "Handbuch_DE.pdf", "Handbuch_EN.pdf"}) {
        const QFileInfo f(docs.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.isFile()) << name;
        EXPECT_GT(f.size(), 1000) << name;
    }
    QFile pdf(docs.filePath("Handbuch_EN.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// The manuals set every name of a page, field or button in <i>…</i> ("A → B"
// for a path); each must be a text the interface shows in that language, so
// that a renamed field does not leave the manual behind. "…" at the end
// stands for the rest of a longer text.
TEST(HelpDocs, EveryNameTheManualsQuoteIsAnInterfaceText) {
    QStringList german, english;
    // Each entry pairs a German text with its English translation, so reading the English files
    // alone yields the texts of both languages. The status texts are added to the German list
    // only.
    for (const auto& file : read_translation_files(translation_dir(QStringLiteral("en"))))
        for (const auto& [de, en] : file.entries) {
            german << de;
            english << en;
        }
    for (const QString& status : ui::STATUS_TEXT) german << status;
    const QString ellipsis = QStringLiteral("\u2026");
    const auto shown = [&](const QStringList& texts, const QString& name) {
        if (!name.endsWith(ellipsis) || name == ellipsis) return texts.contains(name);
        // Cuts off the ellipsis and any space before it, so "Save …" matches every text starting
        // with "Save". A name that is nothing but the ellipsis never gets here, because its empty
        // start would match everything.
        const QString start = name.chopped(1).trimmed();
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(start); });
    };
    static const QRegularExpression quoted(QStringLiteral("<i>([^<]+)</i>"), QRegularExpression::UseUnicodePropertiesOption);
    for (const auto& [name, texts] : {std::pair{"handbuch_de.html", german}, std::pair{"handbuch_en.html", english}}) {
        // Reads the manuals from the source tree, so the check does not depend on what was copied
        // beside the program.
        QFile f(QStringLiteral(BELVARO_SOURCE_DIR "/docs/") + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QString html = QString::fromUtf8(f.readAll());
        int names = 0;
        for (const auto& m : quoted.globalMatch(html)) {
            for (const QString& part : m.captured(1).split(QStringLiteral(" \u2192 "))) {
                ++names;
                EXPECT_TRUE(shown(texts, part)) << name << ": \"" << s(part) << "\" is no interface text";
            }
        }
        // If the markup changed and the pattern found nothing, the loop would pass without
        // checking a single name; the minimum count prevents that.
        EXPECT_GT(names, 30) << name;
    }
}

}  // namespace
