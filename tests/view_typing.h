// Typing into a view as a user does, and what Qt warns of meanwhile.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

namespace belvaro::testing {

// Qt's warnings while it lives (a view's editor, a model's rows).
class QtWarnings {
public:
    QtWarnings() {
        sink_ = &seen;
        previous_ = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() {
        qInstallMessageHandler(previous_);
        sink_ = nullptr;
    }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    QStringList seen;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // The offscreen platform's note on window hints is no fault of a page.
        if (type != QtDebugMsg && type != QtInfoMsg && sink_ && !text.contains(QStringLiteral("propagateSizeHints")))
            sink_->append(text);
        if (previous_) previous_(type, context, text);
    }
    static inline QStringList* sink_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
};

// Types `text` into `widget` key by key. Letters beyond ASCII go as the
// key events a keyboard layout with them gives (QTest::keyClicks takes
// ASCII only).
inline void type_text(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            const char16_t upper = c.toUpper().unicode();
            const Qt::Key key = upper <= 0xff ? Qt::Key(upper) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
        }
    }
}

// Makes `cell` current, opens its editor with the edit key, types `text`
// over what it holds (an empty text empties it) and presses Return. False
// when no text editor opened.
inline bool type_into_cell(QAbstractItemView* view, const QModelIndex& cell, const QString& text) {
    view->setFocus();
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_F2);
    // The editor has the focus in a window shown and active; in one not
    // shown the view still knows it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor || !view->isAncestorOf(editor)) editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    if (!editor) return false;
    editor->selectAll();
    if (!editor->text().isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
    type_text(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// Handles what is queued (a receipt filed once an edit is through) and the
// editors closed meanwhile.
inline void settle_events() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace belvaro::testing
