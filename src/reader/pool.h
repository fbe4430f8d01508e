#pragma once
// Several receipt files read at once, each lane a thread of its own with a
// reader process (reader/client.h), lanes opened as the waiting work is worth
// a reader's start, and the results handed out in the order of submission.
#include "extractor/receipt.h"
#include "processor/status.h"
#include "project.h"
#include "reader/client.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace belvaro::reader {

// How many readers a pool holds unless told otherwise: one per core of the
// machine, at least 1 and at most 8.
inline constexpr int MAX_POOL_SIZE = 8;
int default_pool_size();

// One file for a pool to read, as ReaderClient::read takes it.
struct ReadJob {
    QString path;
    processor::TargetMonth target_month;
    DupeMap known_hashes;
    QString base_currency = QStringLiteral("CHF");
};

// Reads one job in place of a reader process (tests); called on a lane
// thread, several at once. nullptr: cut short.
using PoolReadFn = std::function<EntryPtr(const ReadJob& job)>;

// Several files read at once: `size` lanes, each a thread of its own with a
// ReaderClient (or `read`), so every reader keeps its limits and is restarted
// alone when it dies. One coordinating thread submits jobs and takes the
// results; every call except stop() belongs to that thread.
//
// Starting a reader costs far more than reading a text page, and readers
// started side by side slow each other down. So lanes with reader processes
// open as they are worth it: the first at once, another only when every open
// lane is busy, fewer than two readers are starting, and (when the pool was
// told how many jobs are waiting) the work waiting per lane, the new one
// counted, takes longer than two starts. The first lane starts its reader as
// the pool is made. A short run of text files thus stays on a few readers, a
// run of photographed pages soon has them all. Lanes reading through `read`
// are all open from the start.
class ReaderPool {
public:
    struct Result {
        std::uint64_t ticket = 0;
        EntryPtr entry;  // nullptr: cut short by stop()
        extractor::ReadInfo info;
        double ms = 0.0;  // the time the lane took
    };

    explicit ReaderPool(int size = default_pool_size(), ReaderOptions options = {}, PoolReadFn read = {});
    ~ReaderPool();  // stops what still runs and ends the lanes
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    int size() const;
    // Lanes open so far (at most size()).
    int open_lanes() const;
    // How many jobs wait to be submitted, counting the next one; submit()
    // counts it down. Unknown (negative, as at first): every lane is worth
    // its start.
    void set_waiting(int jobs);
    // Whether submit() would start the job at once (opening a lane when the
    // waiting work is worth it).
    bool has_free_lane();
    // Starts `job` on a free lane (waits for one when all are busy); returns
    // its ticket, which count up from 1 in the order of submission. What the
    // read throws becomes the job's error entry.
    std::uint64_t submit(ReadJob job);
    // Submitted jobs whose result has not been taken yet.
    int outstanding() const;
    // Waits at most `at_most` until a job finishes, a lane opens (or
    // stop()), unless a job finished since the last wait; false when none of
    // these happened, at once when nothing is outstanding.
    bool wait_for_result(std::chrono::milliseconds at_most);
    // The result of the oldest outstanding job, when it has finished; results
    // thus come out in the order of submission however the readers finish.
    std::optional<Result> take_in_order();
    // After stop(): the finished results of the outstanding jobs, oldest
    // first, once every lane has given its job up (those give no result).
    std::vector<Result> take_finished_after_stop();

    // From any thread: every reading in progress is cut short, no job starts.
    void stop();
    bool stopped() const;
    // Reader processes started so far, over all lanes.
    int starts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace belvaro::reader
