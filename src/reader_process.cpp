#include "reader_process.h"

#include "extractor/initialize.h"
#include "extractor/vendor.h"
#include "log.h"
#include "platform.h"
#include "review/reasons.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>

#include <malloc.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace belvaro::reader {

namespace {

// What the reader writes to its error output when memory runs out; the
// PDF library writes the same words before it aborts.
constexpr char kOutOfMemory[] = "Out of memory";

// An answer line longer than this is no answer of the reader.
constexpr qint64 kMaxAnswerBytes = 64ll << 20;

// How much of the reader's error output is kept for the log.
constexpr qsizetype kErrorTailBytes = 4096;
// How often a pool waiting for a free lane looks whether another is worth opening.
constexpr std::chrono::milliseconds kOpenCheck{10};
// Readers a pool starts side by side: more only slow each other's start down.
constexpr std::ptrdiff_t kStartsAtOnce = 2;

std::string json_line(const ojson& j) {
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    return line;
}

// The content hash of a regular file, read in this process (only where no
// reader could be asked); the empty text for anything else.
QString regular_file_hash_or_empty(const QString& path) {
    if (processor::irregular_file_reason(path)) return {};
    try {
        return file_sha256(path);
    } catch (const std::exception&) {
        return {};
    }
}

// ---- The reader's side ------------------------------------------------------

// The protocol's output: the original standard output. Standard output itself
// is pointed at the error output, so chatter of a library cannot break a line.
int g_answer_fd = -1;

void answer(const ojson& j) {
    const std::string line = json_line(j);
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(g_answer_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(0);  // the program went away
        p += n;
        left -= std::size_t(n);
    }
}

void take_answer_channel() {
    std::fflush(stdout);
    g_answer_fd = ::dup(STDOUT_FILENO);
    if (g_answer_fd < 0) g_answer_fd = STDOUT_FILENO;
    else ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void limit_address_space(std::uint64_t bytes) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_AS, &rl) != 0) return;
    const rlim_t wanted = rlim_t(bytes);
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < wanted) return;  // already tighter
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < wanted) return;
    rl.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &rl);
}

// A failed allocation ends the reader at once with a clear mark: the PDF
// library does not survive an exception in the middle of a page anyway.
void out_of_memory() {
    static const char text[] = "belvaro-reader: Out of memory\n";
    const ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    std::abort();
}

// A reader whose program is gone (killed without a chance to close the pipe)
// ends on its own.
void watch_parent() {
    const pid_t parent = ::getppid();
    std::thread([parent] {
        while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A running OCR program belongs to the reader's group and goes with it.
        if (::getpgrp() == ::getpid()) ::kill(0, SIGKILL);
        std::_Exit(0);
    }).detach();
}

// Test seams: a file of the name in BELVARO_READER_TEST_ABORT makes the reader
// abort, one in BELVARO_READER_TEST_SLEEP makes it sleep, both once its first
// page is reported begun. Without the variables (always, outside the tests) nothing
// happens; either way only this process is affected, which the program
// survives by design.
void test_fault(const QString& file_name, int page) {
    if (page != 1) return;
    static const QString abort_name = qEnvironmentVariable("BELVARO_READER_TEST_ABORT");
    static const QString sleep_name = qEnvironmentVariable("BELVARO_READER_TEST_SLEEP");
    if (!abort_name.isEmpty() && file_name == abort_name) std::abort();
    if (!sleep_name.isEmpty() && file_name == sleep_name) std::this_thread::sleep_for(std::chrono::hours(1));
}

void publish(RecognitionSettings s) {
    publish_recognition_settings(std::move(s));
    extractor::refresh_module_constants();
}

DupeMap hashes_from_json(const ojson& j) {
    if (!j.is_object()) throw std::invalid_argument("known_hashes is no object");
    DupeMap out;
    for (const auto& [hash, label] : j.items()) {
        if (!label.is_string()) throw std::invalid_argument("a month label is no text");
        out.insert(QString::fromStdString(hash), label.get<QString>());
    }
    return out;
}

