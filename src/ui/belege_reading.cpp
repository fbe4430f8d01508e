// The receipts page's reading run on the interface thread: starting the
// reading thread, the results it hands over (joining the open month, filed
// into the month of their date, or into the month they were queued for when
// another is shown now), the end of a run, and the shut-down of the run when
// the window closes.
#include "ui/belege_page.h"
#include "ui/text_fit.h"

#include "app.h"
#include "errors.h"
#include "extractor/ocr.h"
#include "fx.h"
#include "i18n.h"
#include "log.h"
#include "month_router.h"
#include "processor.h"
#include "ui/boxes.h"
#include "ui/pdf_view.h"
#include "workspace/client.h"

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

namespace {

// The owner's account for a receipt's vendor and category ("" without a company).
QString suggested_account(const std::shared_ptr<PeriodOwner>& owner, const ReceiptEntry& e) {
    const ClientPtr company = settings_company(owner);
    return company ? company->suggest_account(e.vendor, e.category) : e.account;
}

// Account and exchange rate of `owner` for the month (year, month).
void prepare_for(ReceiptEntry& e, const std::shared_ptr<PeriodOwner>& owner, int year, int month) {
    if (!owner) return;
    e.account = suggested_account(owner, e);
    normalize_currency(e, owner, year, month);
}

bool same_month_folder(const Project& a, const Project& b) {
    return !a.output_dir.isEmpty() && !b.output_dir.isEmpty() && same_path(a.output_dir, b.output_dir);
}

}  // namespace

BelegePage::~BelegePage() {
    // The widgets below go after this object is no longer a page: a field that
    // loses the focus as it goes ("editingFinished") must reach no handler here.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    if (thread_) {
        worker_->stop();
        if (thread_->wait(shut_down_wait_ms)) {
            delete worker_;
            delete thread_;
        } else {
            stray_threads_.push_back(thread_);
        }
    }
    const bool stray = std::any_of(stray_threads_.begin(), stray_threads_.end(),
                                   [](const ReadingThread* t) { return t->running(); });
    if (stray) {
        // Still reading (a reader that does not stop): it runs out with the
        // process; the bridge it reports to stays, cut off from this page.
        _bridge->disconnect(this);
        _bridge->setParent(nullptr);
    }
}

// ---------------------------------------------------------------- the thread

void BelegePage::end_thread() {
    if (!thread_) return;
    thread_->wait();
    delete worker_;
    delete thread_;
    thread_ = nullptr;
    worker_ = nullptr;
}

void BelegePage::_start_worker() {
    if (start_worker_hook) {
        start_worker_hook();
        return;
    }
    // The thread of the previous part of the run: handing over its end was its last act.
    end_thread();
    if (shut_down_) {
        // The window stayed open after the shut-down step: a new run reads again.
        shut_down_ = false;
        extractor::set_ocr_stopped(false);
    }
    worker_ = new ReadingWorker(_bridge, &_queue, reader, readers);
    thread_ = new ReadingThread(worker_);
    thread_->start();
}

void BelegePage::_on_reading(const PendingPtr& item) {
    item->state = PENDING_READING;
    model->refresh_row(item);
    if (_current_object().pending == item) _show_current();
}

// ---------------------------------------------------------------- results

void BelegePage::take_handed_over(int budget_ms) {
    // One at a time: a notice handled here may open a box whose event loop
    // takes the next ones, which then still come in their order.
    QElapsedTimer clock;
    clock.start();
    while (const std::optional<ImportBridge::Notice> notice = _bridge->take()) {
        switch (notice->kind) {
        case ImportBridge::Kind::Reading: _on_reading(notice->item); break;
        case ImportBridge::Kind::Finished: _on_finished_one(notice->item, notice->entry); break;
        case ImportBridge::Kind::AllDone: _on_all_done(); break;
        }
        if (budget_ms >= 0 && clock.elapsed() >= budget_ms) break;
    }
}

bool BelegePage::shows_month_of(const Project& month) const {
    return project && (&month == project.get() || same_month_folder(month, *project));
}

void BelegePage::_on_finished_one(const PendingPtr& item, const EntryPtr& entry) {
    model->remove_pending(item);
    _inflight.erase(std::remove(_inflight.begin(), _inflight.end(), item), _inflight.end());
    if (!entry || !item->project) return;
    if (shows_month_of(*item->project)) {
        ++_done;
        if (_route_other_month(entry)) {
            _update_progress();
            _update_drop_hint();
            Q_EMIT changed();
            return;
        }
        join_shown_month(entry);
        return;
    }
    file_into_own_month(item, entry);
}

