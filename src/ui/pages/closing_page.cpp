/*
 * Previews the bookings of one month, runs the builders that write its documents and lists the
 * resulting files. set_project() stores the month and its owner and calls refresh(), which
 * rebuilds heading, table, warnings and closing state. _build_outputs() runs the month builder,
 * then the period reports where they apply, shows the files, refreshes and emits closed().
 * _build_team_overview() is a separate run for the company. Helpers such as fill_preview(),
 * show_state() and out_dir() use the project without checking it, so their callers must make sure
 * there is one.
 */
#include "ui/pages/closing_page.h"

#include "app.h"
#include "builder/team.h"
#include "closing_counts.h"
#include "config.h"
#include "errors.h"
#include "i18n.h"
#include "paths.h"
#include "periodic/period_data.h"
#include "periodic/run.h"
#include "report/account_pdf.h"
#include "report/booking.h"
#include "report/owner.h"
#include "report/style.h"
#include "ui/boxes.h"
#include "ui/text_fit.h"
#include "ui/pages/page_kit.h"
#include "ui/pages/shell_open.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace belvaro::ui {

namespace {

// One shared set of replacement functions, created empty on first use. The three run_ functions
// read it and set_closing_builders() exchanges it, so a change applies to every page in the
// process.
ClosingBuilders& builders() {
    static ClosingBuilders b;
    return b;
}

// An empty member means the regular builder. The choice is made separately for each of the three
// functions, so one can be replaced while the others keep their normal behaviour.
builder::MonthResult run_build_month(Project& project, const std::shared_ptr<PeriodOwner>& owner,
                                     const QString& firm, const QString& out) {
    const ClosingBuilders& b = builders();
    return b.build_month ? b.build_month(project, owner, firm, out) : builder::build_month(project, owner, firm, out);
}

QStringList run_build_periodic(Client& client, const QString& firm, int year, int month, const QString& root,
                               bool quarter, bool yearly) {
    const ClosingBuilders& b = builders();
    return b.build_periodic ? b.build_periodic(client, firm, year, month, root, quarter, yearly)
                            : periodic::build_periodic(client, firm, year, month, root, quarter, yearly);
}

QStringList run_build_team(const std::shared_ptr<Client>& company, int year, int month, const QString& firm,
                           const QString& out) {
    const ClosingBuilders& b = builders();
    return b.build_team_overview ? b.build_team_overview(company, year, month, firm, out)
                                 : builder::build_team_overview(company, year, month, firm, out);
}

// The page's own cursor becomes the wait cursor until restore() or the end
// of the scope, whichever comes first; the earlier cursor comes back.
class WaitCursor {
public:
    // WA_SetCursor tells whether the widget has a cursor of its own, since cursor() also returns
    // an inherited one. Both are read before the wait cursor is set. The widget is not owned and
    // must outlive this object.
    explicit WaitCursor(QWidget* w) : w_(w), had_(w->testAttribute(Qt::WA_SetCursor)), previous_(w->cursor()) {
        w_->setCursor(Qt::WaitCursor);
    }
    ~WaitCursor() { restore(); }
    // A copy would hold its own active_ flag and restore the cursor a second time, possibly in the
    // middle of the other object's work, so copying is ruled out.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore() {
        // The flag lets restore() be called early and again by the destructor without a second
        // effect.
        if (!active_) return;
        active_ = false;
        // A widget without its own cursor before gets it unset, so that it follows its parent
        // again. Setting previous_ there would fix the inherited cursor to this widget for good.
        if (had_) w_->setCursor(previous_);
        else w_->unsetCursor();
    }

private:
    QWidget* w_;
    bool had_;
    QCursor previous_;
    bool active_ = true;
};

// The box text of a failed output run.
QString failure_text(const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    // Only a WriteError with denied access is worded as a file still open elsewhere; any other
    // exception gets the general text. The path is shown if the error has one, else its message
    // stands in.
    if (const auto* w = dynamic_cast<const WriteError*>(&e); w && w->access_denied())
        return belvaro::tr("Datei ist noch geöffnet (z.B. in Excel): {err}",
                           {{"err", w->path().isEmpty() ? message : QDir::toNativeSeparators(w->path())}});
    return belvaro::tr("Fehler beim Erzeugen: {err}", {{"err", message}});
}

