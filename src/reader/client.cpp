#include "reader/client.h"

#include "config.h"
#include "log.h"
#include "platform.h"
#include "processor/reading.h"
#include "reader/protocol.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>

namespace belvaro::reader {

namespace {

// What the reader writes to its error output when memory runs out; the
// PDF library writes the same words before it aborts.
constexpr char kOutOfMemory[] = "Out of memory";

// An answer line longer than this is no answer of the reader.
constexpr qint64 kMaxAnswerBytes = 64ll << 20;

// How much of the reader's error output is kept for the log.
constexpr qsizetype kErrorTailBytes = 4096;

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

}  // namespace

QString ending_reason(Ending ending, int page) { return reasons::reader_ended(ending, page); }

QString crash_reason(const ReceiptEntry& entry) {
    if (!is_failed_reading(entry)) return {};
    for (const QString& r : entry.review_reasons)
        if (reasons::read(r).kind == reasons::Kind::ReaderEnded) return r;
    return {};
}

bool reading_crashed(const ReceiptEntry& entry) { return !crash_reason(entry).isEmpty(); }

std::chrono::milliseconds default_file_time_limit(std::chrono::milliseconds page_time_limit) {
    return std::max<std::chrono::milliseconds>(page_time_limit, MAX_FILE_TIME_LIMIT);
}

QString default_reader_program() {
    const QString exe = platform::self_exe_path();
    return QFileInfo(exe).absolutePath() + QLatin1Char('/') + QLatin1StringView(READER_PROGRAM_NAME);
}

std::unique_ptr<QProcess> reader_process(const QString& program) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    return process;
}

void end_reader_process(QProcess& process, qint64 group) {
    // The reader leads a process group (its OCR program belongs to it): the
    // group is ended also when the reader itself died.
    if (group > 0) ::kill(-pid_t(group), SIGKILL);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5'000);
    }
    if (group > 0) extractor::remove_ocr_outputs_of(group);
}

QString reader_program_failure(const QString& program, const QString& what) {
    return QStringLiteral("Leseprogramm %1 %2").arg(QDir::toNativeSeparators(program), what);
}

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
    int page = 0;       // the page of that file the reader reported begun last (from 1)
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
        process = reader_process(options.program);
        const QDeadlineTimer deadline(START_TIME_LIMIT);
        process->start(QIODevice::ReadWrite);
        const auto failed = [this](const QString& what) {
            collect_errors();
            const QString why = reader_program_failure(options.program, what);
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
        if (w != Wait::Answer || !is_ready_answer(answer)) return failed(QStringLiteral("meldet sich nicht bereit"));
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
        end_reader_process(*process, group);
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
        log::get("belvaro")->warn("Leseprozess beendet ({}) bei {} auf Seite {} [{}]: {}",
                                  reasons::ending_cause(ending).toStdString(), path.toStdString(), page,
                                  status.toStdString(),
                                  QString::fromUtf8(error_tail).trimmed().toStdString());
        end();
        return processor::failed_reading_entry(path, file_hash, ending_reason(ending, page));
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
    d->page = 0;

    std::string request;
    const auto settings = recognition_settings();
    if (settings != d->sent_settings) {
        request += json_line(settings_request(*settings));
        d->sent_settings = settings;
    }
    if (!d->hashes_sent || known_hashes != d->sent_hashes) {
        request += json_line(hashes_request(known_hashes));
        d->sent_hashes = known_hashes;
        d->hashes_sent = true;
    }
    request += json_line(read_request({path, target_month, base_currency}));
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
            Answer a = read_answer(answer);
            if (a.kind == Answer::Kind::Hash) {
                d->file_hash = std::move(a.file_hash);
                continue;
            }
            if (a.kind == Answer::Kind::Page) {
                page_deadline = QDeadlineTimer(d->options.page_time_limit);
                d->page = a.page;
                if (page_cb) {
                    try {
                        page_cb(a.page, a.pages, a.text);
                    } catch (...) {
                        d->end();  // its answers for this file must not meet the next one
                        throw;
                    }
                }
                continue;
            }
            if (info) *info = a.info;
            return a.entry;
        } catch (const nlohmann::json::exception&) {
            return d->ended(path, Ending::Crash);
        } catch (const LoadError&) {
            return d->ended(path, Ending::Crash);
        }
    }
}

}  // namespace belvaro::reader
