/*
 * Builds the main window and keeps workspace, client, employee and month in step across its pages.
 * A change runs downwards: _set_client() drops the employee, _fill_periods() picks a month for the
 * new owner, and _open_period() loads it and hands the same project to the receipts and closing
 * pages. The sidebar leads to the pages through _on_nav(), and go() uses the same path unless the
 * row is already current. Text still being typed has to be committed by _flush_edits() before a
 * save, so the paths that save on request, open the closing page or close the window call it
 * first. An event filter on the application gives this window's shortcuts and file drops priority
 * over its child widgets.
 */
#include "ui/main_window.h"

#include "app.h"
#include "app_version.h"
#include "config.h"
#include "files.h"
#include "fx.h"
#include "i18n.h"
#include "paths.h"
#include "report/booking.h"
#include "ui/belege_page.h"
#include "ui/belege_model.h"
#include "ui/month_picker.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/clients_page.h"
#include "ui/pages/closing_page.h"
#include "ui/pages/employees_page.h"
#include "ui/pages/fx_page.h"
#include "ui/pages/help_page.h"
#include "ui/pages/mapping_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/setup_page.h"
#include "ui/pages/storage_page.h"
#include "ui/settings_hub.h"
#include "ui/style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <type_traits>

namespace belvaro::ui {

namespace {

// Calls a slot with the signal's arguments, or without them when it takes
// none (a template, so the call is checked only for the slot it is made for).
template <typename F, typename... A>
void call_slot(const F& fn, A&&... args) {
    // The test is made at compile time, so the call with arguments is not even compiled for a slot
    // that takes none, such as the save_all() lambda connected to clicked(bool).
    if constexpr (std::is_invocable_v<const F&, A...>)
        fn(std::forward<A>(args)...);
    else
        fn();
}

QString product() { return QString::fromUtf8(product_name); }

// The first of `list` whose id is `id`, else none.
template <class Ptr>
Ptr find_by_id(const std::vector<Ptr>& list, const QString& id) {
    // Returns null when nothing matches, so callers have to test the result; an id saved earlier
    // may no longer exist.
    for (const Ptr& p : list)
        if (p->id == id) return p;
    return nullptr;
}

// The combo row carrying `id` as data; row 0 when there is none.
int row_of(const QComboBox* combo, const QString& id) { return std::max(0, combo->findData(id)); }

bool has_local_file(const QMimeData* data) {
    // One local file among the URLs is enough here; dropEvent() leaves the others out. Links to
    // web pages alone do not count.
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(product());
    resize(1440, 880);
    setMinimumSize(1100, 680);
    setAcceptDrops(true);
    const QString icon = asset_path(QStringLiteral("app_icon.ico"));
    if (QFileInfo::exists(icon)) setWindowIcon(QIcon(icon));
    const QString geometry = get_config().window_geometry;
    // Written by closeEvent() as base64 text. It comes after resize(), whose size remains in
    // effect when nothing was stored.
    if (!geometry.isEmpty()) restoreGeometry(QByteArray::fromBase64(geometry.toUtf8()));

    root_stack = new QStackedWidget();
    setCentralWidget(root_stack);
    setup_page = new SetupPage();
    connect(setup_page, &SetupPage::finished, this, [this](const Workspace& w) { _on_setup_done(w); });
    // The order matters: the setup page is index 0 and the application view index 1, and other
    // methods use these numbers directly.
    root_stack->addWidget(setup_page);
    root_stack->addWidget(_build_app());
    _shortcuts();
    // Child widgets receive drags and key overrides before the window does, so the filter has to
    // sit on the application to see them first.
    qApp->installEventFilter(this);

    const QString stored = get_config().workspace_dir;
    // An unset folder stays empty instead of being resolved to some path, and then leads to the
    // setup page.
    const QString folder = stored.isEmpty() ? QString() : resolve_path(stored);
    std::optional<Workspace> opened;
    if (!folder.isEmpty()) opened = Workspace::open(folder);
    // A folder that opens but holds no initialized workspace also goes to the setup page.
    if (opened && opened->is_initialized()) {
        _open_workspace(*opened);
    } else {
        root_stack->setCurrentIndex(0);
    }
}

QWidget* MainWindow::_build_app() {
    auto* view = new QWidget();
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("Header"));
    header->setFixedHeight(60);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 8, 16, 8);
    auto* logo = new QLabel();
    const QPixmap pix(asset_path(QStringLiteral("Orvant_Logo_rot_transparent.png")));
    if (!pix.isNull()) logo->setPixmap(pix.scaledToHeight(30, Qt::SmoothTransformation));
    h->addWidget(logo);
    h->addSpacing(10);
    auto* title = new QLabel(product());
    title->setObjectName(QStringLiteral("HeaderTitle"));
    h->addWidget(title);
    h->addStretch(1);
    h->addWidget(new QLabel(belvaro::tr("Kunde")));
    client_combo = new QComboBox();
    client_combo->setObjectName(QStringLiteral("ClientCombo"));
    client_combo->setMinimumWidth(240);
    h->addWidget(client_combo);
    h->addSpacing(8);
    h->addWidget(new QLabel(belvaro::tr("Mitarbeiter/in")));
    emp_combo = new QComboBox();
    emp_combo->setObjectName(QStringLiteral("EmployeeCombo"));
    emp_combo->setMinimumWidth(200);
    // The company row carries an empty id. _on_employee_combo() reads an empty id as no employee.
    emp_combo->addItem(belvaro::tr("– Firma –"), QString());
    h->addWidget(emp_combo);
    h->addSpacing(12);
    h->addWidget(new QLabel(belvaro::tr("Monat")));
    period_picker = new MonthPicker();
    period_picker->setObjectName(QStringLiteral("PeriodPicker"));
    h->addWidget(period_picker);
    h->addSpacing(12);
    b_save = new QPushButton(QStringLiteral("💾 ") + belvaro::tr("Speichern"));
    b_save->setObjectName(QStringLiteral("SaveButton"));
    b_save->setToolTip(belvaro::tr("Alle Änderungen speichern (Strg+S). Das Tool speichert zusätzlich automatisch."));
    h->addWidget(b_save);
    outer->addWidget(header);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    nav = new QListWidget();
    nav->setObjectName(QStringLiteral("Sidebar"));
    nav->setFixedWidth(210);
    nav->setIconSize(QSize(0, 0));
    auto entry = [this](const QString& text, int page) {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, page);
        nav->addItem(item);
        // Maps the page number to its sidebar row. A page without an entry, such as the closing
        // page, has no row, and go() then switches to it directly.
        _nav_rows[page] = nav->count() - 1;
    };
    entry(belvaro::tr("Belege"), PAGE_BELEGE);
    entry(belvaro::tr("Einstellungen"), PAGE_SETTINGS);
    entry(belvaro::tr("Hilfe"), PAGE_HELP);
    pages = new QStackedWidget();
    pages->setObjectName(QStringLiteral("Pages"));
    body->addWidget(nav);
    body->addWidget(pages, 1);
    outer->addLayout(body, 1);

    // Every slot reached from a signal reports what escapes it and goes on.
    auto slot = [](const char* where, auto fn) {
        using F = decltype(fn);
        // Callable only with arguments the slot can take (all of the signal's,
        // or none), so Qt's count of the functor's arguments sees a clean
        // substitution failure for every other count.
        return [where, fn](auto&&... args) -> void
                   requires(std::is_invocable_v<const F&, decltype(args)...> || std::is_invocable_v<const F&>) {
            guarded(QString::fromUtf8(where), [&] { call_slot(fn, args...); });
        };
    };

    // activated fires for a user's choice only, so refilling the combos and setting their index in
    // code does not come back here as a change.
    connect(client_combo, &QComboBox::activated, this, slot("Kundenwahl", [this](int idx) { _on_client_combo(idx); }));
    connect(emp_combo, &QComboBox::activated, this, slot("Personenwahl", [this](int idx) { _on_employee_combo(idx); }));
    connect(period_picker, &MonthPicker::changed, this,
            slot("Monatswahl", [this](int y, int m) { _on_period_picked(y, m); }));
    connect(b_save, &QPushButton::clicked, this, slot("Speichern", [this] { save_all(); }));
    connect(nav, &QListWidget::currentItemChanged, this,
            slot("Navigation", [this](QListWidgetItem* cur, QListWidgetItem* prev) { _on_nav(cur, prev); }));
    // Without a client a press or a key on the receipts row, which cannot be
    // selected, clears the selection: the row of the page shown stays
    // selected, so the sidebar looks as it did.
    connect(nav->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QListWidgetItem* current = nav->currentItem();
        // Selecting the row changes the selection again, and that second call stops here because
        // the row is now selected. With a client open, the list's own behaviour is left alone.
        if (client || !current || current->isSelected() || !(current->flags() & Qt::ItemIsSelectable)) return;
        current->setSelected(true);
    });

    belege = new BelegePage();
    connect(belege, &BelegePage::changed, this, slot("Statusleiste", [this] { _update_status(); }));
    connect(belege, &BelegePage::close_requested, this, slot("Abschluss", [this] { open_closing(); }));
    connect(belege, &BelegePage::message, this,
            slot("Statusleiste", [this](const QString& text) { statusBar()->showMessage(text, 10000); }));
    accounts = new AccountsPage();
    connect(accounts, &AccountsPage::accounts_changed, this, slot("Kontenplan", [this] { _on_accounts_changed(); }));
    mapping = new MappingPage();
    connect(mapping, &MappingPage::remap_requested, this, slot("Neu zuordnen", [this] { _remap_accounts(); }));
    closing = new ClosingPage();
    connect(closing, &ClosingPage::back_requested, this, slot("Zurück", [this] { go(PAGE_BELEGE); }));
    connect(closing, &ClosingPage::closed, this, slot("Abschluss", [this] { belege->update_close_bar(); }));
    clients = new ClientsPage();
    connect(clients, &ClientsPage::client_opened, this, slot("Kunde öffnen", [this](const ClientPtr& c) {
                // The client has to be set before the page: without one, _on_nav() refuses the
                // receipts page and puts the sidebar back.
                _set_client(c);
                go(PAGE_BELEGE);
            }));
    connect(clients, &ClientsPage::clients_changed, this, slot("Kunden", [this] { _reload_clients(); }));
    connect(clients, &ClientsPage::booking_mode_changed, this,
            slot("Buchungsmodus", [this](const ClientPtr& changed) {
                // The form may show another client than the one whose month is open.
                if (client && changed && changed->id == client->id) _on_booking_mode_changed();
            }));
    settings = new SettingsPage();
    connect(settings, &SettingsPage::saved, this, slot("Einstellungen", [this] {
                mapping->reload();
                belege->model->refresh_all();
            }));
    fx = new FxPage();
    connect(fx, &FxPage::changed, this, slot("Wechselkurse", [this] { _on_fx_changed(); }));
    storage = new StoragePage();
    employees = new EmployeesPage();
    connect(employees, &EmployeesPage::employees_changed, this, slot("Mitarbeitende", [this] { _reload_employees(); }));
    help = new HelpPage();

    // The hub takes finished widgets, so all pages must exist by now. settings->general belongs to
    // the settings page but gets an entry of its own.
    hub = new SettingsHub({{belvaro::tr("Kunden"), clients},
                           {belvaro::tr("Mitarbeitende"), employees},
                           {belvaro::tr("Kontenplan"), accounts},
                           {belvaro::tr("Zuordnung"), mapping},
                           {belvaro::tr("Wechselkurse"), fx},
                           {belvaro::tr("Ablage"), storage},
                           {belvaro::tr("Erkennung"), settings},
                           {belvaro::tr("Allgemein"), settings->general}});
    connect(hub, &SettingsHub::page_shown, this, slot("Einstellungen", [this](int row) { _on_hub_page(row); }));

    // go() and _on_nav() pass the PAGE_ constants straight to setCurrentIndex(), so the order here
    // has to match their values.
    pages->addWidget(belege);
    pages->addWidget(hub);
    pages->addWidget(help);
    pages->addWidget(closing);

    auto* bar = new QStatusBar();
    setStatusBar(bar);
    s_count = new QLabel();
    s_ok = new QLabel();
    s_ok->setStyleSheet(QStringLiteral("color:#1E6B2E"));
    s_review = new QLabel();
    s_review->setStyleSheet(QStringLiteral("color:#8A5300"));
    s_noacct = new QLabel();
    s_noacct->setStyleSheet(QStringLiteral("color:#B35C00"));
    s_total = new QLabel();
    const std::pair<QLabel*, const char*> labels[] = {
        {s_count, "StatusCount"}, {s_ok, "StatusOk"}, {s_review, "StatusReview"}, {s_noacct, "StatusNoAccount"}};
    for (const auto& [label, name] : labels) {
        label->setObjectName(QString::fromUtf8(name));
        bar->addWidget(label);
    }
    s_total->setObjectName(QStringLiteral("StatusTotal"));
    // A message from showMessage() covers the ordinary labels for a while; a permanent widget
    // stays in view, so the total is added separately.
    bar->addPermanentWidget(s_total);
    // Stays hidden during setup; _open_workspace() shows it.
    bar->hide();
    return view;
}

