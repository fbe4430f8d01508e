// Texts that a width shortens: a one-line label and the closed face of a
// drop-down box show their text whole where it fits and otherwise end it
// with "…", with the whole text as their tooltip where asked.
#include "ui/text_fit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace belvaro::ui {
namespace {

std::string s(const QString& t) { return t.toStdString(); }

const QString kLong = QStringLiteral("Öffentliche Verkehrsmittel und Übernachtung in Bank-/Kartengebühren");

TEST(ElidedLabel, ShowsItsTextWholeOrShortenedToTheWidthWithTheWholeAsTooltip) {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* label = new ElidedLabel(kLong);
    auto* quiet = new ElidedLabel(kLong, false);
    layout->addWidget(label);
    layout->addWidget(quiet);
    const int whole = QFontMetrics(label->font()).horizontalAdvance(kLong);
    EXPECT_GE(label->sizeHint().width(), whole) << "asks for the whole text";
    EXPECT_LT(label->minimumSizeHint().width(), whole / 4) << "can be narrowed";
    host.resize(2 * whole + 200, 60);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(s(label->text()), s(kLong));
    EXPECT_TRUE(label->toolTip().isEmpty());

    const int one_line = label->height();
    host.resize(whole / 2, 60);
    QTest::qWait(20);
    for (ElidedLabel* l : {label, quiet}) {
        EXPECT_TRUE(l->text().endsWith(QStringLiteral("…"))) << s(l->text());
        EXPECT_TRUE(kLong.startsWith(l->text().chopped(1))) << s(l->text());
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->contentsRect().width());
        EXPECT_EQ(s(l->full_text()), s(kLong));
        EXPECT_EQ(l->height(), one_line) << "no second line";
    }
    EXPECT_EQ(s(label->toolTip()), s(kLong));
    EXPECT_TRUE(quiet->toolTip().isEmpty());

    // A new text is fitted at once; a short one shows whole, without tooltip.
    label->set_full_text(QStringLiteral("Belege"));
    EXPECT_EQ(s(label->text()), "Belege");
    EXPECT_TRUE(label->toolTip().isEmpty());
    host.resize(2 * whole + 200, 60);
    label->set_full_text(kLong);
    QTest::qWait(20);
    EXPECT_EQ(s(label->text()), s(kLong)) << "whole again where there is room";

    // Empty, it keeps the height of its line, so a text coming or going
    // moves nothing below it.
    label->set_full_text(QString());
    EXPECT_EQ(label->sizeHint().height(), ElidedLabel(kLong).sizeHint().height());
    EXPECT_EQ(label->minimumSizeHint().height(), ElidedLabel(kLong).minimumSizeHint().height());
}

TEST(ElidingComboBox, ShortensTheCurrentTextToItsWidthWithTheWholeAsTooltip) {
    ElidingComboBox box;
    ElidingComboBox quiet(false);
    for (ElidingComboBox* b : {&box, &quiet}) {
        b->addItems({QStringLiteral("Parken"), kLong});
        b->setMinimumWidth(10);
        b->resize(600, 30);
        b->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(s(box.shown_text()), "Parken");
    box.setCurrentIndex(1);
    quiet.setCurrentIndex(1);
    const int whole = QFontMetrics(box.font()).horizontalAdvance(kLong);
    box.resize(whole + 200, 30);
    QTest::qWait(20);
    EXPECT_EQ(s(box.shown_text()), s(kLong));
    EXPECT_TRUE(box.toolTip().isEmpty());

    for (ElidingComboBox* b : {&box, &quiet}) b->resize(whole / 2, 30);
    QTest::qWait(20);
    for (ElidingComboBox* b : {&box, &quiet}) {
        const QString shown = b->shown_text();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << s(shown);
        EXPECT_TRUE(kLong.startsWith(shown.chopped(1))) << s(shown);
        EXPECT_LT(QFontMetrics(b->font()).horizontalAdvance(shown), b->width());
        EXPECT_EQ(s(b->currentText()), s(kLong)) << "the item keeps its text";
    }
    EXPECT_EQ(s(box.toolTip()), s(kLong));
    EXPECT_TRUE(quiet.toolTip().isEmpty());

    // Back to a short item: whole, and no tooltip.
    box.setCurrentIndex(0);
    EXPECT_EQ(s(box.shown_text()), "Parken");
    EXPECT_TRUE(box.toolTip().isEmpty());
    // An editable box leaves its text to its line edit.
    box.setEditable(true);
    box.setCurrentIndex(1);
    EXPECT_EQ(s(box.shown_text()), s(kLong));
}

}  // namespace
}  // namespace belvaro::ui