void read_one(const ojson& r, const DupeMap& hashes) {
    if (!r.is_object()) throw std::invalid_argument("read is no object");
    const QString path = r.at("path").get<QString>();
    const int year = r.at("year").get<int>();
    const int month = r.at("month").get<int>();
    const QString base = r.at("base_currency").get<QString>();
    const QString name = QFileInfo(path).fileName();
    extractor::ReadInfo info;
    const auto page_cb = [&name](int page, int count, const QString& text) {
        ojson j = ojson::object();
        j["page"] = page;
        j["pages"] = count;
        j["text"] = text;
        answer(j);
        test_fault(name, page);
    };
    EntryPtr entry = processor::undecodable_name_entry(path);
    if (entry) {
        // Not read: its name names no file here.
    } else if (const auto why = processor::irregular_file_reason(path)) {
        entry = processor::error_entry(path, {}, *why);
    } else {
        // Hashed here, under the reader's limits; the program keeps the hash
        // for the error entry should the reading end the reader.
        QString hash;
        try {
            hash = file_sha256(path);
        } catch (const std::exception&) {
            hash.clear();
        }
        answer(ojson{{"hash", hash}});
        entry = processor::process_hashed_pdf(path, hash, {year, month}, hashes, base, &info, page_cb);
    }
    ojson j = ojson::object();
    j["entry"] = entry->to_dict();
    j["pages"] = info.pages;
    j["used_ocr"] = info.used_ocr;
    answer(j);
}

}  // namespace

// ---- The program's side -----------------------------------------------------

QString ending_reason(Ending ending) { return reasons::reader_ended(ending); }

QString crash_reason(const ReceiptEntry& entry) {
    if (entry.vendor != QLatin1StringView("(Fehler)")) return {};
    for (const QString& r : entry.review_reasons)
        if (reasons::read(r).kind == reasons::Kind::ReaderEnded) return r;
    return {};
}

bool reading_crashed(const ReceiptEntry& entry) { return !crash_reason(entry).isEmpty(); }

namespace {

// The number of fields of an aggregate: the most initialisers its braces take.
struct AnyField {
    template <typename T>
    operator T() const;
};
template <typename T, typename... Fields>
constexpr std::size_t field_count() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; }) return field_count<T, Fields..., AnyField>();
    else return sizeof...(Fields);
}
static_assert(field_count<RecognitionSettings>() == SETTINGS_FIELDS.size(),
              "every field of RecognitionSettings needs its entry in SETTINGS_FIELDS");

[[noreturn]] void bad_setting(const char* key, const char* why) {
    throw std::invalid_argument(std::string(key) + ' ' + why);
}

const ojson& list_of(const ojson& v, const char* key) {
    if (!v.is_array()) bad_setting(key, "is no list");
    return v;
}

void read_setting(const ojson& v, const char* key, std::vector<VendorRule>& out) {
    for (const ojson& r : list_of(v, key)) {
        if (!r.is_object()) bad_setting(key, "holds a rule that is no object");
        out.push_back(r);
    }
}
void read_setting(const ojson& v, const char* key, QString& out) {
    if (!v.is_string()) bad_setting(key, "is no text");
    out = v.get<QString>();
}
void read_setting(const ojson& v, const char* key, QStringList& out) {
    for (const ojson& t : list_of(v, key)) {
        if (!t.is_string()) bad_setting(key, "holds a value that is no text");
        out << t.get<QString>();
    }
}
void read_setting(const ojson& v, const char* key, std::vector<double>& out) {
    for (const ojson& r : list_of(v, key)) {
        if (!r.is_number()) bad_setting(key, "holds a value that is no number");
        out.push_back(r.get<double>());
    }
}
void read_setting(const ojson& v, const char* key, int& out) {
    if (!v.is_number_integer()) bad_setting(key, "is no whole number");
    const auto n = v.get<long long>();
    if (n < INT_MIN || n > INT_MAX) bad_setting(key, "is out of range");
    out = int(n);
}

}  // namespace

ojson settings_to_json(const RecognitionSettings& s) {
    ojson j = ojson::object();
    for (const SettingsField& f : SETTINGS_FIELDS)
        std::visit([&](auto member) { j[f.key] = s.*member; }, f.member);
    return j;
}