// ---- Client and employee ---------------------------------------------------

void MainWindow::_on_setup_done(const Workspace& w) { _open_workspace(w); }

void MainWindow::_open_workspace(const Workspace& w) {
    // Stored first, because _reload_clients() and _set_client() read `ws`.
    ws = w;
    root_stack->setCurrentIndex(1);
    statusBar()->show();
    const std::vector<ClientPtr> list = ws->clients();
    // The last client may have been removed since; the first in the list is then opened.
    ClientPtr start = find_by_id(list, get_config().last_client);
    if (!start && !list.empty()) start = list.front();
    // The combo must have its rows before _set_client() selects one of them.
    _reload_clients(start);
    if (start) {
        _set_client(start);
        go(PAGE_BELEGE);
    } else {
        // Also needed when there is no client: the pages still have to receive the workspace, and
        // the receipts page an empty month.
        _set_client(nullptr);
        go(PAGE_SETTINGS);
        hub->show_page(clients);
    }
}

void MainWindow::_reload_clients(ClientPtr select) {
    if (!ws) return;
    // Without a wish from the caller the selection stays with the open client.
    if (!select) select = client;
    client_combo->clear();
    for (const ClientPtr& c : ws->clients()) client_combo->addItem(c->name, c->id);
    if (select) client_combo->setCurrentIndex(row_of(client_combo, select->id));
    if (client) {
        // The open client is no longer in the workspace, so the window goes on without one and its
        // month is closed with it.
        if (client_combo->findData(client->id) < 0) {
            _set_client(nullptr);
        } else if (ClientPtr fresh = find_by_id(ws->clients(), client->id)) {
            // Only the name is copied. The pages were given this very object, so replacing it here
            // would leave them with the old one.
            client->name = fresh->name;
        }
    }
    _update_title();
}

