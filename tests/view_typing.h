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

// Makes `cell` current, opens its editor with the edit key, types `text`
// over what it holds and presses Return. False when no text editor opened.
inline bool type_into_cell(QAbstractItemView* view, const QModelIndex& cell, const QString& text) {
    view->setFocus();
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor) return false;
    editor->selectAll();
    QTest::keyClicks(editor, text);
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
