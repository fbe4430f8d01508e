// Driving the receipts page as its user does: widgets found by their object
// names, rows chosen with the mouse, fields and cells typed into with the
// keyboard, the context menu opened by its event and clicked.
#pragma once

#include "ui/belege_model.h"
#include "view_typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace belvaro::testing {

// The child of `parent` named `name`; null when there is none.
template <class W = QWidget>
W* named(const QObject* parent, const QString& name) {
    return parent->findChild<W*>(name);
}

inline QTableView* receipt_table(const QWidget* page) { return named<QTableView>(page, QStringLiteral("BelegeTable")); }

// The receipts behind the table's rows.
inline ui::EntriesModel* receipts_of(const QTableView* table) {
    const auto* rows = qobject_cast<const QSortFilterProxyModel*>(table->model());
    return rows ? qobject_cast<ui::EntriesModel*>(rows->sourceModel()) : nullptr;
}

// The table's cell of the receipt in `column`; invalid when the table does
// not show it.
inline QModelIndex cell_of(const QTableView* table, const ReceiptEntry* e, int column = ui::COL_VENDOR) {
    const auto* rows = qobject_cast<const QSortFilterProxyModel*>(table->model());
    const ui::EntriesModel* model = receipts_of(table);
    const int row = model->row_of(e);
    return row < 0 ? QModelIndex() : rows->mapFromSource(model->index(row, column));
}
inline QModelIndex cell_of(const QTableView* table, const EntryPtr& e, int column = ui::COL_VENDOR) {
    return cell_of(table, e.get(), column);
}

// What the table's row `row` holds (a receipt or a waiting file).
inline ui::RowObject row_object(const QTableView* table, int row) {
    const auto* rows = qobject_cast<const QSortFilterProxyModel*>(table->model());
    return receipts_of(table)->row_object(rows->mapToSource(rows->index(row, 0)).row());
}

// The table's current row; none when no row is current.
inline ui::RowObject current_row(const QWidget* page) {
    const QTableView* table = receipt_table(page);
    const QModelIndex current = table->currentIndex();
    return current.isValid() ? row_object(table, current.row()) : ui::RowObject{};
}
inline EntryPtr current_entry(const QWidget* page) { return current_row(page).entry; }