void MainWindow::_on_client_combo(int idx) {
    if (!ws) return;
    const QString cid = client_combo->itemData(idx).toString();
    ClientPtr c = find_by_id(ws->clients(), cid);
    // Picking the client that is already open does nothing, so its month is not read again and the
    // chosen employee stays.
    if (c && (!client || c->id != client->id)) _set_client(c);
}

void MainWindow::_set_client(ClientPtr c) {
    client = std::move(c);
    Config& cfg = get_config();
    cfg.last_client = client ? client->id : QString();
    // A settings file that cannot be written must not leave the new client
    // beside the old month: the change completes, then the failure is told.
    std::exception_ptr not_saved;
    try {
        cfg.save();
    } catch (...) {
        not_saved = std::current_exception();
    }
    if (client) client_combo->setCurrentIndex(row_of(client_combo, client->id));
    // Must come before _fill_periods(): owner() prefers the employee, so the months of the former
    // client's employee would be listed otherwise.
    employee = nullptr;
    _fill_periods();
    accounts->set_client(client);
    mapping->set_client(client);
    belege->client = client;
    belege->update_account_column();
    clients->set_workspace(ws, client);
    fx->set_client(client);
    storage->set_client(client);
    employees->set_client(client);
    // The employee is already null, so this just fills the combo for the new client and selects
    // the company row.
    _reload_employees();
    if (QListWidgetItem* row = nav->item(_nav_rows.at(PAGE_BELEGE)))
        row->setFlags(client ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
    period_picker->setEnabled(client != nullptr);
    // Comes after the owner and the picker are settled, since it reads both to decide which month
    // to load.
    _open_period();
    // Told last, when all pages already show the new client, so the message appears over a
    // consistent window.
    if (not_saved) report_unhandled_error(not_saved, QStringLiteral("Kundenwechsel"));
}

std::shared_ptr<PeriodOwner> MainWindow::owner() const {
    // An employee's own months go before those of the company. With no client and no employee the
    // result is null.
    if (employee) return employee;
    return client;
}

void MainWindow::_reload_employees() {
    emp_combo->clear();
    emp_combo->addItem(belvaro::tr("– Firma –"), QString());
    const std::vector<EmployeePtr> emps = client ? client->employees() : std::vector<EmployeePtr>();
    for (const EmployeePtr& e : emps) emp_combo->addItem(e->name, e->id);
    if (employee) {
        // The employees were read afresh, so the window and the pages move to the new object with
        // the same id, and the open project stays as it is.
        if (EmployeePtr fresh = find_by_id(emps, employee->id)) {
            employee = fresh;
            belege->client = fresh;
            if (project) closing->set_project(project, fresh);
        } else {
            // The chosen person is gone from the list; the window falls back to the company's
            // month.
            _set_employee(nullptr);
        }
    }
    emp_combo->setCurrentIndex(row_of(emp_combo, employee ? employee->id : QString()));
}

void MainWindow::_on_employee_combo(int idx) {
    const QString eid = emp_combo->itemData(idx).toString();
    // The company row has an empty id and gives null, as does an id that can no longer be found.
    // Both lead back to the company if a person was open.
    EmployeePtr emp = client && !eid.isEmpty() ? find_by_id(client->employees(), eid) : nullptr;
    const QString current = employee ? employee->id : QString();
    if ((emp ? emp->id : QString()) != current) _set_employee(emp);
}

void MainWindow::_set_employee(EmployeePtr e) {
    // Saved while the receipts page still belongs to the former owner; after the switch below, the
    // page holds another month.
    if (project) belege->save();
    employee = std::move(e);
    // owner() is asked only after `employee` has changed, and gives the client when it was
    // cleared.
    belege->client = owner();
    _fill_periods();
    _open_period();
}

// ---- Month -----------------------------------------------------------------

void MainWindow::_fill_periods() {
    // With no client the picker keeps its month; _set_client() disables it.
    if (!client) return;
    const QDate today = now_local().date;
    const auto existing = owner()->existing_periods();
    period_picker->set_existing(existing);
    // Starts from the month before the current one, which is used when the owner has no months
    // yet. In May 2025 that is April 2025; in January 2025 `m` is 0 and the branch below turns it
    // into December 2024.
    int y = today.year(), m = today.month() - 1;
    if (!existing.empty()) {
        y = existing.front().first;
        m = existing.front().second;
    } else if (m == 0) {
        y -= 1;
        m = 12;
    }
    // Passes false so that the picker announces nothing: both callers open the month themselves
    // once their other changes are done.
    period_picker->set_period(y, m, false);
}

void MainWindow::_on_period_picked(int, int) { _open_period(); }

void MainWindow::_open_period() {
    const std::shared_ptr<PeriodOwner> own = owner();
    // No client means no month. The pages below are still given the null project, so that they
    // empty themselves.
    if (!client) {
        project = nullptr;
    } else {
        const auto [y, m] = period_picker->period();
        // The month already open for this owner (the clients page hands over
        // a fresh copy of the client): commit and write it before reading it
        // again, or edits not yet autosaved would be lost.
        if (project && project->year == y && project->month == m && same_path(project->output_dir, own->period_dir(y, m))) {
            _flush_edits();
            belege->save();
        }
        project = own->open_period(y, m, period_label(y, m));
        // Listed again after opening, so the picker reflects the owner's months as they are now.
        period_picker->set_existing(own->existing_periods());
    }
    // Both pages must work on the same project object, or the closing page would not see changes
    // made to the receipts.
    belege->set_project(project, own);
    closing->set_project(project, own);
    // Comes after open_period(), as the notes about a damaged month are read from the project just
    // loaded.
    _show_recovery_notes();
    _update_title();
    _update_status();
}

// ---- Navigation --------------------------------------------------------------

void MainWindow::go(int page) {
    // Moving the sidebar row makes _on_nav() do the switch. If the row is already current, no
    // signal comes and the page is set directly; that is how the closing page, which leaves the
    // receipts row current, returns to the receipts.
    const auto it = _nav_rows.find(page);
    if (it != _nav_rows.end() && nav->currentRow() != it->second) {
        nav->setCurrentRow(it->second);  // _on_nav refreshes and switches
        return;
    }
    if (page == PAGE_BELEGE) belege->update_close_bar();
    pages->setCurrentIndex(page);
}

void MainWindow::open_closing() {
    if (!project) return;
    // A value still being typed (a field of the detail form, a cell editor)
    // belongs to the month the closing page reads.
    _flush_edits();
    // Saved first, then the closing page is refreshed, so that it starts from what the user has
    // just committed.
    belege->save();
    closing->refresh();
    {
        // With the signal let through, _on_nav() would run for the receipts row and bring up the
        // receipts page. Any refresh it does is not needed here.
        const QSignalBlocker block(nav);
        nav->setCurrentRow(_nav_rows.at(PAGE_BELEGE));
    }
    pages->setCurrentIndex(PAGE_CLOSING);
}

void MainWindow::show_setting(QWidget* widget) {
    // The hub page is chosen before the switch, so that the refresh in _on_nav() meets the page
    // that was asked for.
    hub->show_page(widget);
    go(PAGE_SETTINGS);
}

void MainWindow::_on_nav(QListWidgetItem* cur, QListWidgetItem* prev) {
    // The signal carries null when no row is current any more, for example when the list is
    // emptied.
    if (!cur) return;
    const QVariant data = cur->data(Qt::UserRole);
    if (!data.isValid()) return;
    const int page = data.toInt();
    if (page == PAGE_BELEGE && !client) {
        // A click or a key makes the row current even though it cannot be
        // selected: without a client the page stays where it was.
        const QSignalBlocker block(nav);
        nav->setCurrentItem(prev);
        return;
    }
    // The hub reports only changes of its own page. Coming back from another sidebar entry changes
    // nothing inside it, so the page it shows is refreshed here.
    if (page == PAGE_SETTINGS) _on_hub_page(hub->stack->currentIndex());
    else if (page == PAGE_BELEGE) belege->update_close_bar();
    pages->setCurrentIndex(page);
}

void MainWindow::_on_hub_page(int) {
    // Goes by the widget shown instead of the index passed in, so the order of the hub's entries
    // can change freely. Pages not named here keep what they were last given.
    QWidget* shown = hub->stack->currentWidget();
    if (shown == mapping) mapping->reload();
    else if (shown == clients) clients->set_workspace(ws, client);
    else if (shown == fx) fx->set_client(client);
    else if (shown == storage) storage->set_client(client);
}

// ---- Title, status bar, page reactions ----------------------------------------

void MainWindow::_update_title() {
    // Parts that do not exist are left out: with no client and no month the title is the product
    // name alone.
    QStringList parts{product()};
    if (client) parts << client->name;
    if (project) parts << period_label(project->year, project->month);
    setWindowTitle(parts.join(QStringLiteral(" — ")));
}

void MainWindow::_update_status() {
    if (!project) {
        // Takes away the figures of the month shown before.
        for (QLabel* l : {s_count, s_ok, s_review, s_noacct, s_total}) l->clear();
        return;
    }
    int ok = 0, review = 0, noacct = 0;
    double total = 0.0, vat = 0.0;
    for (const EntryPtr& e : project->entries) {
        if (e->status == Status::NEEDS_REVIEW) ++review;
        // Sums and missing accounts count OK receipts only. Of five receipts with three OK, one to
        // review and one excluded, the bar shows 5 Belege, 3 OK and 1 prüfen, and the total covers
        // three.
        if (e->status != Status::OK) continue;
        ++ok;
        if (e->account.isEmpty()) ++noacct;
        total += e->booked_gross();
        vat += report::vat_amount(*e);
    }
    const long long count = static_cast<long long>(project->entries.size());
    s_count->setText(belvaro::tr("{n} Belege", {{"n", count}}));
    s_ok->setText(belvaro::tr("{n} OK", {{"n", ok}}));
    // A count of zero leaves the label empty, so the bar mentions open work only when there is
    // some.
    s_review->setText(review > 0 ? belvaro::tr("{n} prüfen", {{"n", review}}) : QString());
    s_noacct->setText(noacct > 0 ? belvaro::tr("{n} ohne Konto", {{"n", noacct}}) : QString());
    const QString cur = client ? client->base_currency : QStringLiteral("CHF");
    s_total->setText(belvaro::tr("Total {amount} · MWST {vat}",
                                 {{"amount", cur + QLatin1Char(' ') + report::money(total)}, {"vat", report::money(vat)}}));
}

void MainWindow::_on_fx_changed() {
    if (!project || !client) return;
    // The receipts take the new settings first; the table, the form, the saved month and the
    // status bar all read them afterwards.
    belege->model->review().apply_fx_settings(*client);
    belege->model->refresh_all();
    belege->_show_current();
    belege->save();
    belege->update_close_bar();
    _update_status();
}

void MainWindow::_on_accounts_changed() {
    mapping->reload();
    belege->model->refresh_all();
}

void MainWindow::_on_booking_mode_changed() {
    // Returns early when no month is open; the mapping page and the account column are brought up
    // to date all the same.
    _remap_accounts();
    mapping->reload();
    belege->update_account_column();
}

void MainWindow::_remap_accounts() {
    if (!project || !client) return;
    // Changes the receipts of the open month only. The table, the saved file and the status bar
    // follow, and the number it returns is shown on the mapping page.
    const int n = belege->model->review().remap_accounts(client);
    belege->model->refresh_all();
    belege->save();
    _update_status();
    mapping->info->setText(belvaro::tr("{n} Belege neu zugeordnet.", {{"n", n}}));
}

// ---- Shortcuts and drops ------------------------------------------------------

void MainWindow::_shortcuts() {
    const std::function<bool()> app_view = [this] { return root_stack->currentIndex() == 1; };
    // Stricter than app_view: most shortcuts need a client, while the help key works without one.
    const std::function<bool()> ready = [this] { return root_stack->currentIndex() == 1 && client != nullptr; };
    // Tests again when the shortcut fires. `acts` is only asked by the key filter and does not
    // stop the shortcut itself.
    auto when_ready = [ready](std::function<void()> fn) {
        return [ready, fn] {
            if (ready()) fn();
        };
    };
    // `acts` also tells the window's key filter when the key is the window's.
    auto add = [this](const QKeySequence& keys, const std::function<bool()>& acts, std::function<void()> fn) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [fn] { guarded(QStringLiteral("Tastenkürzel"), fn); });
        shortcut_list.push_back(shortcut);
        // shortcut_list and shortcut_acts_ are read by the same index in _is_window_key(), so they
        // must always grow together.
        shortcut_acts_.push_back(acts);
    };
    add(QKeySequence::Open, ready, when_ready([this] {
            go(PAGE_BELEGE);
            belege->add_pdfs();
        }));
    add(QKeySequence::Find, ready, when_ready([this] {
            go(PAGE_BELEGE);
            belege->search->setFocus(Qt::ShortcutFocusReason);
            belege->search->selectAll();
        }));
    add(QKeySequence(QStringLiteral("Ctrl+E")), ready, when_ready([this] { open_closing(); }));
    add(QKeySequence::Save, ready, when_ready([this] { save_all(); }));
    add(QKeySequence::HelpContents, app_view, [this, app_view] {
        if (app_view()) go(PAGE_HELP);
    });
    const int order[] = {PAGE_BELEGE, PAGE_SETTINGS, PAGE_HELP};
    for (int i = 0; i < 3; ++i) {
        // A copy for the lambda, which outlives the array. The keys count from 1, so i = 1 gives
        // Ctrl+2 for the settings.
        const int page = order[i];
        add(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1), QKeySequence::PortableText), ready,
            when_ready([this, page] { go(page); }));
    }
}

