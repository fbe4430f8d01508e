// The receipts page's side of the reading run (ui/reading_run.h): the
// results it hands over, filed by the review (review/filing.h) and shown
// here, the end of a run, the filing of a receipt by its confirmed date, and
// the shut-down of the run when the window closes.
#include "ui/belege_page.h"
#include "ui/text_fit.h"

#include "app.h"
#include "errors.h"
#include "i18n.h"
#include "log.h"
#include "review/filing.h"
#include "ui/boxes.h"
#include "ui/pdf_view.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace belvaro::ui {

BelegePage::~BelegePage() {
    // The widgets below go after this object is no longer a page: a field that
    // loses the focus as it goes ("editingFinished") must reach no handler here.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    QObject::disconnect(reading->bridge(), nullptr, this, nullptr);
    // The run ends here, while this is still a page (a thread that does not
    // stop is let go).
    reading.reset();
}

// ---------------------------------------------------------------- results

void BelegePage::_on_reading(const PendingPtr& item) {
    item->state = PENDING_READING;
    model->refresh_row(item);
    if (_current_object().pending == item) _show_current();
}

void BelegePage::take_handed_over(int budget_ms) {
    // One at a time: a notice handled here may open a box whose event loop
    // takes the next ones, which then still come in their order.
    QElapsedTimer clock;
    clock.start();
    while (const std::optional<ImportBridge::Notice> notice = reading->bridge()->take()) {
        switch (notice->kind) {
        case ImportBridge::Kind::Reading: _on_reading(notice->item); break;
        case ImportBridge::Kind::Finished: _on_finished_one(notice->item, notice->entry); break;
        case ImportBridge::Kind::AllDone: _on_all_done(); break;
        }
        if (budget_ms >= 0 && clock.elapsed() >= budget_ms) break;
    }
}

bool BelegePage::shows_month_of(const Project& month) const {
    return project && review::same_month(month, *project);
}

void BelegePage::_on_finished_one(const PendingPtr& item, const EntryPtr& entry) {
    // A file shown while it was read is shown as its receipt.
    const bool was_current = item && _current_object().pending == item;
    model->remove_pending(item);
    reading->forget(item);
    if (!entry || !item->project) return;
    ++reading->_done;
    const review::ReadFiling filed = review::file_read(model->review(), client, entry, item->project, item->owner);
    reading->count(filed, *item->project);
    if (filed.outcome == review::ReadFiling::Outcome::JoinsShown) {
        reading->joined(project);
        join_shown_month(entry, was_current);
        return;
    }
    if (!filed.failure.isEmpty()) {
        log::get("belvaro")->error("Beleg {} nicht gespeichert: {}", item->path.toStdString(),
                                   filed.failure.toStdString());
        show_warning_box(this, belvaro::tr("Belege"),
                         belvaro::tr("Speichern fehlgeschlagen: {err}",
                                     {{"err", filed.failure + QStringLiteral(" – ") + item->path}}));
    }
    _update_progress();
    _update_drop_hint();
    Q_EMIT changed();
}

void BelegePage::join_shown_month(const EntryPtr& entry, bool choose) {
    model->append_entry(entry);
    save_results_soon();
    _update_progress();
    _update_drop_hint();
    Q_EMIT changed();
    // The first receipt read while no row is chosen is chosen; the view
    // does not scroll to it (only the user's moves do).
    if (choose || !table->selectionModel()->hasSelection()) {
        const QModelIndex at = proxy->mapFromSource(model->index(model->row_of(entry), 0));
        if (at.isValid())
            table->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void BelegePage::save_results_soon() {
    // Results handed over together are written with one save, right after
    // the last of them is handled (before any other event of the window).
    if (result_save_pending_) return;
    result_save_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!result_save_pending_) return;
        result_save_pending_ = false;
        save();
    });
}

void BelegePage::_on_decided(const EntryPtr& entry, const review::EditDecision& decision) {
    if (decision.file_by_date && project) {
        // The row may leave the table: not while the table or the pane is
        // still committing the edit, but once its editor is closed. A month
        // switched meanwhile, or a receipt gone from it, files nothing.
        // Where the user saw the row when typing, before the edit sorted it.
        // and how far the table was scrolled then: it stays so meanwhile.
        const TablePlace place{proxy->edited_row(), scroll_before_edit_};
        if (place.scroll >= 0) table->verticalScrollBar()->setValue(place.scroll);
        QTimer::singleShot(0, this, [this, receipt = std::weak_ptr<ReceiptEntry>(entry),
                                     month = std::weak_ptr<Project>(project), decision, place] {
            guarded(QStringLiteral("Datum"), [&] { _file_by_date(receipt, month, decision, place); });
        });
        return;
    }
    const QString text = review::decision_message(*entry, decision);
    if (!text.isEmpty()) Q_EMIT message(text);
}

void BelegePage::_file_by_date(const std::weak_ptr<ReceiptEntry>& receipt, const std::weak_ptr<Project>& month,
                               const review::EditDecision& decision, TablePlace place) {
    const EntryPtr entry = receipt.lock();
    if (!entry || !project || month.lock() != project || model->row_of(entry) < 0) return;
    const review::DateFiling filed = review::file_by_date(model->review(), client, entry, decision);
    if (filed.outcome == review::DateFiling::Outcome::Moved)
        _take_out(entry, place);
    else if (filed.outcome == review::DateFiling::Outcome::Kept)
        _after_bulk({entry});
    if (!filed.message.isEmpty()) Q_EMIT message(filed.message);
}

void BelegePage::_on_all_done() {
    if (!reading->all_done()) return;  // files queued meanwhile: the run goes on
    result_save_pending_ = false;  // the save below writes them
    // A closed month shown now that no receipt of the run joined is left as
    // it is: written again it would count as changed since its closing.
    if (project && (!project->is_closed() || reading->any_joined(*project))) {
        model->review().refresh_all_warnings();
        model->refresh_all();
        save();
    }
    progress->hide();
    QString msg = belvaro::tr("{n} Belege gelesen", {{"n", QString::number(reading->_done)}});
    const QString routed = reading->routed_summary();
    if (!routed.isEmpty()) msg += QStringLiteral(" – ") + routed;
    reading->_routed.clear();
    reading->_joined.clear();
    progress_label->set_full_text(msg);
    progress_label->show();
    QTimer::singleShot(routed.isEmpty() ? done_message_ms : routed_message_ms, this, [this] {
        if (!reading->_running) progress_label->hide();
    });
    Q_EMIT changed();
}

void BelegePage::_show_queued_of_month() {
    if (!project) return;
    std::vector<PendingPtr> mine;
    for (const PendingPtr& item : reading->_inflight)
        if (item->project && shows_month_of(*item->project)) mine.push_back(item);
    if (!mine.empty()) model->add_pending(mine);
}

// ---------------------------------------------------------------- shut-down

void BelegePage::shut_down_reading() {
    // The waiting files go first: the thread takes none of them any more.
    for (const PendingPtr& item : reading->drop_waiting()) model->remove_pending(item);
    const bool ended = reading->stop();
    // The results handed over before the end are kept.
    take_handed_over();
    if (result_save_pending_) {
        result_save_pending_ = false;
        save();
    }
    for (const PendingPtr& item : reading->drop_unread()) model->remove_pending(item);
    reading->let_go(ended);
    if (reading->_running) {
        reading->_running = false;
        progress->hide();
        progress_label->hide();
    }
}

}  // namespace belvaro::ui
