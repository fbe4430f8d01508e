#include "reader/pool.h"

#include "processor/reading.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace belvaro::reader {

namespace {

// How often a pool waiting for a free lane looks whether another is worth opening.
constexpr std::chrono::milliseconds kOpenCheck{10};
// Readers a pool starts side by side: more only slow each other's start down.
constexpr std::ptrdiff_t kStartsAtOnce = 2;

}  // namespace

int default_pool_size() { return std::clamp(QThread::idealThreadCount(), 1, MAX_POOL_SIZE); }

struct ReaderPool::Impl {
    using Clock = std::chrono::steady_clock;

    struct Lane {
        std::thread thread;  // joined when the pool ends, so its last act is seen to end
        std::optional<std::pair<std::uint64_t, ReadJob>> job;  // handed over, not yet taken up
        bool busy = false;                                       // a job handed over or in progress
        bool ready = false;      // its reader has been started once (or could not be)
        bool starting = false;   // starting its reader before its first job
        Clock::time_point work;  // when the reading of its job began, its reader running
        ReaderClient* client = nullptr;  // while the lane's thread runs
    };

    ReaderOptions options;
    PoolReadFn read;
    mutable std::mutex mutex;
    std::condition_variable lane_cv;    // a lane has a job, or the pool ends
    std::condition_variable result_cv;  // a job has finished, or a reader is ready
    std::vector<Lane> lanes;
    std::size_t opened = 1;  // lanes that take jobs: the first ones
    std::map<std::uint64_t, Result> finished;
    std::uint64_t next_ticket = 1;  // of the next submission
    std::uint64_t next_out = 1;     // the oldest ticket not taken yet
    std::uint64_t results_seen = 0, results_waited = 0;
    int waiting = -1;  // jobs still to be submitted; negative: unknown
    // What starting a reader and reading a file took so far (milliseconds).
    double start_ms = 0.0, work_ms = 0.0;
    int start_count = 0, work_count = 0;
    std::atomic<bool> stop{false};
    bool quit = false;
    std::atomic<int> starts{0};

    EntryPtr run(ReaderClient& client, const ReadJob& job, extractor::ReadInfo& info) {
        if (read) return read(job);
        return client.read(job.path, job.target_month, job.known_hashes, job.base_currency, {}, &info);
    }

    void lane_loop(std::size_t index) {
        ReaderClient client(options);
        {
            const std::lock_guard lock(mutex);
            lanes[index].client = &client;
            if (stop || quit) client.stop();
        }
        client.on_start([this, index](double ms) {
            {
                const std::lock_guard lock(mutex);
                start_ms += ms;
                ++start_count;
                lanes[index].ready = true;
                lanes[index].work = Clock::now();
            }
            result_cv.notify_all();
        });
        int counted = 0;
        const auto count_starts = [&] {
            starts += client.starts() - counted;
            counted = client.starts();
        };
        // The first reader starts at once: it is needed, and its start (the
        // longest part of a short run) overlaps what the caller does before
        // its first job.
        if (index == 0 && !read) {
            client.start();
            count_starts();
            const std::lock_guard lock(mutex);
            lanes[index].starting = false;
        }
        for (;;) {
            std::pair<std::uint64_t, ReadJob> job;
            {
                std::unique_lock lock(mutex);
                lane_cv.wait(lock, [&] { return quit || lanes[index].job.has_value(); });
                if (!lanes[index].job) break;
                job = std::move(*lanes[index].job);
                lanes[index].job.reset();
                lanes[index].work = Clock::now();
            }
            Result result;
            result.ticket = job.first;
            QElapsedTimer clock;
            clock.start();
            try {
                if (!stop) result.entry = run(client, job.second, result.info);
            } catch (const std::exception& e) {
                result.entry = processor::error_entry(job.second.path, {}, QString::fromUtf8(e.what()));
            } catch (...) {
                result.entry = processor::error_entry(job.second.path, {}, QStringLiteral("?"));
            }
            result.ms = double(clock.nsecsElapsed()) / 1e6;
            count_starts();
            {
                const std::lock_guard lock(mutex);
                work_ms += std::chrono::duration<double, std::milli>(Clock::now() - lanes[index].work).count();
                ++work_count;
                finished.emplace(result.ticket, std::move(result));
                lanes[index].busy = false;
                ++results_seen;
            }
            result_cv.notify_all();
        }
        const std::lock_guard lock(mutex);
        lanes[index].client = nullptr;
    }

    bool free_lane_locked() const {
        return std::any_of(lanes.begin(), lanes.begin() + std::ptrdiff_t(opened), [](const Lane& l) { return !l.busy; });
    }

    // Whether another lane could open now, or later as the jobs in progress
    // run on: every open lane busy, jobs waiting, and fewer readers starting
    // than may start at once.
    bool may_open_locked() const {
        if (stop || opened == lanes.size() || waiting == 0 || free_lane_locked()) return false;
        const auto starting = std::count_if(lanes.begin(), lanes.begin() + std::ptrdiff_t(opened),
                                            [](const Lane& l) { return !l.ready; });
        return starting < kStartsAtOnce;
    }

