#pragma once
// The body of the receipts page's reading thread: takes the waiting files
// from the page's queue one at a time, reads each for the month it is bound
// to (through the reader process unless a reader is given), and hands every
// result to the interface thread through the bridge. It touches no widget
// and nothing of a month except its folder, year and month.
#include "processor.h"
#include "project.h"
#include "ui/belege_model.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QString>

#include <atomic>
#include <functional>
#include <map>

namespace belvaro::reader {
class ReaderClient;
}

namespace belvaro::ui {

class ImportBridge;
class PendingQueue;

// Reads one file: the shape of process_pdf. Runs on the reading thread.
// nullptr means the reading was cut short (shut-down): the file gives no entry.
using ReadFn = std::function<EntryPtr(const QString& path, processor::TargetMonth month, const DupeMap& known,
                                      const QString& base_currency)>;

// The entry of a file whose reading threw: vendor "(Fehler)", status review
// and one reason naming where it failed, the kind and the message.
EntryPtr failed_read_entry(const QString& path, const QString& kind, const QString& message);

class ReadingWorker : public QObject {
public:
    // `read` empty: one reader process for the thread, started with its first file.
    ReadingWorker(ImportBridge* bridge, PendingQueue* queue, ReadFn read);
    ~ReadingWorker() override;

    // The thread's loop; emits all_done when it finds the queue empty. Ends
    // without all_done once stop() was called.
    void work();
    // From any thread: no further file is taken, a reading in progress in
    // the reader process is cut short.
    void stop();
    bool stopped() const { return stop_.load(); }
    // The item taken last and not yet handed over (nullptr when none).
    PendingPtr current() const;

private:
    EntryPtr read_one(const Pending& item, const DupeMap& known);

    ImportBridge* bridge_;
    PendingQueue* queue_;
    ReadFn read_;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;  // guards client_ and current_
    reader::ReaderClient* client_ = nullptr;
    PendingPtr current_;
};

// The reading thread: runs the worker's loop and ends with it (no event loop).
class ReadingThread : public QThread {
public:
    explicit ReadingThread(ReadingWorker* worker) : worker_(worker) {}

protected:
    void run() override { worker_->work(); }

private:
    ReadingWorker* worker_;
};

}  // namespace belvaro::ui