void show_failure(QWidget* page, const std::exception& e) {
    show_warning_box(page, belvaro::tr("Abschluss"), failure_text(e));
}

// A written file relative to the storage folder, else (a file beside it, as
// the period reports are) relative to the folder's parent; native notation.
QString relative_text(const QString& file, const QString& out) {
    const QString base = QDir::cleanPath(QDir(out).absolutePath());
    // With the folder /a/05, the file /a/05/x.pdf becomes "x.pdf". For /a/q.pdf the first result
    // is "../q.pdf", so the path is taken again from /a and gives "q.pdf". The slash in the test
    // keeps a name that merely begins with two dots from counting as outside. An absolute result
    // arises when the two lie on different drives.
    QString rel = QDir(base).relativeFilePath(file);
    if (rel == QLatin1String("..") || rel.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(rel))
        rel = QDir(QFileInfo(base).absolutePath()).relativeFilePath(file);
    return QDir::toNativeSeparators(rel);
}

QString files_created(int n) { return belvaro::tr("{n} Dateien erstellt.", {{"n", n}}); }

// The order here fixes the columns of the table. The header labels in the constructor and the cell
// arrays in fill_preview() are written in the same order and must change with it. COLUMNS stands
// last and so equals their number, 7.
enum Column { COL_ACCOUNT, COL_NAME, COL_RATE, COL_GROSS, COL_VAT, COL_COUNT, COL_FILE, COLUMNS };

}  // namespace

// The earlier set is returned so that a caller can put it back later. Passing an empty set brings
// back the regular builders.
ClosingBuilders set_closing_builders(ClosingBuilders b) {
    ClosingBuilders previous = std::move(builders());
    builders() = std::move(b);
    return previous;
}

