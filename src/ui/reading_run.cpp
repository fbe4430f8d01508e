#include "ui/reading_run.h"

#include "extractor/ocr.h"
#include "fx.h"
#include "i18n.h"
#include "log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <chrono>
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

// ---------------------------------------------------------------- the run

namespace {

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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

}  // namespace

ReadingRun::ReadingRun() : bridge_(new ImportBridge()) {}

ReadingRun::~ReadingRun() {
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
        // process; the bridge it reports to stays, cut off from its receivers.
        bridge_->disconnect();
        return;
    }
    delete bridge_;
}

std::vector<PendingPtr> ReadingRun::items_for(const QStringList& paths, const ProjectPtr& month,
                                              const std::shared_ptr<PeriodOwner>& owner) {
    std::vector<PendingPtr> items;
    items.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        ++_seq;
        auto item = std::make_shared<Pending>(QStringLiteral("%1").arg(_seq, 6, 10, QLatin1Char('0')), path);
        item->project = month;
        item->owner = owner;
        item->base_currency = base_currency_of(owner);
        items.push_back(std::move(item));
    }
    return items;
}

ImportChoice ReadingRun::sort_out(const QStringList& paths, const std::vector<EntryPtr>& in_month,
                                  const std::vector<PendingPtr>& shown_pending) const {
    ImportChoice out;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            QStringList found;
            collect_pdfs(path, found, out.unreadable);
            std::stable_sort(found.begin(), found.end(), path_less);
            out.candidates += found;
        } else if (is_pdf_name(path)) {
            out.candidates << path;
        }
    }
    QSet<QString> month_files, being_read;
    for (const EntryPtr& e : in_month) month_files.insert(resolved_path(e->source_path));
    for (const PendingPtr& p : shown_pending) being_read.insert(resolved_path(p->path));
    for (const PendingPtr& p : _inflight) being_read.insert(resolved_path(p->path));
    for (const QString& c : out.candidates) {
        const QString r = resolved_path(c);
        if (month_files.contains(r)) {
            out.any_in_month = true;
        } else if (being_read.contains(r)) {
            out.any_being_read = true;
        } else {
            being_read.insert(r);
            out.fresh << c;
        }
    }
    return out;
}

bool ReadingRun::enqueue(const std::vector<PendingPtr>& items) {
    for (const PendingPtr& item : items) {
        _inflight.push_back(item);
        _queue.put(item);
    }
    const bool begins = !_running;
    if (begins) {
        _running = true;
        _total = 0;
        _done = 0;
        _routed.clear();
        _joined.clear();
        _started = now_seconds();
    }
    _total += int(items.size());
    return begins;
}

void ReadingRun::end_thread() {
    if (!thread_) return;
    thread_->wait();
    delete worker_;
    delete thread_;
    thread_ = nullptr;
    worker_ = nullptr;
}

void ReadingRun::start() {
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
    worker_ = new ReadingWorker(bridge_, &_queue, reader, readers);
    thread_ = new ReadingThread(worker_);
    thread_->start();
}

void ReadingRun::forget(const PendingPtr& item) {
    _inflight.erase(std::remove(_inflight.begin(), _inflight.end(), item), _inflight.end());
}

void ReadingRun::count(const review::ReadFiling& filed, const Project& added_to) {
    using Outcome = review::ReadFiling::Outcome;
    // Counted as if the month the file was added to were still shown: what
    // stays in that month is no filing, whatever month is shown now.
    if (filed.outcome == Outcome::NotFiled || (filed.year == added_to.year && filed.month == added_to.month)) return;
    auto& counts = _routed[{filed.year, filed.month}];
    if (filed.outcome == Outcome::AlreadyThere)
        ++counts.second;
    else
        ++counts.first;
}

void ReadingRun::joined(const ProjectPtr& month) {
    if (month && !any_joined(*month)) _joined.push_back(month);
}

bool ReadingRun::any_joined(const Project& month) const {
    return std::any_of(_joined.begin(), _joined.end(),
                       [&](const ProjectPtr& m) { return review::same_month(*m, month); });
}

bool ReadingRun::all_done() {
    if (!_queue.empty()) {
        start();
        return false;
    }
    end_thread();
    _running = false;
    return true;
}

QString ReadingRun::routed_summary() const {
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

double ReadingRun::now_seconds() const { return clock ? clock() : monotonic_seconds(); }

// ---------------------------------------------------------------- shut-down

std::vector<PendingPtr> ReadingRun::drop_waiting() {
    shut_down_ = true;
    std::vector<PendingPtr> waiting;
    while (PendingPtr item = _queue.take()) waiting.push_back(std::move(item));
    return waiting;
}

bool ReadingRun::stop() {
    if (worker_) worker_->stop();
    extractor::set_ocr_stopped(true);
    return thread_ ? thread_->wait(shut_down_wait_ms) : true;
}

std::vector<PendingPtr> ReadingRun::drop_unread() {
    auto logger = log::get("belvaro");
    for (const PendingPtr& item : _inflight) logger->warn("Beim Beenden nicht gelesen: {}", item->path.toStdString());
    return std::exchange(_inflight, {});
}

void ReadingRun::let_go(bool ended) {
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
}

}  // namespace belvaro::ui
