#include "ui/belege_page.h"

#include "app.h"
#include "errors.h"
#include "i18n.h"
#include "log.h"
#include "ui/boxes.h"
#include "ui/symbol_cells.h"
#include "ui/text_fit.h"
#include "ui/pdf_view.h"
#include "fx.h"
#include "workspace/client.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <cmath>

namespace belvaro::ui {

namespace {

// The longest stretch of results handled in one go before the window gets
// its turn.
constexpr int kNoticeSliceMs = 20;

// Runs a handler at the edge of the event loop: nothing it throws unwinds
// through Qt.
template <typename Fn, typename... A>
void call_edge(const Fn& fn, BelegePage* page, A&&... args) {
    if constexpr (std::is_invocable_v<const Fn&, BelegePage*, A...>)
        fn(page, std::forward<A>(args)...);
    else
        fn(page);
}

template <typename Fn>
auto edge(BelegePage* page, const char* where, Fn fn) {
    // Callable only with arguments the handler can take, so Qt's count of the
    // functor's arguments sees a clean substitution failure for other counts.
    return [page, where, fn](auto&&... args) -> void
               requires(std::is_invocable_v<const Fn&, BelegePage*, decltype(args)...> ||
                        std::is_invocable_v<const Fn&, BelegePage*>) {
        guarded(QString::fromUtf8(where), [&] { call_edge(fn, page, args...); });
    };
}


void restyle(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// ---------------------------------------------------------------- building

BelegePage::BelegePage(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<PendingPtr>();
    qRegisterMetaType<EntryPtr>();
    setObjectName(QStringLiteral("BelegePage"));
    reading = std::make_unique<ReadingRun>();
    connect(reading->bridge(), &ImportBridge::handed_over, this,
            edge(this, "Lesen", [](BelegePage* p) { p->take_handed_over(kNoticeSliceMs); }));
    _save_timer = new QTimer(this);
    _save_timer->setObjectName(QStringLiteral("Autosave"));
    _save_timer->setSingleShot(true);
    _save_timer->setInterval(400);
    connect(_save_timer, &QTimer::timeout, this, edge(this, "Speichern", [](BelegePage* p) { p->save(); }));
    _build();
}

void BelegePage::_build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 8);
    root->setSpacing(10);

    auto* top = new QHBoxLayout();
    title = new QLabel(belvaro::tr("Belege"));
    title->setObjectName(QStringLiteral("PageTitle"));
    top->addWidget(title);
    top->addSpacing(16);
    search = new QLineEdit();
    search->setObjectName(QStringLiteral("BelegeSearch"));
    search->setPlaceholderText(belvaro::tr("Suchen…") + QStringLiteral("  (Ctrl+F)"));
    search->setClearButtonEnabled(true);
    search->setFixedWidth(220);
    top->addWidget(search);
    status_filter = new QComboBox();
    status_filter->setObjectName(QStringLiteral("StatusFilter"));
    status_filter->addItem(belvaro::tr("Alle"), QString());
    for (size_t i = 0; i < RECEIPT_STATUS_COUNT; ++i)
        status_filter->addItem(status_label(STATUSES[i].key), QString(STATUSES[i].key));
    top->addWidget(status_filter);
    top->addStretch(1);
    progress = new QProgressBar();
    progress->setObjectName(QStringLiteral("ReadProgress"));
    progress->setFixedWidth(180);
    progress->setTextVisible(false);
    progress->hide();
    top->addWidget(progress);
    top->addSpacing(8);
    b_add_folder = new QPushButton(belvaro::tr("Ordner hinzufügen"));
    b_add_folder->setObjectName(QStringLiteral("AddFolder"));
    top->addWidget(b_add_folder);
    b_add_pdfs = new QPushButton(belvaro::tr("PDFs hinzufügen"));
    b_add_pdfs->setObjectName(QStringLiteral("AddPdfs"));
    b_add_pdfs->setProperty("primary", true);
    top->addWidget(b_add_pdfs);
    // The reading run's progress and end text (which names every month
    // receipts went to) have a line of their own under the bar, as wide as
    // the page and kept while the label is hidden, so the table stays where
    // it is whether a text shows or not. A text wider still is shortened,
    // with the whole text as the tooltip.
    auto* head = new QVBoxLayout();
    head->setSpacing(2);
    head->addLayout(top);
    progress_label = new ElidedLabel();
    progress_label->setObjectName(QStringLiteral("ReadProgressLabel"));
    progress_label->setProperty("hint", true);
    QSizePolicy keeps_its_line = progress_label->sizePolicy();
    keeps_its_line.setRetainSizeWhenHidden(true);
    progress_label->setSizePolicy(keeps_its_line);
    progress_label->hide();
    head->addWidget(progress_label);
    root->addLayout(head);