ClosingPage::ClosingPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClosingPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(10);

    auto* back_row = new QHBoxLayout();
    b_back = new QPushButton(QStringLiteral("← ") + belvaro::tr("Zurück zu den Belegen"));
    b_back->setObjectName(QStringLiteral("ClosingBack"));
    back_row->addWidget(b_back);
    back_row->addStretch(1);
    layout->addLayout(back_row);

    title = new QLabel(belvaro::tr("Abschluss"));
    title->setObjectName(QStringLiteral("PageTitle"));
    // The heading can contain an employee's name, so it is shown as plain text; markup characters
    // in a name stay visible as typed. The labels set to rich text need their inserted values
    // escaped instead.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);

    state = new QLabel();
    state->setObjectName(QStringLiteral("ClosingState"));
    state->setWordWrap(true);
    state->setTextFormat(Qt::RichText);
    layout->addWidget(state);

    layout->addWidget(hint_label(belvaro::tr("Eine Zeile = eine Buchung. Nur Belege mit Status OK.")));

    contra = new QLabel();
    contra->setObjectName(QStringLiteral("ClosingContra"));
    contra->setTextFormat(Qt::RichText);
    layout->addWidget(contra);

    warn = new QLabel();
    warn->setObjectName(QStringLiteral("ClosingWarn"));
    warn->setTextFormat(Qt::PlainText);
    warn->setWordWrap(true);
    warn->setStyleSheet(QStringLiteral("color:#8A5300"));
    layout->addWidget(warn);

    table = new QTableWidget(0, COLUMNS);
    table->setObjectName(QStringLiteral("ClosingTable"));
    table->setHorizontalHeaderLabels({belvaro::tr("Konto"), belvaro::tr("Bezeichnung"), belvaro::tr("MWST"),
                                      belvaro::tr("Brutto"), belvaro::tr("MWST-Betrag"), belvaro::tr("Anzahl"),
                                      belvaro::tr("Datei")});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(COL_NAME, QHeaderView::Stretch);
    table->setColumnWidth(COL_FILE, 280);
    // A file or account name stays on one line, shortened at its end where
    // its column is too narrow, and then whole in its tooltip.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    auto* whole_tips = new WholeTextTips(table);
    table->setItemDelegateForColumn(COL_NAME, whole_tips);
    table->setItemDelegateForColumn(COL_FILE, whole_tips);
    keep_columns_fitting(table);
    layout->addWidget(table, 1);

    files_label = new QLabel(QStringLiteral("<b>") + belvaro::tr("Erstellte Dateien").toHtmlEscaped() +
                             QStringLiteral("</b>"));
    files_label->setObjectName(QStringLiteral("ClosingFilesLabel"));
    files_label->setTextFormat(Qt::RichText);
    files_label->hide();
    layout->addWidget(files_label);

    files = new QListWidget();
    files->setObjectName(QStringLiteral("ClosingFiles"));
    files->setMaximumHeight(150);
    files->hide();
    layout->addWidget(files);

    auto* bar = new QHBoxLayout();
    result = hint_label(QString());
    result->setObjectName(QStringLiteral("ClosingResult"));
    result->setTextFormat(Qt::PlainText);
    bar->addWidget(result, 1);
    b_folder = new QPushButton(belvaro::tr("Ordner öffnen"));
    b_folder->setObjectName(QStringLiteral("ClosingOpenFolder"));
    bar->addWidget(b_folder);
    b_team = new QPushButton(belvaro::tr("Übersicht Mitarbeitende"));
    b_team->setObjectName(QStringLiteral("ClosingTeam"));
    b_team->setToolTip(belvaro::tr("Eine Zeile pro Mitarbeiter/in und Buchungsvorschlag über alle (PDF + Excel)."));
    b_team->hide();
    bar->addWidget(b_team);
    b_go = primary(new QPushButton(belvaro::tr("Abschliessen und Ausgabe erzeugen")));
    b_go->setObjectName(QStringLiteral("ClosingGo"));
    bar->addWidget(b_go);
    layout->addLayout(bar);

    connect(b_back, &QPushButton::clicked, this, &ClosingPage::back_requested);
    // A desktop without a program to open it with is told as such, not as
    // an unexpected error.
    const auto opening = [this](const std::function<void()>& open) {
        try {
            open();
        } catch (const ShellRefused& e) {
            show_warning_box(this, belvaro::tr("Abschluss"), QString::fromUtf8(e.what()));
        }
    };
    connect(b_folder, &QPushButton::clicked, this, [opening, this] {
        guarded(QStringLiteral("Ordner öffnen"), [&] { opening([this] { _open_folder(); }); });
    });
    connect(b_team, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Übersicht Mitarbeitende"), [this] { _build_team_overview(); }); });
    connect(b_go, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Abschluss"), [this] { _build_outputs(); }); });
    // The visible text of an entry is a shortened path that cannot be opened by itself.
    // show_files() stores the full path under UserRole for this purpose.
    connect(files, &QListWidget::itemDoubleClicked, this, [opening](QListWidgetItem* item) {
        guarded(QStringLiteral("Datei öffnen"),
                [&] { opening([item] { open_in_explorer_file(item->data(Qt::UserRole).toString()); }); });
    });
}

std::shared_ptr<Client> ClosingPage::company() const { return client ? settings_company(client) : nullptr; }

void ClosingPage::set_project(ProjectPtr p, std::shared_ptr<PeriodOwner> owner) {
    project = std::move(p);
    client = std::move(owner);
    const std::shared_ptr<Client> firm = company();
    // The team button appears only if the owner has a company and that company lists at least one
    // employee. It is decided here and not in refresh(), so it changes only with a new project.
    b_team->setVisible(firm && !firm->employees(true).empty());
    // The list belongs to the project shown before. refresh() leaves it alone on purpose of order:
    // _build_outputs() fills it first and refreshes afterwards.
    files->clear();
    files->hide();
    files_label->hide();
    refresh();
}

void ClosingPage::refresh() {
    // Any earlier message goes away with each refresh, so a caller that wants to report something
    // has to set it after this call.
    result->clear();
    // The calls further down dereference the project, so this return must stay ahead of them.
    if (!project) {
        table->setRowCount(0);
        return;
    }
    const auto* employee = dynamic_cast<const Employee*>(client.get());
    QString heading = belvaro::tr("Buchungsvorschlag {period}",
                                  {{"period", report::month_text(project->year, project->month)}});
    if (employee) heading += QStringLiteral(" · ") + employee->name;
    title->setText(heading);
    // The file column is hidden for an employee's month and shown again for other owners, as the
    // same page is reused for both.
    table->setColumnHidden(COL_FILE, employee != nullptr);

    const report::Owner owner(client);
    // A month can lack an owner. The label then shows no account and CHF, and leaves out the note
    // on input tax.
    const QString number = owner.present() ? owner.contra_account() : QString();
    const QString contra_text = number.isEmpty() ? belvaro::tr("(kein Konto)") : owner.account_label(number);
    const QString currency = owner.present() ? owner.base_currency() : QStringLiteral("CHF");
    const QString note = owner.present() ? report::input_vat_text(owner) : QString();
    // The label is rich text, so each inserted value is escaped; an account name with "&" or "<"
    // would otherwise be read as markup.
    QString line = belvaro::tr("Gegenkonto").toHtmlEscaped() + QStringLiteral(": <b>") + contra_text.toHtmlEscaped() +
                   QStringLiteral("</b> · ") + belvaro::tr("Währung").toHtmlEscaped() + QStringLiteral(": <b>") +
                   currency.toHtmlEscaped() + QStringLiteral("</b>");
    if (!note.isEmpty()) line += QStringLiteral(" · ") + note.toHtmlEscaped();
    contra->setText(line);

    fill_preview();
    const QString checks = checks_text();
    warn->setText(checks);
    warn->setVisible(!checks.isEmpty());
    show_state();
}

QStringList ClosingPage::simple_statement_files() const {
    const QString path = QDir(out_dir()).filePath(builder::simple_statement_name(*project));
    QStringList names;
    for (const QString& file : report::document_files(path)) names << QFileInfo(file).fileName();
    // The planned name is used when no document files are reported, so the result is never empty.
    // fill_preview() relies on this, because an empty list there means that the month is not in
    // single-account mode.
    if (names.isEmpty()) names << QFileInfo(path).fileName();
    return names;
}

void ClosingPage::fill_preview() {
    const report::Owner owner(client);
    const std::vector<report::BookingRow> rows = report::booking_rows(*project, owner);
    // In single-account mode every row is booked in the one expense
    // statement, not in the account document the row names.
    QStringList statement;
    if (!rows.empty() && builder::month_mode(owner) == builder::Mode::Simple) statement = simple_statement_files();
    // One row more than there are bookings holds the total: three bookings give four rows, with
    // the total at index 3. Without bookings the table is emptied and has no total either.
    table->setRowCount(rows.empty() ? 0 : static_cast<int>(rows.size()) + 1);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto put = [this](int row, int col, const QString& text, Qt::Alignment align) {
        auto* item = new QTableWidgetItem(text);
        if (align != Qt::Alignment()) item->setTextAlignment(align);
        // The table takes ownership and deletes the item that was in the cell. setRowCount() keeps
        // the contents of remaining rows, so every cell is written anew, blank ones included.
        // Otherwise an old file name or the bold font of an earlier total could stay behind.
        table->setItem(row, col, item);
        return item;
    };
    double gross = 0.0, vat = 0.0;
    int count = 0;
    int r = 0;
    for (const report::BookingRow& b : rows) {
        const bool none = b.account.isEmpty();
        const QString name = none ? QString() : owner.account_name(b.account).value_or(QString());
        QTableWidgetItem* cells[COLUMNS] = {
            put(r, COL_ACCOUNT, none ? belvaro::tr("(kein Konto)") : b.account, {}),
            put(r, COL_NAME, name, {}),
            put(r, COL_RATE, report::rate_text(b.rate), right),
            put(r, COL_GROSS, report::money(b.gross), right),
            put(r, COL_VAT, report::money(b.vat), right),
            put(r, COL_COUNT, QString::number(b.count), right),
            put(r, COL_FILE, statement.isEmpty() ? b.file : statement.join(QStringLiteral(", ")), {}),
        };
        // Several statement files share one cell, separated by commas; the tooltip puts each on
        // its own line.
        if (statement.size() > 1) cells[COL_FILE]->setToolTip(statement.join(QLatin1Char('\n')));
        if (none)
            for (QTableWidgetItem* item : cells) item->setForeground(QBrush(QColor(Qt::darkYellow)));
        gross += b.gross;
        vat += b.vat;
        count += b.count;
        ++r;
    }
    // The total below is written to row r, which does not exist in a table without rows.
    if (rows.empty()) return;
    // The sums as added; a residue that rounds to zero shows as 0.00.
    QTableWidgetItem* total[COLUMNS] = {
        put(r, COL_ACCOUNT, belvaro::tr("Total"), {}),
        put(r, COL_NAME, QString(), {}),
        put(r, COL_RATE, QString(), right),
        put(r, COL_GROSS, report::money(periodic::cents(gross)), right),
        put(r, COL_VAT, report::money(periodic::cents(vat)), right),
        put(r, COL_COUNT, QString::number(count), right),
        put(r, COL_FILE, QString(), {}),
    };
    for (QTableWidgetItem* item : total) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
}

// Collects only the checks that found something, so a month without findings gives an empty string
// and refresh() hides the warning label. The mapping is checked on the company, so an employee's
// month reports gaps in the company's chart as well.
QString ClosingPage::checks_text() const {
    QStringList checks;
    if (const int n = ok_without_account(*project); n > 0)
        checks << belvaro::tr("OK-Belege ohne Konto: {n}", {{"n", n}});
    if (const int n = to_review(*project); n > 0) checks << belvaro::tr("Noch zu prüfen: {n}", {{"n", n}});
    if (const std::shared_ptr<Client> firm = company()) {
        const QStringList missing = firm->missing_mapped_accounts();
        if (!missing.isEmpty())
            checks << belvaro::tr(
                "Die Zuordnung verwendet Konten, die im Kontenplan fehlen: {accounts} (Einstellungen → Zuordnung)",
                {{"accounts", missing.join(QStringLiteral(", "))}});
    }
    return checks.join(QStringLiteral("  ·  "));
}

void ClosingPage::show_state() {
    QString text, colour;
    // This test comes first so that a closed month edited afterwards shows the change notice and
    // not the green closing text. The order decides when both conditions hold.
    if (project->changed_since_close()) {
        text = belvaro::tr("Seit dem Abschluss geändert – bitte Ausgabe neu erzeugen.");
        colour = QStringLiteral("#8A5300");
    } else if (project->is_closed()) {
        // The first ten characters are the date; its parts are reversed and joined with dots, so a
        // value starting with 2024-05-31 reads 31.05.2024.
        QStringList parts = project->closed_at.left(10).split(QLatin1Char('-'));
        std::reverse(parts.begin(), parts.end());
        text = belvaro::tr("✓ Abgeschlossen am {date}. Änderungen sind weiterhin möglich.",
                           {{"date", parts.join(QLatin1Char('.'))}});
        colour = QStringLiteral("#1E6B2E");
    } else {
        text = belvaro::tr("Noch nicht abgeschlossen.");
        colour = QStringLiteral("#5B6470");
    }
    // Colour and text are filled in by a single arg() call, and the path is appended after it. A
    // percent sign followed by a digit in the path is therefore not mistaken for a placeholder.
    state->setText(QStringLiteral("<span style='color:%1;font-weight:600'>%2</span><br>")
                       .arg(colour, text.toHtmlEscaped()) +
                   belvaro::tr("Ablage: {path}", {{"path", QDir::toNativeSeparators(out_dir()).toHtmlEscaped()}}));
    b_go->setText(project->is_closed() ? belvaro::tr("Ausgabe neu erzeugen")
                                       : belvaro::tr("Abschliessen und Ausgabe erzeugen"));
}

// A client or an employee computes the folder from the month and the configured root. Without an
// owner both casts give null and the folder stored in the project is used. Nothing is kept, so a
// changed root takes effect on the next call.
QString ClosingPage::out_dir() const {
    const QString root = resolve_path(get_config().output_root);
    if (const auto* c = dynamic_cast<const Client*>(client.get()))
        return c->output_path(project->year, project->month, root);
    if (const auto* e = dynamic_cast<const Employee*>(client.get()))
        return e->output_path(project->year, project->month, root);
    return project->output_dir;
}

void ClosingPage::_open_folder() {
    if (!project) return;
    open_in_explorer(nearest_existing_folder(out_dir()));
}

void ClosingPage::show_files(const QStringList& paths, const std::function<QString(const QString&)>& text) {
    files->clear();
    for (const QString& path : paths) {
        auto* item = new QListWidgetItem(text(path));
        item->setData(Qt::UserRole, path);
        files->addItem(item);
    }
    // A new list is read from its first entry, wherever the one before was scrolled to.
    files->scrollToTop();
    files->horizontalScrollBar()->setValue(files->horizontalScrollBar()->minimum());
    files->show();
    files_label->show();
}

void ClosingPage::_build_outputs() {
    if (!project) return;
    // Checked before any builder runs: a month without a single OK entry is neither written nor
    // closed, and the files already listed stay.
    if (!has_ok_entry(*project)) {
        result->setText(belvaro::tr("Keine OK-Belege vorhanden."));
        return;
    }
    const QString out = out_dir();
    const std::shared_ptr<Client> firm_owner = company();
    const QString firm = firm_owner ? firm_owner->name : QString();

    // Created after the early returns, so the wait cursor covers just the building. If the month
    // builder fails, leaving the function restores it.
    WaitCursor wait(this);
    builder::MonthResult month;
    try {
        month = run_build_month(*project, client, firm, out);
    } catch (const std::exception& e) {
        show_failure(this, e);
        return;
    }
    QStringList written = month.files;
    // The month is written and stamped closed by now: a failed period report
    // is shown, and the page still reports the closing.
    try {
        const Config& cfg = get_config();
        // Period reports are made only when the owner is itself a client, and only if the quarter
        // or the year report is switched on. An employee's month gives null here and skips them.
        auto* own = dynamic_cast<Client*>(client.get());
        if (own && (cfg.report_quarter || cfg.report_year))
            written += run_build_periodic(*own, firm, project->year, project->month, resolve_path(cfg.output_root),
                                          cfg.report_quarter, cfg.report_year);
    } catch (const std::exception& e) {
        show_failure(this, e);
    }
    wait.restore();

    show_files(written, [&out](const QString& path) { return relative_text(path, out); });
    QString message = files_created(static_cast<int>(written.size()));
    if (!month.warnings.isEmpty()) message += QStringLiteral("  ") + month.warnings.join(QStringLiteral(" · "));
    result->setText(message);
    // Brings the state text, button label and preview up to date with the closing just made. It
    // also clears the result label, so the message has to be set once more after it.
    refresh();
    result->setText(message);
    Q_EMIT closed();
}

void ClosingPage::_build_team_overview() {
    if (!project) return;
    const std::shared_ptr<Client> firm = company();
    if (!firm) return;
    QStringList written;
    try {
        // The folder is worked out from the company, not from out_dir(), which would lead to the
        // employee's own folder when an employee's month is open.
        const QString out = firm->output_path(project->year, project->month, resolve_path(get_config().output_root));
        written = run_build_team(firm, project->year, project->month, firm->name, out);
    } catch (const std::exception& e) {
        show_failure(this, e);
        return;
    }
    // Bare file names are enough for display here, while the stored paths still allow opening by
    // double click. This run does not close the month, so it neither refreshes the page nor emits
    // closed().
    show_files(written, [](const QString& path) { return QFileInfo(path).fileName(); });
    result->setText(files_created(static_cast<int>(written.size())));
}

}  // namespace belvaro::ui
