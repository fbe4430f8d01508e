#include "ui/reading_worker.h"

#include "reader_process.h"
#include "ui/belege_page.h"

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
    auto e = std::make_shared<ReceiptEntry>(path);
    e->source_filename = QFileInfo(path).fileName();
    e->vendor = QStringLiteral("(Fehler)");
    e->status = QString(Status::NEEDS_REVIEW);
    e->review_reasons = {QStringLiteral("Lesen von %1: %2: %3")
                             .arg(e->source_filename, kind, message)};
    return e;
}

ReadingWorker::ReadingWorker(ImportBridge* bridge, PendingQueue* queue, ReadFn read)
    : bridge_(bridge), queue_(queue), read_(std::move(read)) {}

ReadingWorker::~ReadingWorker() = default;

void ReadingWorker::stop() {
    stop_.store(true);
    const QMutexLocker lock(&mutex_);
    if (client_) client_->stop();
}

PendingPtr ReadingWorker::current() const {
    const QMutexLocker lock(&mutex_);
    return current_;
}

EntryPtr ReadingWorker::read_one(const Pending& item, const DupeMap& known) {
    const processor::TargetMonth month{item.project->year, item.project->month};
    if (read_) return read_(item.path, month, known, item.base_currency);
    return nullptr;  // not reached: work() reads through the client
}

void ReadingWorker::work() {
    // One reader process for the thread, made and ended here.
    std::unique_ptr<reader::ReaderClient> client;
    if (!read_) {
        client = std::make_unique<reader::ReaderClient>();
        const QMutexLocker lock(&mutex_);
        client_ = client.get();
        if (stop_.load()) client_->stop();
    }
    // Per month (held, so a freed month's address is never taken for
    // another): the content hashes booked in the owner's other months.
    std::map<ProjectPtr, DupeMap> cross_cache;
    while (!stop_.load()) {
        PendingPtr item = queue_->take();
        if (!item) break;
        {
            const QMutexLocker lock(&mutex_);
            current_ = item;
        }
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
        Q_EMIT bridge_->reading(item);
        EntryPtr entry;
        try {
            if (client)
                entry = client->read(item->path, {proj->year, proj->month}, cached->second, item->base_currency);
            else
                entry = read_one(*item, cached->second);
        } catch (const std::exception& e) {
            entry = failed_read_entry(item->path, kind_of(e), QString::fromUtf8(e.what()));
        } catch (...) {
            entry = failed_read_entry(item->path, QStringLiteral("unknown"), QStringLiteral("?"));
        }
        if (!entry) break;  // cut short by stop(): the file stays unread
        {
            const QMutexLocker lock(&mutex_);
            current_.reset();
        }
        Q_EMIT bridge_->finished_one(item, entry);
    }
    {
        const QMutexLocker lock(&mutex_);
        client_ = nullptr;
    }
    client.reset();
    if (!stop_.load()) Q_EMIT bridge_->all_done();
}

}  // namespace belvaro::ui