bool MainWindow::_drop_allowed(const QDropEvent* event) const {
    // Files can only be dropped while a month is open to receive them.
    return project != nullptr && has_local_file(event->mimeData());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Leaving the event unaccepted refuses the drag; the page does not change and no drop area is
    // shown.
    if (!_drop_allowed(event)) return;
    event->acceptProposedAction();
    go(PAGE_BELEGE);
    belege->set_drop_active(true);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (_drop_allowed(event)) event->acceptProposedAction();
    else event->ignore();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent*) { belege->set_drop_active(false); }

void MainWindow::dropEvent(QDropEvent* event) {
    // Comes before the test, so that the drop area is switched off even when the drop is refused.
    belege->set_drop_active(false);
    if (!_drop_allowed(event)) return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    belege->import_paths(paths);
}

bool MainWindow::_is_window_key(const QKeyEvent* key) const {
    // Keys on the number pad carry an extra modifier. Without removing it, Ctrl+1 typed there
    // would not match the shortcut Ctrl+1.
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (size_t i = 0; i < shortcut_list.size(); ++i) {
        // A shortcut that would do nothing now leaves its key to the text field, for example
        // Ctrl+E while no client is open.
        if (!shortcut_acts_[i]()) continue;
        for (const QKeySequence& keys : shortcut_list[i]->keys())
            if (keys.matches(pressed) == QKeySequence::ExactMatch) return true;
    }
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Sees the events of the whole application, so anything not meant for this window has to be
    // passed on. Returning true keeps the event from the widget it was sent to.
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // A text field claims keys such as Ctrl+E (end of line) before any
        // shortcut sees them: inside this window the window's keys win
        // while they would act.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && _is_window_key(static_cast<QKeyEvent*>(event))) {
            // Accepting this event would claim the key for the widget. Left ignored and stopped
            // here, it never reaches the text field, and Qt goes on to the shortcut.
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events sent to the window itself reach its own handlers anyway and would be handled twice.
    // Dialogs are windows of their own and keep their drags.
    if (!widget || widget == this || widget->window() != this) return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::DragLeave) {
        // The flag is set only by a drag with local files. The end of another drag, such as text
        // within a field, goes on to the widget.
        if (!drag_over_child_) return false;
        drag_over_child_ = false;
        guarded(QStringLiteral("Ziehen"), [&] { dragLeaveEvent(static_cast<QDragLeaveEvent*>(event)); });
        return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    // Dragged text and the like stay with the child widget, so moving text inside a field keeps
    // working.
    if (!has_local_file(drop->mimeData())) return false;
    guarded(QStringLiteral("Ziehen"), [&] {
        if (type == QEvent::DragEnter) {
            // Set before the handler runs, so the matching leave is still recognised if the
            // handler fails.
            drag_over_child_ = true;
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        } else if (type == QEvent::DragMove) {
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        } else {
            drag_over_child_ = false;
            dropEvent(drop);
        }
    });
    // The child does not see the drag even when the window refused it, for instance because no
    // month is open.
    return true;
}