RecognitionSettings settings_from_json(const ojson& j) {
    if (!j.is_object()) throw std::invalid_argument("settings are no object");
    RecognitionSettings s;
    for (const SettingsField& f : SETTINGS_FIELDS) {
        const auto it = j.find(f.key);
        if (it == j.end()) bad_setting(f.key, "is missing");
        std::visit(
            [&](auto member) {
                auto& field = s.*member;
                field = {};  // the parsed value, not added to the default
                read_setting(*it, f.key, field);
            },
            f.member);
    }
    return s;
}

std::chrono::milliseconds default_file_time_limit(std::chrono::milliseconds page_time_limit) {
    return std::max<std::chrono::milliseconds>(page_time_limit, MAX_FILE_TIME_LIMIT);
}

QString default_reader_program() {
    const QString exe = platform::self_exe_path();
    return QFileInfo(exe).absolutePath() + QLatin1Char('/') + QLatin1StringView(READER_PROGRAM_NAME);
}

int run_reader(int argc, char** argv) {
    // A group of its own, so ending the reader ends a running OCR program too.
    ::setpgid(0, 0);
    if (LIMITS_ADDRESS_SPACE) limit_address_space(ADDRESS_SPACE_LIMIT);
    std::set_new_handler(out_of_memory);
    // Page images and rendering buffers go back to the system when freed:
    // without a fixed threshold the allocator keeps them in the heap after
    // the first large image, and the reader would hold a page's worth of
    // memory while the OCR program runs beside it.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The heap itself is kept from one file to the next: handing its top
    // back after each file and growing it again for the next costs a page
    // fault a page, which readers side by side pay dearly. What stays free
    // goes back before the OCR program runs.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    take_answer_channel();
    watch_parent();

    // No window and no platform plug-in: pages render without either.
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    // The defaults until the program sends its settings; published before
    // the set-up, so no settings file is read here.
    publish_recognition_settings(Config{});
    extractor::refresh_module_constants();
    extractor::initialize();
    extractor::clear_stale_ocr_outputs();
    answer(ojson{{"ready", true}});

    DupeMap hashes;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::string error;
        const std::optional<ojson> request = parse_json(line, &error);
        try {
            if (!request || !request->is_object()) throw std::invalid_argument("unreadable request: " + error);
            if (request->contains("settings")) publish(settings_from_json(request->at("settings")));
            else if (request->contains("known_hashes")) hashes = hashes_from_json(request->at("known_hashes"));
            else if (request->contains("read")) read_one(request->at("read"), hashes);
            else throw std::invalid_argument("unknown request");
        } catch (const std::exception& e) {
            // Only a fault of the program sends such a request: it sees the
            // reader end and gives the file its error entry.
            std::fprintf(stderr, "belvaro-reader: %s\n", e.what());
            return 3;
        }
    }
    return 0;
}

// ---- ReaderClient -----------------------------------------------------------

struct ReaderClient::Impl {
    ReaderOptions options;
    std::atomic<bool> stop{false};
    std::atomic<int> starts{0};
    std::unique_ptr<QProcess> process;
    pid_t group = 0;  // the running reader's process group (its pid)
    std::shared_ptr<const RecognitionSettings> sent_settings;
    DupeMap sent_hashes;
    bool hashes_sent = false;
    QByteArray error_tail;
    QString file_hash;  // as the reader reported it for the file being read
    std::function<void(double)> started;  // after each try to start a reader

    bool running() const { return process && process->state() == QProcess::Running; }

    void collect_errors() {
        if (!process) return;
        error_tail += process->readAllStandardError();
        if (error_tail.size() > kErrorTailBytes) error_tail = error_tail.right(kErrorTailBytes);
    }

    enum class Wait { Answer, Gone, Late, Stopped, Garbage };

