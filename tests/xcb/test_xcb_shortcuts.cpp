// The window's shortcuts on the X server, whose key bindings give a text
// field keys such as Ctrl+E (end of line): every shortcut acts whatever widget
// of the window has the focus.
#include "xcb_fixture.h"

#include "config.h"
#include "files.h"
#include "i18n.h"
#include "paths.h"
#include "platform.h"
#include "ui/belege_page.h"
#include "ui/boxes.h"
#include "ui/main_window.h"
#include "ui/pages/clients_page.h"
#include "workspace/client.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace belvaro::xcbtest {

namespace {

LocalTime fixed_clock() { return {QDate(2026, 4, 15), QTime(10, 0)}; }

}  // namespace

class XcbShortcuts : public XcbTest {
protected:
    void SetUp() override {
        XcbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(tmp.isValid());
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        sandbox_paths(base);
        set_clock_for_tests(fixed_clock);
        old_files = ui::set_open_files_dialog([this](QWidget*, const QString&, const QString&, const QString&) {
            ++dialogs;
            return QStringList();
        });
        const QString root = base + QStringLiteral("/arbeit");
        Workspace ws = Workspace::open(root);
        ws.firm_name = QStringLiteral("Treuhand");
        ws.save();
        auto c = std::make_shared<Client>();
        c->id = QStringLiteral("nord");
        c->name = QStringLiteral("Nord");
        c->folder = root + QStringLiteral("/kunden/nord");
        c->save();
        ASSERT_TRUE(QDir().mkpath(c->folder + QStringLiteral("/perioden/2026-02")));
        get_config().workspace_dir = root;
        get_config().last_client = c->id;
        get_config().save();
        window = std::make_unique<ui::MainWindow>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(window->project);
    }
    void TearDown() override {
        window.reset();
        if (old_files) ui::set_open_files_dialog(old_files);
        set_clock_for_tests(nullptr);
        reset_config_for_tests();
    }

    // Gives `field` the focus, as a click into it would.
    static void focus(QWidget* field) {
        field->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    }
    // A key press on the focused widget, through the platform's shortcut path.
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
    }

    QTemporaryDir tmp;
    std::unique_ptr<ui::MainWindow> window;
    ui::OpenFilesFn old_files;
    int dialogs = 0;
};

TEST_F(XcbShortcuts, EveryKeyActsWhileATextFieldHasTheFocus) {
    ui::MainWindow& w = *window;
    QLineEdit* search = w.belege->search;

    // Ctrl+E from the search field, where this platform binds it to "end of line".
    focus(search);
    search->setText(QStringLiteral("Migros"));
    search->setCursorPosition(0);
    press(Qt::Key_E);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING);
    EXPECT_EQ(search->cursorPosition(), 0);

    // The page keys and F1 from a field of the clients page.
    w.show_setting(w.clients);
    focus(w.clients->new_name);
    press(Qt::Key_3);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_HELP);
    w.show_setting(w.clients);
    focus(w.clients->new_name);
    press(Qt::Key_1);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
    w.show_setting(w.clients);
    focus(w.clients->new_name);
    press(Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_HELP);
    w.go(ui::PAGE_BELEGE);
    focus(search);
    press(Qt::Key_2);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);

    // Ctrl+F, Ctrl+O and Ctrl+S from the search field.
    w.go(ui::PAGE_BELEGE);
    focus(search);
    search->deselect();
    press(Qt::Key_F);
    EXPECT_EQ(search->selectedText(), QStringLiteral("Migros"));
    press(Qt::Key_O);
    EXPECT_EQ(dialogs, 1);
    focus(search);
    press(Qt::Key_S);
    EXPECT_EQ(w.statusBar()->currentMessage(), belvaro::tr("✓ Gespeichert"));
}

TEST_F(XcbShortcuts, AKeyTheWindowDoesNotActOnStaysTheFieldsOwn) {
    ui::MainWindow& w = *window;
    // Without a client Ctrl+E is nothing for the window: the field moves its
    // cursor to the end of the line.
    w._set_client(nullptr);
    w.show_setting(w.clients);
    QLineEdit* name = w.clients->new_name;
    focus(name);
    name->setText(QStringLiteral("Neu"));
    name->setCursorPosition(0);
    press(Qt::Key_E);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
    EXPECT_EQ(name->cursorPosition(), 3);
}

}  // namespace belvaro::xcbtest