// ---- Notices, saving, closing -------------------------------------------------

void MainWindow::show_startup_warnings() {
    QStringList notes;
    const QString damaged = get_config().load_warning;
    if (!damaged.isEmpty())
        notes << belvaro::tr("Die Einstellungsdatei war beschädigt und wurde beiseitegelegt: {info}", {{"info", damaged}});
    const QString fallback = data_fallback();
    if (!fallback.isEmpty())
        notes << belvaro::tr("Der Ordner {path} ist schreibgeschützt. Einstellungen werden stattdessen in {data} gespeichert.",
                             {{"path", fallback}, {"data", QDir::toNativeSeparators(data_dir())}});
    if (!notes.isEmpty()) show_warning_box(this, product(), notes.join(QStringLiteral("\n\n")));
    // The constructor may already have opened a month, but its notes could not be shown before the
    // window was visible. This call has to come once it is.
    _show_recovery_notes();
}

void MainWindow::_show_recovery_notes() {
    // Leaves without taking any note, so what was found earlier is kept for a later call.
    if (!isVisible()) return;
    QStringList notes;
    if (project && !project->load_warning.isEmpty()) {
        notes << belvaro::tr("Die Monatsdatei war beschädigt. Die letzte Sicherung wurde geladen; die beschädigte Datei liegt hier: {file}",
                             {{"file", project->load_warning}});
        // Cleared once noted, because this method runs at each opening of a month and would repeat
        // it.
        project->load_warning.clear();
    }
    // Versions of the open month a save could not put in place, each named once.
    if (project)
        for (const QString& kept : take_unnamed_kept_versions(project->output_dir))
            notes << belvaro::tr("Eine Fassung dieses Monats konnte nicht gespeichert werden; sie liegt hier: {path}",
                                 {{"path", kept}});
    // These lists are shared and are emptied while reading, the latest note first. All of them are
    // drained before the box opens, so a call made while it is open has nothing to repeat.
    while (!RECOVERY_NOTES.isEmpty()) {
        notes << belvaro::tr("Eine Monatsdatei war beschädigt und ohne Sicherung. Sie wurde nicht gelöscht, sondern umbenannt: {file}",
                             {{"file", RECOVERY_NOTES.takeLast()}});
    }
    while (!EMPLOYEE_FILE_NOTES.isEmpty()) {
        notes << belvaro::tr("Eine Datei einer Person ist beschädigt und wird nicht angezeigt: {file}",
                             {{"file", EMPLOYEE_FILE_NOTES.takeLast()}});
    }
    while (!CLIENT_FILE_NOTES.isEmpty()) {
        notes << belvaro::tr("Eine Kundendatei ist beschädigt und wird nicht angezeigt: {file}",
                             {{"file", CLIENT_FILE_NOTES.takeLast()}});
    }
    if (ws && !ws->load_warning.isEmpty()) {
        notes << belvaro::tr("Die Kanzleidatei ist beschädigt: {info}", {{"info", ws->load_warning}});
        ws->load_warning.clear();
    }
    if (!notes.isEmpty()) show_warning_box(this, product(), notes.join(QStringLiteral("\n\n")));
}

