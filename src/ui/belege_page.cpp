#include "ui/belege_page.h"

#include "app.h"
#include "errors.h"
#include "i18n.h"
#include "log.h"
#include "processor.h"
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
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace belvaro::ui {

// ---------------------------------------------------------------- queue

void PendingQueue::put(PendingPtr item) {
    const std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
}

PendingPtr PendingQueue::take() {
    const std::lock_guard lock(mutex_);
    if (items_.empty()) return nullptr;
    PendingPtr item = std::move(items_.front());
    items_.pop_front();
    return item;
}

bool PendingQueue::empty() const {
    const std::lock_guard lock(mutex_);
    return items_.empty();
}

size_t PendingQueue::size() const {
    const std::lock_guard lock(mutex_);
    return items_.size();
}

std::vector<PendingPtr> PendingQueue::snapshot() const {
    const std::lock_guard lock(mutex_);
    return {items_.begin(), items_.end()};
}

void ImportBridge::hand_over(Notice notice) {
    {
        const std::lock_guard lock(mutex_);
        notices_.push_back(std::move(notice));
    }
    announce();
}

void ImportBridge::announce() { Q_EMIT handed_over(); }

std::optional<ImportBridge::Notice> ImportBridge::take() {
    const std::lock_guard lock(mutex_);
    if (notices_.empty()) return std::nullopt;
    Notice notice = std::move(notices_.front());
    notices_.pop_front();
    return notice;
}

namespace {

// The longest stretch of results handled in one go before the window gets
// its turn.
constexpr int kNoticeSliceMs = 20;

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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

bool is_pdf_name(const QString& path) { return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive); }

// Component by component, letter case ignored (ties by exact text).
bool path_less(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('/')), pb = b.split(QLatin1Char('/'));
    const qsizetype n = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = pa[i].compare(pb[i], Qt::CaseInsensitive);
        if (c != 0) return c < 0;
    }
    if (pa.size() != pb.size()) return pa.size() < pb.size();
    return a < b;
}

// Every ".pdf" below `dir`, at any depth. Only real folders are entered (a
// link to a folder is not followed, so a link loop ends); a folder that
// cannot be listed goes to `unreadable` and the rest is still searched.
void collect_pdfs(const QString& dir, QStringList& out, QStringList& unreadable) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(QFile::encodeName(dir).toStdString()), ec);
    if (ec) {
        unreadable << dir;
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(it->path().native()));
        std::error_code st_ec;
        const fs::file_status st = it->symlink_status(st_ec);
        if (st_ec)
            unreadable << path;  // not even its kind can be read (a path too long)
        else if (fs::is_directory(st))
            collect_pdfs(path, out, unreadable);
        else if (is_pdf_name(path))
            out << path;
    }
    if (ec) unreadable << dir;
}

QLabel* caption(const char* text) { return new QLabel(belvaro::tr(text)); }

void restyle(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// `event` moved down by `dy` pixels.
QMouseEvent moved_by(const QMouseEvent& event, int dy) {
    const QPointF by(0, dy);
    return QMouseEvent(event.type(), event.position() + by, event.scenePosition() + by,
                       event.globalPosition() + by, event.button(), event.buttons(), event.modifiers(),
                       event.pointingDevice());
}

}  // namespace

// ---------------------------------------------------------------- the table

void ReceiptTable::choose(const std::function<void()>& choice) {
    auto* proxy = qobject_cast<ProxyModel*>(model());
    if (!proxy) {
        choice();
        return;
    }
    struct Choice {
        ProxyModel* proxy;
        bool open = true;
        bool end() { return std::exchange(open, false) && proxy->end_choice(); }
        ~Choice() { end(); }
    } scope{proxy};
    proxy->begin_choice();
    choice();
    const QPersistentModelIndex current = currentIndex();
    const int row = current.row();
    if (!scope.end() || !current.isValid()) return;
    if (const int left_above = row - current.row(); left_above > 0) {
        QScrollBar* bar = verticalScrollBar();
        const int step = verticalScrollMode() == ScrollPerPixel ? rowHeight(current.row()) : 1;
        bar->setValue(bar->value() - left_above * step);
    }
    scrollTo(current);
}