    drop_hint = new QLabel(belvaro::tr("PDFs oder Ordner hierher ziehen"));
    drop_hint->setObjectName(QStringLiteral("DropHint"));
    drop_hint->setTextFormat(Qt::PlainText);
    drop_hint->setAlignment(Qt::AlignCenter);
    drop_hint->setProperty("active", false);
    root->addWidget(drop_hint);

    // The table over the month's entries, sorted and filtered by the proxy.
    model = new EntriesModel();
    model->setParent(this);
    proxy = new ProxyModel();
    proxy->setParent(this);
    proxy->setSourceModel(model);
    table = new ReceiptTable();
    table->setObjectName(QStringLiteral("BelegeTable"));
    // Connected ahead of the table's selection: when the current row leaves
    // (a status the filter hides), Qt makes a neighbour current without
    // selecting it, and the highlight then follows the row the pane shows.
    connect(proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        const int row = table->currentIndex().row();
        current_leaving_ = row >= first && row <= last;
    });
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!std::exchange(current_leaving_, false)) return;
        QItemSelectionModel* selection = table->selectionModel();
        const QModelIndex current = table->currentIndex();
        if (current.isValid() && !selection->hasSelection())
            selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // What a field of the pane still holds was typed for the receipt
        // that left: it is dropped, and no key typed next reaches another.
        _focus_table_from_pane(false);
    });
    table->setModel(proxy);
    table->setSortingEnabled(true);
    table->sortByColumn(COL_STATUS, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setShowGrid(false);
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(50);
    static constexpr std::array<int, COLUMN_COUNT> widths{125, 88, 150, 78, 76, 56, 120, 180, 80};
    for (int c = 0; c < COLUMN_COUNT; ++c) table->setColumnWidth(c, widths[size_t(c)]);
    header->setSectionResizeMode(COL_ACCOUNT, QHeaderView::Stretch);
    // A title or status text wider in the shown font than its column widens
    // that column alone.
    keep_columns_fitting(table, {{COL_STATUS, status_cell_texts()}});
    cur_delegate = new ComboDelegate([this] { return _currency_items(); }, true, this);
    vat_delegate = new ComboDelegate([this] { return _vat_items(); }, true, this);
    cat_delegate = new ComboDelegate([this] { return _category_items(); }, false, this);
    acct_delegate = new ComboDelegate([this] { return _account_items(); }, false, this);
    table->setItemDelegateForColumn(COL_CUR, cur_delegate);
    table->setItemDelegateForColumn(COL_VAT, vat_delegate);
    table->setItemDelegateForColumn(COL_CAT, cat_delegate);
    table->setItemDelegateForColumn(COL_ACCOUNT, acct_delegate);
    table->setItemDelegateForColumn(COL_STATUS, symbol_cell_delegate(this));
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Ctrl+Tab leaves the table for the detail form's first field.
    table->next_area = [this]() -> QWidget* {
        if (!pane->form->isVisible()) return nullptr;
        pane->ensureWidgetVisible(pane->f_date);
        return pane->f_date;
    };

    preview = new PdfPreview();
    preview->setObjectName(QStringLiteral("BelegePreview"));

    main_splitter = new QSplitter(Qt::Horizontal);
    main_splitter->setObjectName(QStringLiteral("BelegeSplitter"));
    main_splitter->setChildrenCollapsible(false);
    main_splitter->addWidget(table);
    right_splitter = new QSplitter(Qt::Vertical);
    right_splitter->setObjectName(QStringLiteral("DetailSplitter"));
    right_splitter->setChildrenCollapsible(false);
    right_splitter->addWidget(preview);
    pane = new DetailPane();
    pane->current_receipt = [this] { return _current_object().entry; };
    right_splitter->addWidget(pane);
    right_splitter->setStretchFactor(0, 3);
    right_splitter->setStretchFactor(1, 1);
    main_splitter->addWidget(right_splitter);
    main_splitter->setStretchFactor(0, 3);
    main_splitter->setStretchFactor(1, 2);
    main_splitter->setSizes({860, 560});
    root->addWidget(main_splitter, 1);

    close_bar = new QFrame();
    close_bar->setObjectName(QStringLiteral("CloseBar"));
    auto* bar = new QHBoxLayout(close_bar);
    bar->setContentsMargins(14, 8, 14, 8);
    close_label = new QLabel();
    close_label->setObjectName(QStringLiteral("CloseLabel"));
    bar->addWidget(close_label, 1);
    b_next_open = new QPushButton(belvaro::tr("Nächsten offenen Beleg zeigen"));
    b_next_open->setObjectName(QStringLiteral("NextOpen"));
    bar->addWidget(b_next_open);
    b_close = new QPushButton(belvaro::tr("Monat abschliessen →"));
    b_close->setObjectName(QStringLiteral("CloseMonth"));
    b_close->setProperty("primary", true);
    bar->addWidget(b_close);
    root->addWidget(close_bar);

    connect(b_add_folder, &QPushButton::clicked, this,
            edge(this, "Ordner hinzufügen", [](BelegePage* p) { p->add_folder(); }));
    connect(b_add_pdfs, &QPushButton::clicked, this,
            edge(this, "PDFs hinzufügen", [](BelegePage* p) { p->add_pdfs(); }));
    connect(model, &EntriesModel::edited, this,
            edge(this, "Bearbeiten", [](BelegePage* p, const EntryPtr& e) { p->_on_edited(e); }));
    connect(model, &EntriesModel::decided, this,
            edge(this, "Bearbeiten", [](BelegePage* p, const EntryPtr& e, const review::EditDecision& d) {
                p->_on_decided(e, d);
            }));
    connect(table, &QTableView::customContextMenuRequested, this,
            edge(this, "Kontextmenü", [](BelegePage* p, const QPoint& pos) { p->_context_menu(pos); }));
    // Another row chosen lets the receipt edited before go (the filter
    // applies to it again), then the form shows the new one.
    proxy->release_on_leaving(table->selectionModel());
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            edge(this, "Auswahl", [](BelegePage* p, const QModelIndex&, const QModelIndex&) { p->_show_current(); }));
    connect(b_next_open, &QPushButton::clicked, this,
            edge(this, "Nächster offener Beleg", [](BelegePage* p) { p->show_next_open(); }));
    connect(b_close, &QPushButton::clicked, this, &BelegePage::close_requested);
    connect(search, &QLineEdit::textChanged, this, edge(this, "Suche", [](BelegePage* p, const QString&) {
                p->_apply_filter();
            }));
    connect(status_filter, &QComboBox::currentIndexChanged, this,
            edge(this, "Statusfilter", [](BelegePage* p, int) { p->_apply_filter(); }));

    connect(pane, &DetailPane::committed, this,
            [this](int col, const QString& value, bool typed, const QString& where) {
                guarded(where, [&] { _commit(col, value, typed); });
            });
    connect(pane, &DetailPane::rate_left, this, edge(this, "Kurs", [](BelegePage* p) { p->_on_fx_changed(); }));
    connect(pane, &DetailPane::splits_changed, this,
            edge(this, "MWST-Aufteilung", [](BelegePage* p) { p->_on_split_changed(); }));
    connect(pane, &DetailPane::status_chosen, this,
            edge(this, "Status", [](BelegePage* p, const QString& st) { p->_set_status_current(st); }));
    connect(pane, &DetailPane::card_fee_asked, this,
            edge(this, "Kartengebühr", [](BelegePage* p) { p->add_card_fee(); }));
    // Ctrl+Shift+Tab goes back from the pane to the table.
    auto* back_to_table = new QShortcut(pane);
    back_to_table->setObjectName(QStringLiteral("BackToTable"));
    back_to_table->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    back_to_table->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back_to_table, &QShortcut::activated, table, [this] { table->setFocus(Qt::BacktabFocusReason); });

    delete_action = new QAction(this);
    delete_action->setObjectName(QStringLiteral("DeleteReceipts"));
    delete_action->setShortcut(QKeySequence(QKeySequence::Delete));
    delete_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_action, &QAction::triggered, this,
            edge(this, "Entfernen", [](BelegePage* p) { p->_remove_selected(); }));
    table->addAction(delete_action);
}