    // The reader's next answer line, waited for until `deadline`; a stop() is
    // noticed within a twentieth of a second.
    Wait next_answer(ojson& answer, const QDeadlineTimer& deadline) {
        QProcess& p = *process;
        for (;;) {
            const bool gone = p.state() == QProcess::NotRunning;
            if (p.canReadLine()) {
                const QByteArray line = p.readLine();
                std::optional<ojson> msg = parse_json(std::string_view(line.constData(), line.size()));
                if (!msg || !msg->is_object()) return Wait::Garbage;
                answer = std::move(*msg);
                return Wait::Answer;
            }
            if (stop) return Wait::Stopped;
            if (gone) return Wait::Gone;
            if (deadline.hasExpired()) return Wait::Late;
            if (p.bytesAvailable() > kMaxAnswerBytes) return Wait::Garbage;
            p.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
            collect_errors();
        }
    }

    // Starts a reader unless one runs and waits until it is ready; the
    // reason when none can be started (nullopt also after a stop()).
    std::optional<QString> ensure_running() {
        if (running()) return std::nullopt;
        end();
        error_tail.clear();
        process = std::make_unique<QProcess>();
        process->setProgram(options.program);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        // Its own process group from the first instruction on, so ending the
        // group never meets this program.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        const QDeadlineTimer deadline(START_TIME_LIMIT);
        process->start(QIODevice::ReadWrite);
        const auto failed = [this](const QString& what) {
            collect_errors();
            const QString why = QStringLiteral("Leseprogramm %1 %2")
                                    .arg(QDir::toNativeSeparators(options.program), what);
            log::get("belvaro")->error("{}: {}", why.toStdString(),
                                       QString::fromUtf8(error_tail).trimmed().toStdString());
            end();
            return why;
        };
        if (!process->waitForStarted(int(START_TIME_LIMIT.count())))
            return failed(QStringLiteral("startet nicht (%1)").arg(process->errorString()));
        group = pid_t(process->processId());
        ++starts;
        sent_settings.reset();
        sent_hashes.clear();
        hashes_sent = false;
        ojson answer;
        const Wait w = next_answer(answer, deadline);
        if (w == Wait::Stopped) return std::nullopt;
        if (w != Wait::Answer || !answer.contains("ready")) return failed(QStringLiteral("meldet sich nicht bereit"));
        return std::nullopt;
    }

    // ensure_running, telling `started` what a start took.
    std::optional<QString> start_timed() {
        const bool starting = !running();
        QElapsedTimer clock;
        clock.start();
        auto why = ensure_running();
        if (starting && started) started(double(clock.nsecsElapsed()) / 1e6);
        return why;
    }

    void end() {
        if (!process) return;
        // The reader leads a process group (its OCR program belongs to it):
        // the group is ended also when the reader itself died, so no OCR
        // program it started runs on unwatched.
        if (group > 0) ::kill(-group, SIGKILL);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5'000);
        }
        // What an OCR run of the ended reader left.
        if (group > 0) extractor::remove_ocr_outputs_of(group);
        group = 0;
        process.reset();
    }

    Ending ending_after_death() {
        collect_errors();
        if (error_tail.contains(kOutOfMemory) || error_tail.contains("std::bad_alloc")) return Ending::OutOfMemory;
        return Ending::Crash;
    }

    EntryPtr ended(const QString& path, Ending ending) {
        collect_errors();
        QString status;
        if (process && process->state() == QProcess::NotRunning)
            status = process->exitStatus() == QProcess::CrashExit ? QStringLiteral("abgestürzt")
                                                                   : QStringLiteral("Ende %1").arg(process->exitCode());
        log::get("belvaro")->warn("Leseprozess beendet ({}) bei {} [{}]: {}", reasons::ending_cause(ending).toStdString(),
                                  path.toStdString(), status.toStdString(),
                                  QString::fromUtf8(error_tail).trimmed().toStdString());
        end();
        return processor::error_entry(path, file_hash, reasons::ended_message(ending));
    }
};

ReaderClient::ReaderClient(ReaderOptions options) : d(std::make_unique<Impl>()) {
    d->options = std::move(options);
    if (d->options.program.isEmpty()) d->options.program = default_reader_program();
    if (d->options.page_time_limit <= std::chrono::milliseconds(0))
        d->options.page_time_limit = DEFAULT_PAGE_TIME_LIMIT;
    if (d->options.file_time_limit <= std::chrono::milliseconds(0))
        d->options.file_time_limit = default_file_time_limit(d->options.page_time_limit);
}