void BelegePage::join_shown_month(const EntryPtr& entry) {
    prepare_for(*entry, client, project->year, project->month);
    entry->warnings = processor::plausibility_warnings(*entry, model->duplicate_candidates(*entry));
    model->append_entry(entry);
    save_results_soon();
    _update_progress();
    _update_drop_hint();
    Q_EMIT changed();
    if (!table->selectionModel()->hasSelection()) _select_entry(entry);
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

void BelegePage::file_into_own_month(const PendingPtr& item, const EntryPtr& entry) {
    ++_done;
    const std::shared_ptr<PeriodOwner> owner = item->owner;
    const int year = item->project->year, month = item->project->month;
    const auto fail = [&](const QString& message) {
        log::get("belvaro")->error("Beleg {} nicht gespeichert: {}", item->path.toStdString(), message.toStdString());
        show_warning_box(this, belvaro::tr("Belege"),
                         belvaro::tr("Speichern fehlgeschlagen: {err}",
                                     {{"err", message + QStringLiteral(" – ") + item->path}}));
    };
    ProjectPtr target;
    try {
        // Fresh from its file: the object of the time of the import may be
        // out of date.
        target = owner ? owner->open_period(year, month, period_label(year, month)) : item->project;
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    if (target) {
        // Dated in the month shown now: it joins the table, not that month's
        // file behind the page, unless that month is closed; then it stays in
        // the month it was read for, with the reason.
        const auto dated = month_router::target_of(*entry, *target);
        const bool dated_in_shown = dated && project && owner && client &&
                                    same_path(owner->folder_path(), client->folder_path()) &&
                                    same_path(owner->period_dir(dated->first, dated->second), project->output_dir);
        if (dated_in_shown && !project->is_closed()) {
            processor::reclassify(*entry, project->target_month_tuple(), model->duplicate_candidates(*entry));
            join_shown_month(entry);
            return;
        }
        if (dated_in_shown)
            month_router::keep_here(*entry, {QString(month_router::CLOSED), dated->first, dated->second}, period_label);
        if (dated_in_shown || !route_read(entry, owner, *target)) {
            prepare_for(*entry, owner, year, month);
            entry->warnings = processor::plausibility_warnings(*entry, target->entries);
            target->entries.push_back(entry);
            try {
                target->save();
                auto& counts = _routed[{year, month}];
                ++counts.first;
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        }
    }
    _update_progress();
    _update_drop_hint();
    Q_EMIT changed();
}

bool BelegePage::_route_other_month(const EntryPtr& entry) {
    if (!project) return false;
    return route_read(entry, client, *project);
}

bool BelegePage::route_read(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& owner,
                            const Project& current) {
    const std::optional<month_router::RouteResult> res = route_from(entry, owner, current, month_router::Filing::Read);
    if (!res || (res->outcome != month_router::MOVED && res->outcome != month_router::ALREADY_THERE)) return false;
    auto& counts = _routed[{res->year, res->month}];
    if (res->outcome == month_router::MOVED) ++counts.first;
    else ++counts.second;
    return true;
}

std::optional<month_router::RouteResult> BelegePage::route_from(const EntryPtr& entry,
                                                                const std::shared_ptr<PeriodOwner>& owner,
                                                                const Project& current, month_router::Filing how) {
    // A receipt of the open month carries the account it was given or the
    // user chose there; only one without an account gets the suggestion.
    const month_router::PrepareFn prepare = [owner, how](ReceiptEntry& e, Project& target) {
        const QString account = e.account;
        prepare_for(e, owner, target.year, target.month);
        if (how == month_router::Filing::ConfirmedDate && !account.isEmpty()) e.account = account;
    };
    std::optional<month_router::RouteResult> res;
    try {
        res = month_router::route_entry(entry, owner, current, prepare, period_label, how);
    } catch (const std::exception& e) {
        log::get("month_router")
            ->error("Beleg {} nicht verschoben: {}", entry->source_filename.toStdString(), e.what());
        // It stays here: its status is that of this month again, not the
        // one the target gave it (an "ok" there would read as taken in here).
        entry->status = QString(Status::OTHER_MONTH);
        processor::reclassify(*entry, current.target_month_tuple(), current.entries);
        res = month_router::RouteResult{QString(month_router::ERROR), 0, 0};
    }
    // Found in its month while being read: it joins neither month, so no reason.
    const bool read_and_there = how == month_router::Filing::Read && res && res->outcome == month_router::ALREADY_THERE;
    if (res && res->outcome != month_router::MOVED && !read_and_there) month_router::keep_here(*entry, *res, period_label);
    return res;
}

void BelegePage::_on_decided(const EntryPtr& entry, const processor::EditDecision& decision) {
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
    const QString text = processor::decision_message(*entry, decision);
    if (!text.isEmpty()) Q_EMIT message(text);
}

void BelegePage::_file_by_date(const std::weak_ptr<ReceiptEntry>& receipt, const std::weak_ptr<Project>& month,
                               const processor::EditDecision& decision, TablePlace place) {
    const EntryPtr entry = receipt.lock();
    if (!entry || !project || month.lock() != project || model->row_of(entry) < 0) return;
    const QString file = entry->source_filename;
    // Filed as reading would have filed it: the month of its date is saved
    // first, then the receipt leaves this month and it is saved.
    const auto res = route_from(entry, client, *project, month_router::Filing::ConfirmedDate);
    if (res && res->outcome == month_router::MOVED) {
        _take_out(entry, place);
        Q_EMIT message(belvaro::tr("{file} abgelegt in {period}",
                                   {{"file", file}, {"period", period_label(res->year, res->month)}}));
        return;
    }
    if (res) {
        _after_bulk({entry});
        Q_EMIT message(belvaro::tr("{file} bleibt in diesem Monat: {reason}",
                                   {{"file", file}, {"reason", month_router::keep_here(*entry, *res, period_label)}}));
        return;
    }
    const QString text = processor::decision_message(*entry, decision);
    if (!text.isEmpty()) Q_EMIT message(text);
}

QString BelegePage::routed_summary() const {
    QStringList parts;
    for (const auto& [key, counts] : _routed) {
        const QString period = period_label(key.first, key.second);
        if (counts.first != 0)
            parts << belvaro::tr("{n} nach {period}", {{"n", QString::number(counts.first)}, {"period", period}});
        if (counts.second != 0)
            parts << belvaro::tr("{n} schon in {period}", {{"n", QString::number(counts.second)}, {"period", period}});
    }
    if (parts.isEmpty()) return {};
    return belvaro::tr("Belege aus anderen Monaten verteilt: {list}", {{"list", parts.join(QStringLiteral(", "))}});
}

void BelegePage::_on_all_done() {
    if (!_queue.empty()) {
        _start_worker();
        return;
    }
    end_thread();
    _running = false;
    result_save_pending_ = false;  // the save below writes them
    if (project) {
        processor::refresh_all_warnings(project->entries);
        model->refresh_all();
        save();
    }
    progress->hide();
    QString msg = belvaro::tr("{n} Belege gelesen", {{"n", QString::number(_done)}});
    const QString routed = routed_summary();
    if (!routed.isEmpty()) msg += QStringLiteral(" – ") + routed;
    _routed.clear();
    progress_label->set_full_text(msg);
    progress_label->show();
    QTimer::singleShot(routed.isEmpty() ? done_message_ms : routed_message_ms, this, [this] {
        if (!_running) progress_label->hide();
    });
    Q_EMIT changed();
}

void BelegePage::_show_queued_of_month() {
    if (!project) return;
    std::vector<PendingPtr> mine;
    for (const PendingPtr& item : _inflight)
        if (item->project && shows_month_of(*item->project)) mine.push_back(item);
    if (!mine.empty()) model->add_pending(mine);
}

// ---------------------------------------------------------------- shut-down

void BelegePage::shut_down_reading() {
    shut_down_ = true;
    // The waiting files go first: the thread takes none of them any more.
    while (const PendingPtr item = _queue.take()) model->remove_pending(item);
    if (worker_) worker_->stop();
    extractor::set_ocr_stopped(true);
    bool ended = true;
    if (thread_) ended = thread_->wait(shut_down_wait_ms);
    // The results handed over before the end are kept.
    take_handed_over();
    if (result_save_pending_) {
        result_save_pending_ = false;
        save();
    }
    auto logger = log::get("belvaro");
    for (const PendingPtr& item : _inflight) {
        logger->warn("Beim Beenden nicht gelesen: {}", item->path.toStdString());
        model->remove_pending(item);
    }
    _inflight.clear();
    if (thread_) {
        if (ended) {
            delete worker_;
            delete thread_;
        } else {
            // Never destroyed while it runs: the process ends without it.
            stray_threads_.push_back(thread_);
        }
        thread_ = nullptr;
        worker_ = nullptr;
    }
    // The OCR stop holds for the whole process: once no thread of the run
    // can be in an OCR run any more it is lifted, or every page read by OCR
    // in this process later would come back empty, read as a blank page.
    // A thread let go keeps it until the next run starts.
    if (ended) extractor::set_ocr_stopped(false);
    if (_running) {
        _running = false;
        progress->hide();
        progress_label->hide();
    }
}

}  // namespace belvaro::ui