bool within_double_click(quint64 since, quint64 at) {
    return at >= since && at - since <= quint64(std::max(0, QApplication::doubleClickInterval()));
}

int ReceiptTable::followed(const QMouseEvent& event, bool press) {
    if (gesture_.dy == 0) return 0;
    const bool near =
        (event.position().toPoint() - gesture_.at).manhattanLength() <= QApplication::startDragDistance();
    const bool soon = !press || within_double_click(gesture_.last, event.timestamp());
    if (!near || !soon) {
        gesture_ = {};
        return 0;
    }
    gesture_.last = event.timestamp();
    return gesture_.dy;
}

void ReceiptTable::mousePressEvent(QMouseEvent* event) {
    typing_held_ = false;
    QMouseEvent e = moved_by(*event, followed(*event, true));
    e.setTimestamp(event->timestamp());
    const QPersistentModelIndex pressed = indexAt(e.position().toPoint());
    const int top = pressed.isValid() ? visualRect(pressed).top() : 0;
    choose([&] { QTableView::mousePressEvent(&e); });
    event->setAccepted(e.isAccepted());
    if (!pressed.isValid()) return;
    if (const int dy = visualRect(pressed).top() - top; dy != 0) {
        if (gesture_.dy == 0) gesture_.at = event->position().toPoint();
        gesture_.dy += dy;
        gesture_.last = event->timestamp();
    }
}

void ReceiptTable::mouseMoveEvent(QMouseEvent* event) {
    // A move without a button only shows where the pointer is.
    if (event->buttons() == Qt::NoButton) {
        if (gesture_.dy != 0 &&
            (event->position().toPoint() - gesture_.at).manhattanLength() > QApplication::startDragDistance())
            gesture_ = {};
        QTableView::mouseMoveEvent(event);
        return;
    }
    QMouseEvent e = moved_by(*event, followed(*event, false));
    e.setTimestamp(event->timestamp());
    QTableView::mouseMoveEvent(&e);
    event->setAccepted(e.isAccepted());
}

void ReceiptTable::mouseReleaseEvent(QMouseEvent* event) {
    QMouseEvent e = moved_by(*event, followed(*event, false));
    e.setTimestamp(event->timestamp());
    QTableView::mouseReleaseEvent(&e);
    event->setAccepted(e.isAccepted());
}

void ReceiptTable::mouseDoubleClickEvent(QMouseEvent* event) {
    QMouseEvent e = moved_by(*event, followed(*event, true));
    e.setTimestamp(event->timestamp());
    choose([&] { QTableView::mouseDoubleClickEvent(&e); });
    event->setAccepted(e.isAccepted());
}

void ReceiptTable::focusOutEvent(QFocusEvent* event) {
    typing_held_ = false;
    QTableView::focusOutEvent(event);
}

void ReceiptTable::keyPressEvent(QKeyEvent* event) {
    gesture_ = {};
    if (typing_held_) {
        switch (event->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_PageUp:
        case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Tab: case Qt::Key_Backtab:
        case Qt::Key_F2:
            typing_held_ = false;
            break;
        default:
            // Typed text (digits, letters, a blank) neither edits nor searches a row.
            if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                event->text().at(0).isPrint()) {
                event->accept();
                return;
            }
        }
    }
    choose([&] { QTableView::keyPressEvent(event); });
}

// ---------------------------------------------------------------- building

