#pragma once
// The body of the receipts page's reading thread: takes the waiting files
// from the page's queue as readers of its pool come free, reads each for the
// month it is bound to (through reader processes unless a reader is given),
// and hands the results to the interface thread through the bridge in the
// order the files were queued, however the readers finish. It touches no
// widget and nothing of a month except its folder, year and month.
#include "project.h"
#include "review/month_review.h"
#include "ui/belege_model.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace belvaro::reader {
class ReaderPool;
}

namespace belvaro::ui {

class ImportBridge;
class PendingQueue;

// Reads one file: the shape of process_pdf. Runs on the reading thread.
// nullptr means the reading was cut short (shut-down): the file gives no entry.
using ReadFn = std::function<EntryPtr(const QString& path, review::TargetMonth month, const DupeMap& known,
                                      const QString& base_currency)>;

// The entry of a file whose reading threw: vendor "(Fehler)", status review
// and one reason naming where it failed, the kind and the message.
EntryPtr failed_read_entry(const QString& path, const QString& kind, const QString& message);

class ReadingWorker : public QObject {
public:
    // `read` empty: reader processes, each started with its first file.
    // `readers`: the pool's size (0: reader::default_pool_size()); `read`,
    // when given, is called on that many threads at once.
    ReadingWorker(ImportBridge* bridge, PendingQueue* queue, ReadFn read, int readers = 0);
    ~ReadingWorker() override;

    // The thread's loop; hands the end of the run over when it finds the
    // queue empty. Ends without that once stop() was called.
    void work();
    // From any thread: no further file is taken, readings in progress in
    // the reader processes are cut short; what was read before is still
    // handed over, in order, and the files cut short are not.
    void stop();
    bool stopped() const { return stop_.load(); }

private:
    // Reads the queued files through a pool of readers until the queue is
    // empty or the worker is stopped; the pool has ended when it returns.
    void read_through_pool();

    ImportBridge* bridge_;
    PendingQueue* queue_;
    ReadFn read_;
    int readers_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // guards pool_
    reader::ReaderPool* pool_ = nullptr;
};

// The reading thread: runs the worker's loop and ends with it (no event
// loop). It is joined once the loop has ended, so that everything the thread
// did is seen to come before what follows its end.
class ReadingThread {
public:
    explicit ReadingThread(ReadingWorker* worker) : worker_(worker) {}
    // Only once wait() returned true: a thread still running is let go, never destroyed.
    ~ReadingThread();
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

    void start();
    // Waits at most `ms` milliseconds (negative: without a limit) for the
    // worker's loop to end and joins the thread; false when it still runs.
    bool wait(int ms = -1);
    bool running() const;

private:
    ReadingWorker* worker_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool ended_ = false;
};

}  // namespace belvaro::ui