ReaderClient::~ReaderClient() {
    if (d->running()) {
        // An idle reader ends at the end of its input.
        d->process->closeWriteChannel();
        if (!d->process->waitForFinished(2'000)) d->end();
    }
}

bool ReaderClient::start() {
    if (d->stop) return false;
    const bool ready = !d->start_timed() && d->running();
    if (d->stop) d->end();
    return ready && !d->stop;
}

void ReaderClient::stop() { d->stop = true; }
bool ReaderClient::stopped() const { return d->stop; }
int ReaderClient::starts() const { return d->starts; }
void ReaderClient::on_start(std::function<void(double ms)> fn) { d->started = std::move(fn); }

EntryPtr ReaderClient::read(const QString& path, processor::TargetMonth target_month, const DupeMap& known_hashes,
                            const QString& base_currency, const extractor::ProgressFn& page_cb,
                            extractor::ReadInfo* info) {
    if (info) *info = {};
    if (d->stop) return nullptr;
    const auto why = d->start_timed();
    if (why) return processor::error_entry(path, regular_file_hash_or_empty(path), *why);
    if (d->stop) {
        d->end();
        return nullptr;
    }
    d->error_tail.clear();
    d->file_hash.clear();

    std::string request;
    const auto settings = recognition_settings();
    if (settings != d->sent_settings) {
        request += json_line(ojson{{"settings", settings_to_json(*settings)}});
        d->sent_settings = settings;
    }
    if (!d->hashes_sent || known_hashes != d->sent_hashes) {
        ojson hashes = ojson::object();
        for (auto it = known_hashes.cbegin(); it != known_hashes.cend(); ++it)
            hashes[it.key().toStdString()] = it.value();
        request += json_line(ojson{{"known_hashes", std::move(hashes)}});
        d->sent_hashes = known_hashes;
        d->hashes_sent = true;
    }
    ojson r = ojson::object();
    r["path"] = path;
    r["year"] = target_month.first;
    r["month"] = target_month.second;
    r["base_currency"] = base_currency;
    request += json_line(ojson{{"read", std::move(r)}});
    d->process->write(request.data(), qint64(request.size()));

    // The page limit starts again with every page, the file limit runs on.
    const QDeadlineTimer file_deadline(d->options.file_time_limit);
    QDeadlineTimer page_deadline(d->options.page_time_limit);
    for (;;) {
        ojson answer;
        const QDeadlineTimer deadline = std::min(page_deadline, file_deadline);
        switch (d->next_answer(answer, deadline)) {
        case Impl::Wait::Answer: break;
        case Impl::Wait::Stopped: d->end(); return nullptr;
        case Impl::Wait::Gone: return d->ended(path, d->ending_after_death());
        case Impl::Wait::Late:
            return d->ended(path, file_deadline.hasExpired() ? Ending::FileTimeLimit : Ending::TimeLimit);
        case Impl::Wait::Garbage: return d->ended(path, Ending::Crash);
        }
        try {
            if (answer.contains("hash")) {
                d->file_hash = answer.at("hash").get<QString>();
                continue;
            }
            if (answer.contains("page")) {
                page_deadline = QDeadlineTimer(d->options.page_time_limit);
                const int page = answer.at("page").get<int>();
                const int count = answer.at("pages").get<int>();
                const QString text = answer.at("text").get<QString>();
                if (page_cb) {
                    try {
                        page_cb(page, count, text);
                    } catch (...) {
                        d->end();  // its answers for this file must not meet the next one
                        throw;
                    }
                }
                continue;
            }
            auto entry = std::make_shared<ReceiptEntry>(ReceiptEntry::from_dict(answer.at("entry")));
            if (info) *info = extractor::ReadInfo{answer.at("pages").get<int>(), answer.at("used_ocr").get<bool>()};
            return entry;
        } catch (const nlohmann::json::exception&) {
            return d->ended(path, Ending::Crash);
        } catch (const LoadError&) {
            return d->ended(path, Ending::Crash);
        }
    }
}

// ---- ReaderPool -------------------------------------------------------------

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