    // Opens the next lane when the waiting work is worth its reader's start:
    // once a reader has been started (and its start timed), the waiting
    // files, spread over the open lanes and the new one, must take longer
    // than two starts (a start slows the readers beside it down, and they
    // read on meanwhile). A file is taken to last as long as the files read
    // so far on average; one in progress for longer than a start (a
    // photographed page, say) counts for as long as it has taken so far.
    bool open_next_locked() {
        if (!may_open_locked()) return false;
        if (waiting > 0) {
            if (start_count == 0) return false;
            const double start = start_ms / start_count;
            double per_file = work_count > 0 ? work_ms / work_count : 0.0;
            const Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < opened; ++i) {
                if (!lanes[i].busy || !lanes[i].ready || lanes[i].job) continue;
                const double so_far = std::chrono::duration<double, std::milli>(now - lanes[i].work).count();
                if (so_far >= start) per_file = std::max(per_file, so_far);
            }
            if (double(waiting) * per_file / double(opened + 1) < 2.0 * start) return false;
        }
        ++opened;
        return true;
    }

    // Waits under `lock` until `done` holds (true) or `until` has passed
    // (false). Woken by a finished job or a ready reader; while a lane may
    // open as the jobs in progress run on, it looks again every few
    // milliseconds.
    template <class Done>
    bool wait_locked(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until, Done done) {
        for (;;) {
            if (done()) return true;
            const Clock::time_point now = Clock::now();
            if (until && now >= *until) return false;
            if (may_open_locked()) result_cv.wait_until(lock, until ? std::min(*until, now + kOpenCheck) : now + kOpenCheck);
            else if (until) result_cv.wait_until(lock, *until);
            else result_cv.wait(lock);
        }
    }
};

ReaderPool::ReaderPool(int size, ReaderOptions options, PoolReadFn read) : d(std::make_unique<Impl>()) {
    d->options = std::move(options);
    d->read = std::move(read);
    d->lanes.resize(std::size_t(std::clamp(size, 1, MAX_POOL_SIZE)));
    if (d->read) d->opened = d->lanes.size();
    else d->lanes[0].starting = true;
    for (std::size_t i = 0; i < d->lanes.size(); ++i) d->lanes[i].thread = std::thread([this, i] { d->lane_loop(i); });
}

ReaderPool::~ReaderPool() {
    {
        const std::lock_guard lock(d->mutex);
        const bool busy = std::any_of(d->lanes.begin(), d->lanes.end(), [](const Impl::Lane& l) { return l.busy; });
        if (busy) d->stop = true;
        // What runs is cut short; a reader still starting for no job is not waited for.
        for (Impl::Lane& lane : d->lanes)
            if (lane.client && (busy || lane.starting)) lane.client->stop();
        d->quit = true;
    }
    d->lane_cv.notify_all();
    for (Impl::Lane& lane : d->lanes) lane.thread.join();
}

int ReaderPool::size() const { return int(d->lanes.size()); }

int ReaderPool::open_lanes() const {
    const std::lock_guard lock(d->mutex);
    return int(d->opened);
}

void ReaderPool::set_waiting(int jobs) {
    const std::lock_guard lock(d->mutex);
    d->waiting = std::max(jobs, -1);
}

bool ReaderPool::has_free_lane() {
    const std::lock_guard lock(d->mutex);
    return d->free_lane_locked() || d->open_next_locked();
}

std::uint64_t ReaderPool::submit(ReadJob job) {
    std::unique_lock lock(d->mutex);
    d->wait_locked(lock, std::nullopt, [&] { return d->free_lane_locked() || d->open_next_locked(); });
    const std::uint64_t ticket = d->next_ticket++;
    if (d->waiting > 0) --d->waiting;
    for (std::size_t i = 0; i < d->opened; ++i) {
        Impl::Lane& lane = d->lanes[i];
        if (lane.busy) continue;
        lane.busy = true;
        lane.job.emplace(ticket, std::move(job));
        break;
    }
    lock.unlock();
    d->lane_cv.notify_all();
    return ticket;
}

int ReaderPool::outstanding() const {
    const std::lock_guard lock(d->mutex);
    return int(d->next_ticket - d->next_out);
}

bool ReaderPool::wait_for_result(std::chrono::milliseconds at_most) {
    std::unique_lock lock(d->mutex);
    if (d->next_ticket == d->next_out) return false;
    const bool happened = d->wait_locked(lock, Impl::Clock::now() + at_most, [&] {
        return d->results_seen != d->results_waited || d->stop.load() || d->open_next_locked();
    });
    d->results_waited = d->results_seen;
    return happened;
}

std::optional<ReaderPool::Result> ReaderPool::take_in_order() {
    const std::lock_guard lock(d->mutex);
    const auto it = d->finished.find(d->next_out);
    if (it == d->finished.end()) return std::nullopt;
    Result out = std::move(it->second);
    d->finished.erase(it);
    ++d->next_out;
    return out;
}

std::vector<ReaderPool::Result> ReaderPool::take_finished_after_stop() {
    std::unique_lock lock(d->mutex);
    d->result_cv.wait(lock, [&] {
        return std::none_of(d->lanes.begin(), d->lanes.end(), [](const Impl::Lane& l) { return l.busy; });
    });
    std::vector<Result> out;
    for (auto& [ticket, result] : d->finished)
        if (result.entry) out.push_back(std::move(result));
    d->finished.clear();
    d->next_out = d->next_ticket;
    return out;
}

void ReaderPool::stop() {
    {
        const std::lock_guard lock(d->mutex);
        d->stop = true;
        for (Impl::Lane& lane : d->lanes)
            if (lane.client) lane.client->stop();
    }
    d->result_cv.notify_all();
}

bool ReaderPool::stopped() const { return d->stop; }

int ReaderPool::starts() const { return d->starts; }

}  // namespace belvaro::reader
