#include "reader/render_client.h"

#include "extractor/pdf_text.h"
#include "i18n.h"
#include "log.h"
#include "reader/child.h"
#include "reader/client.h"
#include "reader/protocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace belvaro::reader {

namespace {

// An answer line longer than this is no answer of the reader.
constexpr qsizetype kMaxLineBytes = 16ll << 20;

// A request given up by cancel() that has run shorter than this is let
// finish (a page of a real receipt takes tens of milliseconds, less than a
// new reader's start); one that has run longer ends its reader.
constexpr qint64 kLetFinishMs = 250;

QString too_costly(int page_idx) {
    return belvaro::tr("Seite {n} ist zu aufwendig für die Vorschau", {{"n", page_idx + 1}});
}

}  // namespace

struct RenderClient::Impl {
    struct Job {
        std::string request;
        int page_idx = 0;
        std::function<void(PageSizes)> sizes_done;  // a page_sizes request, else a render
        std::function<void(PageImage)> image_done;
        bool dropped = false;  // answered to nobody (cancel())
    };

    QString program;
    std::unique_ptr<QProcess> process;
    qint64 group = 0;
    bool ready = false;
    int starts = 0;
    std::deque<Job> waiting;
    // Written to the reader, their answers awaited in this order; the first
    // is the one the reader works on, since `first_since`.
    std::deque<Job> sent;
    QElapsedTimer first_since;
    QTimer limit;          // the answer limit of the first sent, or the start limit
    QImage image;          // an image whose rows are coming
    qint64 image_left = 0;  // bytes of them still to come
    int row = 0;            // the row coming
    qint64 row_filled = -1; // its bytes there, -1: its tag is to come
    bool in_image = false;
    QByteArray error_tail;