void MainWindow::_flush_edits() {
    QWidget* focused = QApplication::focusWidget();
    // The focus may be in a dialog or, with another program in front, nowhere. The window's own
    // last focus widget is used then.
    if (!focused || !isAncestorOf(focused)) focused = focusWidget();
    // Losing the focus makes a line edit emit editingFinished, which the detail pane passes on as
    // committed(). Callers save only after this.
    if (focused && isAncestorOf(focused)) focused->clearFocus();
    // Setting the table's current index to itself commits nothing in Qt 6
    // (no current change is signalled): the page commits its open editor.
    belege->commit_pending_edits();
}

void MainWindow::save_all() {
    _flush_edits();
    // Client and settings are saved even if the month could not be. The message below appears only
    // when the month was written.
    const bool month_saved = belege->save();
    if (client) client->save();
    get_config().save();
    if (month_saved) statusBar()->showMessage(belvaro::tr("✓ Gespeichert"), 3000);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Lives outside the lambda, whose return ends only the guarded part. If something throws, it
    // is still false and the window closes after the error is reported.
    bool stay = false;
    guarded(QStringLiteral("Schliessen"), [this, &stay] {
        _flush_edits();
        // A month that could not be written is not given up unasked; the
        // window that stays open keeps reading the files still waiting.
        if (!belege->save() &&
            !ask_yes_no(this, product(), belvaro::tr("Der Monat konnte nicht gespeichert werden. Trotzdem schliessen?"))) {
            // Returns before the reading is shut down, so a window that stays open goes on as
            // before.
            stay = true;
            return;
        }
        // The reading run ends here; what it handed over is saved into its month.
        belege->shut_down_reading();
        Config& cfg = get_config();
        // Kept as base64 text, the form in which the constructor reads it back.
        cfg.window_geometry = QString::fromLatin1(saveGeometry().toBase64());
        cfg.save();
    });
    if (stay) {
        // An ignored close event keeps the window open, so the base class must not be called for
        // it.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace belvaro::ui