BelegePage::BelegePage(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<PendingPtr>();
    qRegisterMetaType<EntryPtr>();
    setObjectName(QStringLiteral("BelegePage"));
    _bridge = new ImportBridge();
    _bridge->setParent(this);
    connect(_bridge, &ImportBridge::handed_over, this,
            edge(this, "Lesen", [](BelegePage* p) { p->take_handed_over(kNoticeSliceMs); }));
    _save_timer = new QTimer(this);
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
    for (const QString& st : {QString(Status::OK), QString(Status::NEEDS_REVIEW), QString(Status::OTHER_MONTH),
                             QString(Status::CROSS_MONTH_DUPE), QString(Status::EXCLUDED), QString(Status::DUPLICATE)})
        status_filter->addItem(status_label(st), st);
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
    right_splitter->addWidget(_build_details());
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
            edge(this, "Bearbeiten", [](BelegePage* p, const EntryPtr& e, const processor::EditDecision& d) {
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

    delete_action = new QAction(this);
    delete_action->setObjectName(QStringLiteral("DeleteReceipts"));
    delete_action->setShortcut(QKeySequence(QKeySequence::Delete));
    delete_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_action, &QAction::triggered, this,
            edge(this, "Entfernen", [](BelegePage* p) { p->_remove_selected(); }));
    table->addAction(delete_action);
}

QWidget* BelegePage::_build_details() {
    details = new QScrollArea();
    details->setObjectName(QStringLiteral("BelegDetails"));
    details->setWidgetResizable(true);
    details->setFrameShape(QFrame::NoFrame);
    details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QFrame();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(4, 8, 8, 8);
    v->setSpacing(8);

    auto* head = new QHBoxLayout();
    d_file = new ElidedLabel(belvaro::tr("Kein Beleg ausgewählt"));
    d_file->setObjectName(QStringLiteral("DetailTitle"));
    d_file->setStyleSheet(QStringLiteral("font-weight:600"));
    d_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->addWidget(d_file, 1);
    d_status = new QLabel();
    d_status->setObjectName(QStringLiteral("DetailStatus"));
    d_status->setTextFormat(Qt::PlainText);
    head->addWidget(d_status);
    v->addLayout(head);

    status_row = new QWidget();
    status_row->setObjectName(QStringLiteral("StatusButtons"));
    auto* sgrid = new QGridLayout(status_row);
    sgrid->setContentsMargins(0, 0, 0, 0);
    sgrid->setSpacing(6);
    struct StatusChoice {
        const char* symbol;
        const char* word;
        QString status;
    };
    const StatusChoice buttons[] = {{"✓ ", "OK", QString(Status::OK)},
                                    {"⚠ ", "Prüfen", QString(Status::NEEDS_REVIEW)},
                                    {"✕ ", "Ausschliessen", QString(Status::EXCLUDED)},
                                    {"📅 ", "Anderer Monat", QString(Status::OTHER_MONTH)}};
    for (int i = 0; i < 4; ++i) {
        const StatusChoice& b = buttons[i];
        auto* button = new StatusButton(QString::fromUtf8(b.symbol) + belvaro::tr(b.word), *this);
        button->setObjectName(QStringLiteral("SetStatus_") + b.status);
        sgrid->addWidget(button, i / 2, i % 2);
        const QString st = b.status;
        connect(button, &QPushButton::clicked, this,
                edge(this, "Status", [st](BelegePage* p, bool) { p->_set_status_current(st); }));
        status_buttons.push_back(button);
    }
    v->addWidget(status_row);

    d_notes = new QLabel();
    d_notes->setObjectName(QStringLiteral("DetailNotes"));
    d_notes->setTextFormat(Qt::PlainText);
    d_notes->setWordWrap(true);
    d_notes->setStyleSheet(QStringLiteral("color:#8A5300"));
    v->addWidget(d_notes);

    form = new QWidget();
    form->setObjectName(QStringLiteral("DetailForm"));
    auto* g = new QGridLayout(form);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    f_date = new QLineEdit();
    f_date->setObjectName(QStringLiteral("f_date"));
    f_date->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    f_vendor = new QLineEdit();
    f_vendor->setObjectName(QStringLiteral("f_vendor"));
    f_gross = new QLineEdit();
    f_gross->setObjectName(QStringLiteral("f_gross"));
    f_cur = new QComboBox();
    f_cur->setObjectName(QStringLiteral("f_cur"));
    f_cur->setEditable(true);
    f_fx_label = new QLabel();
    f_fx_label->setTextFormat(Qt::PlainText);
    f_fx = new QLineEdit();
    f_fx->setObjectName(QStringLiteral("f_fx"));
    f_fx_result = new QLabel();
    f_fx_result->setTextFormat(Qt::PlainText);
    f_fx_result->setProperty("hint", true);
    // The drop-downs of the narrow form shorten a long text with "…" and
    // show it whole as their tooltip.
    f_vat = new ElidingComboBox();
    f_vat->setObjectName(QStringLiteral("f_vat"));
    f_cat = new ElidingComboBox();
    f_cat->setObjectName(QStringLiteral("f_cat"));
    f_acct_label = new QLabel(belvaro::tr("Konto"));
    f_acct = new ElidingComboBox();
    f_acct->setObjectName(QStringLiteral("f_acct"));
    f_note = new QLineEdit();
    f_note->setObjectName(QStringLiteral("f_note"));

    g->addWidget(caption("Datum"), 0, 0);
    g->addWidget(f_date, 0, 1, 1, 3);
    g->addWidget(caption("Vendor"), 1, 0);
    g->addWidget(f_vendor, 1, 1, 1, 3);
    g->addWidget(caption("Betrag"), 2, 0);
    g->addWidget(f_gross, 2, 1);
    g->addWidget(caption("Währung"), 2, 2);
    g->addWidget(f_cur, 2, 3);
    g->addWidget(f_fx_label, 3, 0);
    g->addWidget(f_fx, 3, 1);
    g->addWidget(f_fx_result, 3, 2, 1, 2);
    g->addWidget(caption("MWST"), 4, 0);
    g->addWidget(f_vat, 4, 1);
    g->addWidget(caption("Kategorie"), 4, 2);
    g->addWidget(f_cat, 4, 3);
    g->addWidget(f_acct_label, 5, 0);
    g->addWidget(f_acct, 5, 1, 1, 3);
    g->addWidget(caption("Notiz"), 6, 0);
    g->addWidget(f_note, 6, 1, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{f_date, f_vendor, f_gross, f_cur, f_fx, f_vat, f_cat, f_acct, f_note})
        w->setMinimumWidth(60);
    v->addWidget(form);

    auto commit_text = [this](QLineEdit* field, int col, const char* where) {
        connect(field, &QLineEdit::editingFinished, this,
                edge(this, where, [field, col](BelegePage* p) { p->_commit(col, field->text(), field->isModified()); }));
    };
    auto commit_value = [this](QComboBox* box, int col, const char* where) {
        connect(box, &QComboBox::activated, this,
                edge(this, where, [box, col](BelegePage* p, int) { p->_commit(col, box->currentData().toString()); }));
    };
    commit_text(f_date, COL_DATE, "Datum");
    commit_text(f_vendor, COL_VENDOR, "Vendor");
    commit_text(f_gross, COL_GROSS, "Betrag");
    commit_text(f_note, COL_NOTE, "Notiz");
    connect(f_cur, &QComboBox::activated, this,
            edge(this, "Währung", [](BelegePage* p, int) { p->_commit(COL_CUR, p->f_cur->currentText(), true); }));
    connect(f_cur->lineEdit(), &QLineEdit::editingFinished, this, edge(this, "Währung", [](BelegePage* p) {
                p->_commit(COL_CUR, p->f_cur->currentText(), p->f_cur->lineEdit()->isModified());
            }));
    commit_value(f_vat, COL_VAT, "MWST");
    commit_value(f_cat, COL_CAT, "Kategorie");
    commit_value(f_acct, COL_ACCOUNT, "Konto");
    connect(f_fx, &QLineEdit::editingFinished, this, edge(this, "Kurs", [](BelegePage* p) { p->_on_fx_changed(); }));

    split_label = new QLabel(belvaro::tr("MWST-Aufteilung (bei mehreren Sätzen)"));
    split_label->setProperty("hint", true);
    v->addWidget(split_label);
    splits = new QTableWidget(4, 2);
    splits->setObjectName(QStringLiteral("splits_table"));
    splits->setHorizontalHeaderLabels({belvaro::tr("Betrag"), belvaro::tr("Satz %")});
    splits->verticalHeader()->hide();
    splits->horizontalHeader()->setStretchLastSection(true);
    splits->setColumnWidth(0, 130);
    splits->verticalHeader()->setMinimumSectionSize(28);
    splits->verticalHeader()->setDefaultSectionSize(28);
    for (int r = 0; r < 4; ++r) splits->setRowHeight(r, 28);
    splits->setFixedHeight(146);
    splits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splits->setItemDelegate(refusal_frame_delegate(splits));
    connect(splits, &QTableWidget::itemChanged, this,
            edge(this, "MWST-Aufteilung", [](BelegePage* p, QTableWidgetItem* item) { p->_on_split_changed(item); }));
    v->addWidget(splits);

    b_fee = new QPushButton(QStringLiteral("+ ") + belvaro::tr("Kartengebühr hinzufügen…"));
    b_fee->setObjectName(QStringLiteral("AddCardFee"));
    connect(b_fee, &QPushButton::clicked, this, edge(this, "Kartengebühr", [](BelegePage* p, bool) { p->add_card_fee(); }));
    v->addWidget(b_fee, 0, Qt::AlignLeft);
    v->addStretch(1);

    _loading_details = false;
    details->setWidget(content);
    return details;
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
    // The edited receipt stays current; a sort may have moved its row.
    scroll_before_edit_ = table->verticalScrollBar()->value();
    if (table->currentIndex().isValid()) table->scrollTo(table->currentIndex());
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
    if (after.entry != before.entry || after.pending != before.pending) _show_current();
    // A current row that stays is kept in view, wherever the new rows put it.
    if (table->currentIndex().isValid()) table->scrollTo(table->currentIndex());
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
    QStringList candidates, unreadable;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            QStringList found;
            collect_pdfs(path, found, unreadable);
            std::stable_sort(found.begin(), found.end(), path_less);
            candidates += found;
        } else if (is_pdf_name(path)) {
            candidates << path;
        }
    }
    const auto report_unreadable = [&] {
        if (unreadable.isEmpty()) return;
        QStringList lines;
        for (const QString& dir : unreadable)
            lines << belvaro::tr("Ordner konnte nicht gelesen werden: {path}", {{"path", dir}});
        show_warning_box(this, belvaro::tr("Belege"), lines.join(QLatin1Char('\n')));
    };

    QSet<QString> in_month, being_read;
    for (const EntryPtr& e : model->entries()) in_month.insert(resolved_path(e->source_path));
    for (const PendingPtr& p : model->pending()) being_read.insert(resolved_path(p->path));
    for (const PendingPtr& p : _inflight) being_read.insert(resolved_path(p->path));
    QStringList fresh;
    bool any_in_month = false, any_being_read = false;
    for (const QString& c : candidates) {
        const QString r = resolved_path(c);
        if (in_month.contains(r)) {
            any_in_month = true;
        } else if (being_read.contains(r)) {
            any_being_read = true;
        } else {
            being_read.insert(r);
            fresh << c;
        }
    }
    if (fresh.isEmpty()) {
        if (!candidates.isEmpty()) {
            const QString text =
                !any_being_read ? belvaro::tr("Alle Dateien sind bereits in diesem Monat.")
                : any_in_month  ? belvaro::tr("Alle Dateien sind bereits in diesem Monat oder werden gerade gelesen.")
                                : belvaro::tr("Alle Dateien werden gerade gelesen.");
            show_information_box(this, belvaro::tr("Belege"), text);
        }
        report_unreadable();
        return;
    }
    std::vector<PendingPtr> items;
    items.reserve(size_t(fresh.size()));
    for (const QString& path : fresh) {
        ++_seq;
        auto item = std::make_shared<Pending>(QStringLiteral("%1").arg(_seq, 6, 10, QLatin1Char('0')), path);
        item->project = project;
        item->owner = client;
        item->base_currency = base_currency_of(client);
        items.push_back(std::move(item));
    }
    model->add_pending(items);
    for (const PendingPtr& item : items) {
        _inflight.push_back(item);
        _queue.put(item);
    }
    if (!_running) {
        _running = true;
        _total = 0;
        _done = 0;
        _routed.clear();
        _started = now_seconds();
        progress->show();
        progress_label->show();
        _start_worker();
    }
    _total += int(items.size());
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
    progress->setMaximum(std::max(_total, 1));
    progress->setValue(_done);
    progress->setUpdatesEnabled(true);
    QString text = belvaro::tr("{done} / {total} gelesen", {{"done", QString::number(_done)}, {"total", QString::number(_total)}});
    if (_done > 0 && _total > _done) {
        const double rest = (now_seconds() - _started) / _done * (_total - _done);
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

double BelegePage::now_seconds() const { return clock ? clock() : monotonic_seconds(); }

// ---------------------------------------------------------------- current row and review

RowObject BelegePage::_current_object() const {
    const QModelIndex current = table->currentIndex();
    if (!current.isValid()) return {};
    return model->row_object(proxy->mapToSource(current).row());
}

}  // namespace belvaro::ui
