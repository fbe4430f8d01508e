#pragma once
// The receipts page's reading run: the files waiting for the reading thread
// and those still in flight, the thread that reads them and its end and
// shut-down, and the counts of the run (read, left, filed into other
// months). It owns no widget; the page shows its progress and handles the
// results it hands over.
#include "project.h"
#include "review/filing.h"
#include "ui/belege_model.h"
#include "ui/reading_worker.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace belvaro {
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::ui {

// The files waiting for the reading thread: first in, first out, safe to use
// from both threads; take never waits.
class PendingQueue {
public:
    void put(PendingPtr item);
    // The oldest item, or nullptr when the queue is empty.
    PendingPtr take();
    bool empty() const;
    size_t size() const;
    // A copy of the waiting items, oldest first.
    std::vector<PendingPtr> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::deque<PendingPtr> items_;
};

// Carries the reading thread's notices to the interface thread in the order
// they were given: the thread hands each over into the bridge (under its
// mutex) and signals that there is one; the interface thread takes them.
class ImportBridge : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Reading,   // `item` went to a reader
        Finished,  // `item` was read: `entry`, nullptr when cut short
        AllDone,   // the queue ran empty, the thread ends
    };
    struct Notice {
        Kind kind = Kind::AllDone;
        PendingPtr item;
        EntryPtr entry;
    };
    // On the reading thread.
    void hand_over(Notice notice);
    // On the interface thread: the oldest notice not taken yet.
    std::optional<Notice> take();

Q_SIGNALS:
    // A notice was handed over; it waits in the bridge.
    void handed_over();

private:
    // Emits handed_over and does nothing else, so that the thread sanitizer
    // run can name Qt's own delivery of the signal (scripts/test-threads.sh).
    [[gnu::noinline]] void announce();
    std::mutex mutex_;
    std::deque<Notice> notices_;
};

// The PDFs among files and folders chosen or dropped, sorted out against
// the month's receipts and the files being read.
struct ImportChoice {
    // Every ".pdf" named, or found at any depth below a folder named (each
    // folder's by path, component by component, letter case ignored).
    QStringList candidates;
    // Those neither in the month nor being read, each once, in that order.
    QStringList fresh;
    // The folders (or entries) that could not be listed.
    QStringList unreadable;
    bool any_in_month = false;
    bool any_being_read = false;
};

// One reading run after another, on the interface thread: files are queued,
// a thread reads them, and each run ends when the queue is found empty.
class ReadingRun {
public:
    ReadingRun();
    // A reading thread still running (the shut-down could not end it) is let
    // go, never destroyed; so is then the bridge it reports to, cut off from
    // whoever listened.
    ~ReadingRun();
    ReadingRun(const ReadingRun&) = delete;
    ReadingRun& operator=(const ReadingRun&) = delete;

    // --- State ---
    PendingQueue _queue;
    bool _running = false;
    int _total = 0;
    int _done = 0;
    double _started = 0.0;  // monotonic seconds at the start of the run
    int _seq = 0;
    std::map<std::pair<int, int>, std::pair<int, int>> _routed;  // month -> (filed, found there)
    // The months shown that receipts of the run joined (a month may be shown
    // again as another object of the same folder).
    std::vector<ProjectPtr> _joined;
    // Every item queued and not yet handled, of any month, in import order.
    std::vector<PendingPtr> _inflight;
    // Where the reading thread's notices arrive.
    ImportBridge* bridge() const { return bridge_; }

    // Where tests start a run's worker; without it the files stay queued.
    std::function<void()> start_worker_hook;
    // Seams of the run. `reader` reads one file on a reader thread of the
    // run, several at once (empty: through reader processes); `clock` gives
    // monotonic seconds (empty: the steady clock).
    ReadFn reader;
    // How many files are read at once (0: one per core, see reader::default_pool_size).
    int readers = 0;
    std::function<double()> clock;
    // How long the shut-down waits for the reading thread.
    int shut_down_wait_ms = 5000;

    // The PDFs among `paths` (links to folders not followed) against the
    // month's receipts `in_month`, the pending rows it shows and every item
    // in flight.
    ImportChoice sort_out(const QStringList& paths, const std::vector<EntryPtr>& in_month,
                          const std::vector<PendingPtr>& shown_pending) const;
    // The files as items of `month` of `owner`, numbered in import order
    // (not queued yet).
    std::vector<PendingPtr> items_for(const QStringList& paths, const ProjectPtr& month,
                                      const std::shared_ptr<PeriodOwner>& owner);
    // Queues the items; true when this begins a run (its counts start anew),
    // which start() then sets going.
    bool enqueue(const std::vector<PendingPtr>& items);
    // Starts the worker of the run (through start_worker_hook when set).
    void start();
    // The item was handled: it is no longer in flight.
    void forget(const PendingPtr& item);
    // Counts a result of a file added to `added_to` under the month it went
    // to, when that is another month (one shown now included); a result
    // filed into the month it was added to, or nowhere, is not counted.
    void count(const review::ReadFiling& filed, const Project& added_to);
    // A result joined the shown month `month`.
    void joined(const ProjectPtr& month);
    // True when a result of this run joined `month` (that object or one of
    // the same folder).
    bool any_joined(const Project& month) const;
    // The thread handed over the end of its part of the run. Files queued
    // meanwhile start the next part (false); else the thread is let go and
    // the run is over (true).
    bool all_done();
    // "Belege aus anderen Monaten verteilt: …", "" when none went elsewhere.
    QString routed_summary() const;
    double now_seconds() const;

    // --- The shut-down of the window, in this order ---
    // No file is taken any more: the waiting ones are returned.
    std::vector<PendingPtr> drop_waiting();
    // Stops the thread and cuts running readings short; false when it did
    // not end within shut_down_wait_ms.
    bool stop();
    // The items still in flight (after the results handed over were taken),
    // named in the log as not read.
    std::vector<PendingPtr> drop_unread();
    // The thread is destroyed when it `ended`, else let go; the OCR stop is
    // lifted once no thread of the run can be in an OCR run any more.
    void let_go(bool ended);

private:
    // Waits for the thread that has handed over the end of its run and lets it go.
    void end_thread();

    ImportBridge* bridge_;
    ReadingThread* thread_ = nullptr;
    ReadingWorker* worker_ = nullptr;
    std::vector<ReadingThread*> stray_threads_;  // stopped but not ended: let go
    bool shut_down_ = false;
};

}  // namespace belvaro::ui