// The receipts of the rows selected whole, in table order; waiting files
// never count.
inline std::vector<EntryPtr> selected_entries(const QWidget* page) {
    const QTableView* table = receipt_table(page);
    std::vector<int> rows;
    for (const QModelIndex& i : table->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    std::vector<EntryPtr> out;
    for (const int row : rows)
        if (EntryPtr e = row_object(table, row).entry) out.push_back(e);
    return out;
}

// Clicks the receipt's row in `column` (scrolled into view first), with
// `modifiers` held. False when the table does not show the receipt.
inline bool click_row(QWidget* page, const EntryPtr& e, Qt::KeyboardModifiers modifiers = {},
                      Qt::MouseButton button = Qt::LeftButton, int column = ui::COL_VENDOR) {
    QTableView* table = receipt_table(page);
    const QModelIndex cell = cell_of(table, e, column);
    if (!cell.isValid()) return false;
    table->scrollTo(cell);
    QTest::mouseClick(table->viewport(), button, modifiers, table->visualRect(cell).center());
    return true;
}

// Gives `field` the focus, types `text` over what it holds, and presses
// `finish` (Return ends the edit in a page not shown as well).
inline void type_into(QLineEdit* field, const QString& text, Qt::Key finish = Qt::Key_Return) {
    field->setFocus();
    field->selectAll();
    if (!field->text().isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
    type_text(field, text);
    QTest::keyClick(field, finish);
}

// Presses Return in `field` without typing: the edit ends on the text shown.
inline void pass_through(QLineEdit* field) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
}

// Opens the drop-down's list, steps to item `index` with the arrow keys and
// presses Return, as the keyboard chooses an item (the box reports it as
// activated, also when it was chosen already). False when the keys do not
// reach it.
inline bool choose_in(QComboBox* box, int index) {
    if (index < 0 || index >= box->count()) return false;
    box->setFocus();
    box->showPopup();
    QAbstractItemView* list = box->view();
    for (int steps = 0; list->currentIndex().row() != index && steps <= box->count(); ++steps)
        QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
    const bool reached = list->currentIndex().row() == index;
    if (reached)
        QTest::keyClick(list, Qt::Key_Return);
    else
        box->hidePopup();
    return reached && box->currentIndex() == index;
}
inline bool choose_data(QComboBox* box, const QVariant& data) { return choose_in(box, box->findData(data)); }
inline bool choose_text(QComboBox* box, const QString& text) { return choose_in(box, box->findText(text)); }

// Makes `cell` current and opens its editor with the edit key, as
// type_into_cell does; then types `text` into a text editor (or into the
// edit field of a drop-down that takes text) and presses Return, or chooses
// in a drop-down the item whose value (else label) is `text`. The events the
// editor leaves queued (its commit) are handled. False when no editor opened
// or its drop-down holds no such item.
inline bool edit_cell(QAbstractItemView* view, const QModelIndex& cell, const QString& text) {
    view->setFocus();
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_F2);
    QWidget* editor = view->indexWidget(cell);
    auto* box = qobject_cast<QComboBox*>(editor);
    bool done = false;
    if (box && !box->isEditable()) {
        const int item = box->findData(text);
        done = choose_in(box, item >= 0 ? item : box->findText(text));
    } else if (QLineEdit* field = box ? box->lineEdit() : qobject_cast<QLineEdit*>(editor)) {
        field->selectAll();
        if (!field->text().isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        type_text(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        done = true;
    }
    settle_events();
    return done;
}

// Types `text` into the cell's editor (opened with the edit key) and
// leaves it with Tab, which commits at once, before any queued event is
// handled; the editor Tab opens on the next cell is closed with Escape.
// False when no text editor opened.
inline bool commit_cell(QAbstractItemView* view, const QModelIndex& cell, const QString& text) {
    view->setFocus();
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    if (!editor) return false;
    editor->selectAll();
    if (!editor->text().isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
    type_text(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
    if (QWidget* next = view->indexWidget(view->currentIndex()); next && next != editor)
        QTest::keyClick(next, Qt::Key_Escape);
    return true;
}

// Presses the delete key in the receipts table, its window active (the key
// is a shortcut of the table).
inline void press_delete(QWidget* page) {
    QTableView* table = receipt_table(page);
    if (!page->window()->isActiveWindow()) {
        page->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page->window()));
    }
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
}

// Handles events until `done` holds; false after `limit_ms`.
template <class Pred>
bool wait_until(Pred done, int limit_ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Clicks `button` with the mouse.
inline void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

// The entry of `menu` whose text ends in `text`, also in a submenu (then the
// submenu's own entry is given in `holder`).
inline QAction* menu_entry(QMenu* menu, const QString& text, QAction** holder = nullptr) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = menu_entry(sub, text)) {
                if (holder) *holder = a;
                return found;
            }
        } else if (a->text().endsWith(text)) {
            return a;
        }
    }
    return nullptr;
}

// Asks for the table's context menu at the current row (a context-menu
// event on the table, as the right mouse button or the menu key sends it)
// and hands the menu shown to `look` while it is open; the menu is closed
// after. False when no menu opened.
inline bool with_context_menu(QWidget* page, const std::function<void(QMenu*)>& look) {
    QTableView* table = receipt_table(page);
    const QModelIndex current = table->currentIndex();
    const QPoint at = current.isValid() ? table->visualRect(current).center() : QPoint(4, 4);
    bool opened = false;
    QTimer::singleShot(0, table, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        opened = true;
        look(menu);
        if (menu->isVisible()) menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    settle_events();
    return opened;
}

// Opens the table's context menu at the current row and clicks its entry
// ending in `text` (in a submenu: the submenu opened by a click first).
// False when no menu opened or it holds no such entry.
inline bool run_context_entry(QWidget* page, const QString& text) {
    bool found = false;
    const bool opened = with_context_menu(page, [&](QMenu* menu) {
        QAction* holder = nullptr;
        QAction* entry = menu_entry(menu, text, &holder);
        if (!entry) return;
        found = true;
        QMenu* shown = menu;
        if (holder) {
            // A click on a submenu's entry opens it.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(holder).center());
            shown = holder->menu();
            if (!shown->isVisible()) shown->popup(menu->mapToGlobal(menu->actionGeometry(holder).topRight()));
        }
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(entry).center());
    });
    return opened && found;
}

}  // namespace belvaro::testing