    Impl() {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [this] { give_up(); });
    }

    void start() {
        process = reader_process(program);
        process->setArguments({QString::fromLatin1(PREVIEW_ARGUMENT)});
        ready = false;
        in_image = false;
        error_tail.clear();
        QProcess* p = process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, [this] { on_output(); });
        QObject::connect(p, &QProcess::readyReadStandardError, p, [this] {
            error_tail = (error_tail + process->readAllStandardError()).right(4096);
        });
        QObject::connect(p, &QProcess::finished, p, [this] { give_up(); });
        QObject::connect(p, &QProcess::errorOccurred, p, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) give_up();
        });
        ++starts;
        limit.start(START_TIME_LIMIT);
        process->start(QIODevice::ReadWrite);
        if (process) group = process->processId();  // else it failed at once (give_up)
    }

    // Ends the reader; `now`: from outside its signals, so it can go at once.
    void end(bool now) {
        limit.stop();
        if (!process) return;
        QProcess* p = process.release();
        QObject::disconnect(p, nullptr, nullptr, nullptr);
        end_reader_process(*p, group);
        group = 0;
        ready = false;
        if (now) delete p;
        else p->deleteLater();
    }

    // Writes waiting requests once the reader is ready, up to
    // PREVIEW_REQUESTS_AHEAD ahead of the answers.
    void next() {
        if (waiting.empty()) return;
        if (!process) start();
        if (!ready) return;
        while (!waiting.empty() && sent.size() < std::size_t(PREVIEW_REQUESTS_AHEAD)) {
            sent.push_back(std::move(waiting.front()));
            waiting.pop_front();
            process->write(sent.back().request.data(), qint64(sent.back().request.size()));
            if (sent.size() == 1) first_begun();
        }
    }

    void first_begun() {
        first_since.start();
        limit.start(PREVIEW_ANSWER_LIMIT);
    }

    // Gives the first sent request its answer, then goes on with the next.
    void finish(PageSizes sizes, PageImage image) {
        limit.stop();
        Job job = std::move(sent.front());
        sent.pop_front();
        if (!sent.empty()) first_begun();
        if (!job.dropped) {
            if (job.sizes_done) job.sizes_done(std::move(sizes));
            else job.image_done(std::move(image));
        }
        next();
    }

    // The reader crashed, ran out of memory, over its time, said something
    // that is no answer or did not start: the request it had fails (the first
    // waiting one when it had none), and the next starts another reader.
    void give_up() {
        QString why;
        if (process && process->error() == QProcess::FailedToStart)
            why = reader_program_failure(program, QStringLiteral("startet nicht (%1)").arg(process->errorString()));
        else if (!ready && process && process->state() == QProcess::Running && !limit.isActive())
            why = reader_program_failure(program, QStringLiteral("meldet sich nicht bereit"));
        if (process) {
            error_tail += process->readAllStandardError();
            log::get("belvaro")->warn("Vorschau: Leseprozess beendet: {}",
                                      QString::fromUtf8(error_tail).trimmed().right(500).toStdString());
        }
        end(false);
        // The first sent fails (the first waiting when none was sent); the
        // others go to the next reader.
        while (sent.size() > 1) {
            waiting.push_front(std::move(sent.back()));
            sent.pop_back();
        }
        if (sent.empty() && !waiting.empty()) {
            sent.push_back(std::move(waiting.front()));
            waiting.pop_front();
        }
        if (sent.empty()) return;
        const QString text = why.isEmpty() ? too_costly(sent.front().page_idx) : why;
        finish(PageSizes{{}, text}, PageImage{{}, text});
    }

    void on_output() {
        while (process) {
            if (in_image) {
                if (!take_rows()) return;
                if (image_left < 0) return give_up();
                if (row < image.height()) continue;
                in_image = false;
                if (image_left != 0) return give_up();
                finish({}, PageImage{std::exchange(image, QImage()), {}});
                continue;
            }
            if (!process->canReadLine()) {
                if (process->bytesAvailable() > kMaxLineBytes) return give_up();
                return;
            }
            const QByteArray text = process->readLine();
            const std::optional<ojson> msg = parse_json(std::string_view(text.constData(), text.size()));
            if (!msg || !msg->is_object()) return give_up();
            if (!ready) {
                if (!is_ready_answer(*msg)) return give_up();
                ready = true;
                limit.stop();
                next();
                continue;
            }
            if (sent.empty()) return give_up();  // an answer nobody asked for
            if (!take_answer(*msg)) return give_up();
        }
    }

    // One answer line for the first sent; false for one that does not fit it.
    bool take_answer(const ojson& msg) {
        RenderAnswer a;
        try {
            a = read_render_answer(msg);
        } catch (const nlohmann::json::exception&) {
            return false;
        }
        const bool sizes = bool(sent.front().sizes_done);
        switch (a.kind) {
        case RenderAnswer::Kind::Sizes:
            if (!sizes) return false;
            finish(PageSizes{std::move(a.sizes), {}}, {});
            return true;
        case RenderAnswer::Kind::NotRendered: {
            const QString text = a.too_costly ? too_costly(sent.front().page_idx) : a.text;
            finish(PageSizes{{}, text}, PageImage{{}, text});
            return true;
        }
        case RenderAnswer::Kind::Image:
            if (sizes || a.width <= 0 || a.height <= 0 ||
                double(a.width) * double(a.height) > extractor::MAX_RENDER_PIXELS)
                return false;
            image = QImage(a.width, a.height, QImage::Format_RGB888);
            if (image.isNull() || a.bytes < a.height || a.bytes > qint64(a.height) * (1 + qint64(a.width) * 3))
                return false;
            image_left = a.bytes;
            row = 0;
            row_filled = -1;
            in_image = true;
            return true;
        }
        return false;
    }

    // Takes what has come of the rows of `image` (protocol.h); false when
    // more must come first. image_left < 0: the rows are not what was said.
    bool take_rows() {
        const qint64 row_bytes = qint64(image.width()) * 3;
        while (row < image.height()) {
            if (row_filled < 0) {
                char tag = 0;
                if (!process->getChar(&tag)) return false;
                --image_left;
                if (tag == WHITE_ROW) {
                    std::memset(image.scanLine(row++), 0xff, std::size_t(row_bytes));
                    continue;
                }
                if (tag != PIXEL_ROW) {
                    image_left = -1;
                    return true;
                }
                row_filled = 0;
            }
            const qint64 got = process->read(reinterpret_cast<char*>(image.scanLine(row)) + row_filled,
                                             row_bytes - row_filled);
            if (got <= 0) return false;
            image_left -= got;
            row_filled += got;
            if (row_filled == row_bytes) {
                ++row;
                row_filled = -1;
            }
        }
        return true;
    }

    void ask(Job job) {
        waiting.push_back(std::move(job));
        next();
    }
};

RenderClient::RenderClient(QString program) : d(std::make_unique<Impl>()) {
    d->program = program.isEmpty() ? default_reader_program() : std::move(program);
}

RenderClient::~RenderClient() { d->end(true); }

void RenderClient::page_sizes(const QString& path, std::function<void(PageSizes)> done) {
    Impl::Job job;
    job.request = json_line(page_sizes_request(path));
    job.sizes_done = std::move(done);
    d->ask(std::move(job));
}

void RenderClient::render(const QString& path, int page_idx, double scale, std::function<void(PageImage)> done) {
    Impl::Job job;
    job.request = json_line(render_request({path, page_idx, scale}));
    job.page_idx = page_idx;
    job.image_done = std::move(done);
    d->ask(std::move(job));
}

void RenderClient::cancel() {
    d->waiting.clear();
    if (d->sent.empty()) return;
    if (d->first_since.elapsed() < kLetFinishMs) {
        for (Impl::Job& job : d->sent) job.dropped = true;
        return;
    }
    d->sent.clear();
    d->end(false);
}

bool RenderClient::busy() const { return !d->sent.empty() || !d->waiting.empty(); }

int RenderClient::starts() const { return d->starts; }

}  // namespace belvaro::reader