void BelegePage::update_account_column() {
    bool single = false;
    if (client) {
        try {
            const ClientPtr company = settings_company(client);
            single = company && !company->single_account.isEmpty();
        } catch (const std::exception&) {
            single = false;  // an employee without company books by account
        }
    }
    QHeaderView* header = table->horizontalHeader();
    table->setColumnHidden(COL_ACCOUNT, single);
    header->setSectionResizeMode(COL_ACCOUNT, single ? QHeaderView::Interactive : QHeaderView::Stretch);
    header->setSectionResizeMode(COL_NOTE, single ? QHeaderView::Stretch : QHeaderView::Interactive);
}

ComboItems BelegePage::_vat_items() const { return vat_items(); }
ComboItems BelegePage::_currency_items() const { return currency_items(); }
ComboItems BelegePage::_category_items() const { return category_items(); }
ComboItems BelegePage::_account_items() const { return account_items(client); }

// ---------------------------------------------------------------- month binding

void BelegePage::commit_pending_edits() {
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused)) focused->clearFocus();
    // An open cell editor that did not see the focus leave (the window is
    // not active) is committed and closed here.
    const QModelIndex current = table->currentIndex();
    if (QWidget* editor = current.isValid() ? table->indexWidget(current) : nullptr) {
        QMetaObject::invokeMethod(table, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(table, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

void BelegePage::set_project(ProjectPtr p, std::shared_ptr<PeriodOwner> owner) {
    commit_pending_edits();
    save();
    project = std::move(p);
    client = std::move(owner);
    model->set_project(project, client);
    _show_queued_of_month();
    preview->clear();
    _show_current();
    if (project)
        drop_hint->setText(belvaro::tr("Belege für {period} hierher ziehen – oder PDFs hinzufügen.",
                                       {{"period", period_label(project->year, project->month)}}));
    _update_drop_hint();
    update_close_bar();
    // Without a month (no client yet) there is nowhere to put a file.
    b_add_pdfs->setEnabled(project != nullptr);
    b_add_folder->setEnabled(project != nullptr);
    Q_EMIT changed();
}

bool BelegePage::save() {
    if (!project) return true;
    const QString path = project->state_file();
    const bool file_there = QFileInfo::exists(path);
    if (project->entries.empty() && !file_there) return true;
    const bool unchanged = project->unchanged_since_sync();
    // Nothing changed here but the file was written elsewhere: that version
    // stays, as no edit of this window contradicts it. Otherwise an unchanged
    // month is written as it stands, its stamp kept, so that its backup holds
    // it from the second write on (a month restored from its backup, which
    // has no file yet, and one whose path is blocked, which then reports the
    // failure, alike).
    if (unchanged && project->file_changed_elsewhere()) return true;
    try {
        QString aside;
        if (unchanged) {
            project->save_without_touch();
        } else {
            aside = project->set_aside_foreign_file();
            project->save();
            // A closed month written after an edit is now changed since its closing.
            update_close_bar();
        }
        if (!aside.isEmpty())
            show_warning_box(this, belvaro::tr("Belege"),
                             belvaro::tr("Die Monatsdatei wurde ausserhalb dieses Fensters geändert. Die dort gefundene "
                                         "Fassung liegt jetzt unter: {file}",
                                         {{"file", aside}}));
        return true;
    } catch (const WriteError& e) {
        const QString err = QString::fromStdString(e.what());
        log::get("belvaro")->error("Speichern fehlgeschlagen: {}", err.toStdString());
        // Results handled inside the open box's event loop save too: one box
        // at a time, the later failures only logged.
        if (!save_box_open_) {
            save_box_open_ = true;
            show_warning_box(this, belvaro::tr("Belege"), belvaro::tr("Speichern fehlgeschlagen: {err}", {{"err", err}}));
            save_box_open_ = false;
        }
        return false;
    }
}

void BelegePage::_schedule_save() { _save_timer->start(); }

void BelegePage::_on_edited(const EntryPtr&) {
    // Every receipt's warnings as the month stands now: a status set since
    // the last edit (marked a duplicate, excluded) or a receipt removed may
    // have changed the possible duplicates of receipts the edit never
    // touched. An edit of a closed month is written at once, so the month is
    // "changed since closing" on this page and on the closing page alike.
    model->renew_warnings();
    if (project && project->is_closed())
        save();
    else
        _schedule_save();
    // The edited receipt stays current wherever the sort put it; the rows
    // in view stay where they are (the table keeps them in place).
    scroll_before_edit_ = table->verticalScrollBar()->value();
    _show_current();
    update_close_bar();
    Q_EMIT changed();
}

void BelegePage::_apply_filter() {
    // The filter lays the rows out anew; a current row it hides is no longer
    // current, and the detail pane follows.
    const RowObject before = _current_object();
    proxy->set_filter(search->text(), status_filter->currentData().toString());
    const RowObject after = _current_object();
    // A current row the filter hides gives way to the row that follows it
    // (the table makes it current), and the rows keep their place.
    if (after.entry != before.entry || after.pending != before.pending) _show_current();
}

void BelegePage::_update_drop_hint() {
    drop_hint->setVisible(drop_hint->property("active").toBool() || (project && model->rowCount() < 3));
}

void BelegePage::add_pdfs() {
    DialogFolder& start = receipts_dialog_folder();
    const QStringList files =
        ask_open_files(this, belvaro::tr("PDFs auswählen"), QStringLiteral("PDF (*.pdf)"), start.start());
    if (files.isEmpty()) return;
    start.chose_files(files);
    import_paths(files);
}

void BelegePage::add_folder() {
    DialogFolder& start = receipts_dialog_folder();
    const QString folder = ask_existing_folder(this, belvaro::tr("Ordner auswählen"), start.start());
    if (folder.isEmpty()) return;
    start.chose_folder(folder);
    import_paths({folder});
}

void BelegePage::set_drop_active(bool active) {
    drop_hint->setProperty("active", active);
    restyle(drop_hint);
    if (active)
        drop_hint->show();
    else
        _update_drop_hint();
}

// ---------------------------------------------------------------- import

void BelegePage::import_paths(const QStringList& paths) {
    if (!project) return;
    const ImportChoice choice = reading->sort_out(paths, model->entries(), model->pending());
    const auto report_unreadable = [&] {
        if (choice.unreadable.isEmpty()) return;
        QStringList lines;
        for (const QString& dir : choice.unreadable)
            lines << belvaro::tr("Ordner konnte nicht gelesen werden: {path}", {{"path", dir}});
        show_warning_box(this, belvaro::tr("Belege"), lines.join(QLatin1Char('\n')));
    };

    if (choice.fresh.isEmpty()) {
        if (!choice.candidates.isEmpty()) {
            const QString text =
                !choice.any_being_read ? belvaro::tr("Alle Dateien sind bereits in diesem Monat.")
                : choice.any_in_month  ? belvaro::tr("Alle Dateien sind bereits in diesem Monat oder werden gerade gelesen.")
                                : belvaro::tr("Alle Dateien werden gerade gelesen.");
            show_information_box(this, belvaro::tr("Belege"), text);
        }
        report_unreadable();
        return;
    }
    const std::vector<PendingPtr> items = reading->items_for(choice.fresh, project, client);
    model->add_pending(items);
    if (reading->enqueue(items)) {
        progress->show();
        progress_label->show();
        reading->start();
    }
    _update_progress();
    _update_drop_hint();
    report_unreadable();
}

// ---------------------------------------------------------------- reading run

void BelegePage::_update_progress() {
    // A progress bar repaints itself (and the window beneath) at once when
    // its value changes visibly; with its updates held while the value is
    // set, it is painted with the window's next update instead.
    progress->setUpdatesEnabled(false);
    const ReadingRun& run = *reading;
    progress->setMaximum(std::max(run._total, 1));
    progress->setValue(run._done);
    progress->setUpdatesEnabled(true);
    QString text = belvaro::tr("{done} / {total} gelesen",
                               {{"done", QString::number(run._done)}, {"total", QString::number(run._total)}});
    if (run._done > 0 && run._total > run._done) {
        const double rest = (run.now_seconds() - run._started) / run._done * (run._total - run._done);
        if (rest < 2)
            text += belvaro::tr(" – fast fertig");
        else if (rest < 90)
            text += belvaro::tr(" – noch ca. {s} s", {{"s", QString::number(static_cast<long long>(rest))}});
        else
            text += belvaro::tr(" – noch ca. {m} Min.",
                                {{"m", QString::number(static_cast<long long>(std::nearbyint(rest / 60)))}});
    }
    progress_label->set_full_text(text);
    // The closing bar says "busy" exactly while files of the month are pending.
    update_close_bar();
}

// ---------------------------------------------------------------- current row and review

RowObject BelegePage::_current_object() const {
    const QModelIndex current = table->currentIndex();
    if (!current.isValid()) return {};
    return model->row_object(proxy->mapToSource(current).row());
}

}  // namespace belvaro::ui
