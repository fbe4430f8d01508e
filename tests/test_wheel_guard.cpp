// The wheel over value widgets: it changes no drop-down, spin box or slider,
// focused or not, scrolls the scroll area around them (the next one out when
// the nearest cannot move) and gives them no focus; scroll bars, lists and a
// table's own cells keep the wheel. A table's drop-down editor, opened and
// focused, keeps its value and the model its data.
#include "ui/combo_delegate.h"
#include "wheel_event.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace belvaro::ui {
namespace {

using belvaro::testing::turn_wheel;

struct Field {
    const char* name;
    QWidget* widget;
    std::function<QString()> value;
};

TEST(WheelGuard, ValueWidgetsKeepTheirValueAndTheAreaAroundScrolls) {
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    auto* combo = new QComboBox();
    combo->addItems({"eins", "zwei", "drei"});
    combo->setCurrentIndex(1);
    auto* editable = new QComboBox();
    editable->setEditable(true);
    editable->addItems({"CHF", "EUR", "USD"});
    editable->setCurrentIndex(1);
    auto* spin = new QSpinBox();
    spin->setValue(5);
    auto* money = new QDoubleSpinBox();
    money->setValue(12.5);
    auto* date = new QDateEdit(QDate(2026, 3, 10));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 10);
    slider->setValue(5);
    for (QWidget* w : std::initializer_list<QWidget*>{combo, editable, spin, money, date, slider}) v->addWidget(w);
    v->addSpacing(1200);
    area.setWidget(content);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    const std::vector<Field> fields = {
        {"combo", combo, [&] { return combo->currentText(); }},
        {"editable combo", editable, [&] { return editable->currentText(); }},
        {"its edit field", editable->lineEdit(), [&] { return editable->currentText(); }},
        {"spin box", spin, [&] { return spin->text(); }},
        {"money", money, [&] { return money->text(); }},
        {"date", date, [&] { return date->text(); }},
        {"slider", slider, [&] { return QString::number(slider->value()); }},
    };
    for (const Field& f : fields) {
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (focused ? " focused" : " unfocused"));
            area.setFocus();
            if (focused) f.widget->setFocus();
            ASSERT_EQ(f.widget->hasFocus(), focused);
            const QString before = f.value();
            bar->setValue(bar->minimum());
            turn_wheel(f.widget, -120);
            EXPECT_EQ(f.value(), before);
            EXPECT_GT(bar->value(), bar->minimum()) << "the area scrolls down";
            const int down = bar->value();
            turn_wheel(f.widget, 120);
            EXPECT_EQ(f.value(), before);
            EXPECT_LT(bar->value(), down) << "and back up";
            EXPECT_EQ(f.widget->hasFocus(), focused) << "the wheel moves no focus";
        }
        if (f.widget != editable->lineEdit()) {
            EXPECT_NE(f.widget->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << f.name;
        }
    }

    // A scroll bar is no value of the user's: it takes the wheel itself.
    bar->setValue(bar->minimum());
    turn_wheel(bar, -120);
    EXPECT_GT(bar->value(), bar->minimum());
}

// A table's drop-down editor, open and focused: the value stays, the model
// gets nothing; the table, which cannot scroll, hands the wheel to the pane
// around it.
TEST(WheelGuard, ATableDropDownEditorKeepsItsValueAndThePaneScrolls) {
    QScrollArea pane;
    pane.resize(360, 220);
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    auto* table = new QTableView();
    table->setMinimumHeight(150);
    v->addWidget(table);
    v->addSpacing(1200);
    pane.setWidget(content);
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("8.1"), Qt::EditRole);
    ComboDelegate delegate([] {
        return ComboItems{{QStringLiteral("8.1%"), QStringLiteral("8.1")}, {QStringLiteral("2.6%"), QStringLiteral("2.6")},
                          {QStringLiteral("0%"), QStringLiteral("0")}};
    });
    table->setModel(&model);
    table->setItemDelegate(&delegate);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    QScrollBar* bar = pane.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    table->setCurrentIndex(model.index(0, 0));
    table->edit(model.index(0, 0));
    auto* box = table->viewport()->findChild<QComboBox*>(QStringLiteral("ComboEditor"));
    ASSERT_NE(box, nullptr);
    QTest::qWait(20);  // the editor opens its list once it is shown
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    ASSERT_EQ(box->currentIndex(), 0);
    for (const int delta : {-120, -120, 120, -120}) {
        bar->setValue(bar->minimum());
        turn_wheel(box, delta);
        EXPECT_EQ(box->currentIndex(), 0) << delta;
        EXPECT_EQ(model.index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("8.1")) << delta;
        if (delta < 0) {
            EXPECT_GT(bar->value(), bar->minimum()) << delta;
        }
    }
    EXPECT_EQ(table->indexWidget(model.index(0, 0)), box) << "the editor is still open";
}

}  // namespace
}  // namespace belvaro::ui
