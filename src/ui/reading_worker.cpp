#include "ui/reading_worker.h"

#include "reader_process.h"
#include "reasons.h"
#include "ui/reading_run.h"

#include <QDir>
#include <QFileInfo>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace belvaro::ui {

namespace {
// The readable name of an error's type.
QString kind_of(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString out = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return out;
}
}  // namespace

EntryPtr failed_read_entry(const QString& path, const QString& kind, const QString& message) {
    // No content hash: the reading threw before it was known.
    return processor::failed_reading_entry(path, {}, reasons::read_failure(QFileInfo(path).fileName(), kind, message));
}

ReadingWorker::ReadingWorker(ImportBridge* bridge, PendingQueue* queue, ReadFn read, int readers)
    : bridge_(bridge), queue_(queue), read_(std::move(read)), readers_(readers) {}

ReadingWorker::~ReadingWorker() = default;

void ReadingWorker::stop() {
    stop_.store(true);
    const std::lock_guard lock(mutex_);
    if (pool_) pool_->stop();
}

void ReadingWorker::work() {
    read_through_pool();
    // The readers have ended (the pool waits for each to exit): the
    // interface thread, which joins this thread when it takes the end of
    // the run, then waits for nothing.
    if (!stop_.load()) bridge_->hand_over({ImportBridge::Kind::AllDone, {}, {}});
}

void ReadingWorker::read_through_pool() {
    reader::PoolReadFn read;
    if (read_) {
        read = [this](const reader::ReadJob& job) -> EntryPtr {
            try {
                return read_(job.path, job.target_month, job.known_hashes, job.base_currency);
            } catch (const std::exception& e) {
                return failed_read_entry(job.path, kind_of(e), QString::fromUtf8(e.what()));
            } catch (...) {
                return failed_read_entry(job.path, QStringLiteral("unknown"), QStringLiteral("?"));
            }
        };
    }
    // The readers of this thread, made and ended here.
    reader::ReaderPool pool(readers_ > 0 ? readers_ : reader::default_pool_size(), {}, std::move(read));
    {
        const std::lock_guard lock(mutex_);
        pool_ = &pool;
        if (stop_.load()) pool.stop();
    }
    // Per month (held, so a freed month's address is never taken for
    // another): the content hashes booked in the owner's other months.
    std::map<ProjectPtr, DupeMap> cross_cache;
    std::map<std::uint64_t, PendingPtr> reading;  // by ticket: handed to a reader, no result taken yet
    const auto hand_over = [&](const reader::ReaderPool::Result& r) {
        const auto it = reading.find(r.ticket);
        const PendingPtr item = it->second;
        reading.erase(it);
        if (r.entry || !stop_.load()) bridge_->hand_over({ImportBridge::Kind::Finished, item, r.entry});
    };
    while (!stop_.load()) {
        while (!stop_.load()) {
            pool.set_waiting(int(queue_->size()));
            if (!pool.has_free_lane()) break;
            PendingPtr item = queue_->take();
            if (!item) break;
            const ProjectPtr& proj = item->project;
            auto cached = cross_cache.find(proj);
            if (cached == cross_cache.end()) {
                DupeMap found;
                try {
                    const QString dir = proj->output_dir;
                    if (!dir.isEmpty()) found = find_cross_month_dupes(QFileInfo(dir).absolutePath(), dir);
                } catch (...) {
                    found.clear();  // no receipt of this month is flagged in this thread
                }
                cached = cross_cache.emplace(proj, std::move(found)).first;
            }
            bridge_->hand_over({ImportBridge::Kind::Reading, item, {}});
            const std::uint64_t ticket =
                pool.submit({item->path, {proj->year, proj->month}, cached->second, item->base_currency});
            reading.emplace(ticket, std::move(item));
        }
        if (reading.empty() || stop_.load()) break;
        // Now and then without a result, so files queued meanwhile reach a
        // reader that came free.
        pool.wait_for_result(std::chrono::milliseconds(100));
        while (const auto r = pool.take_in_order()) hand_over(*r);
    }
    if (stop_.load()) {
        pool.stop();
        // What was read before the stop is kept; the files cut short stay unread.
        for (const reader::ReaderPool::Result& r : pool.take_finished_after_stop()) hand_over(r);
    }
    {
        const std::lock_guard lock(mutex_);
        pool_ = nullptr;
    }
}

ReadingThread::~ReadingThread() {
    if (thread_.joinable()) thread_.join();
}

void ReadingThread::start() {
    thread_ = std::thread([this] {
        worker_->work();
        const std::lock_guard lock(mutex_);
        ended_ = true;
        ended_cv_.notify_all();
    });
}

bool ReadingThread::wait(int ms) {
    {
        std::unique_lock lock(mutex_);
        const auto ended = [this] { return ended_; };
        if (ms < 0) ended_cv_.wait(lock, ended);
        else if (!ended_cv_.wait_for(lock, std::chrono::milliseconds(ms), ended)) return false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

bool ReadingThread::running() const {
    const std::lock_guard lock(mutex_);
    return thread_.joinable() && !ended_;
}

}  // namespace belvaro::ui
