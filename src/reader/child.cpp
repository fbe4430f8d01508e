#include "reader/child.h"

#include "config.h"
#include "extractor/initialize.h"
#include "extractor/ocr.h"
#include "extractor/page_images.h"
#include "extractor/vendor.h"
#include "processor/reading.h"
#include "project.h"
#include "reader/protocol.h"
#include "reader/render_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>

#include <malloc.h>
#include <sys/resource.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace belvaro::reader {

namespace {

// The protocol's output: the original standard output. Standard output itself
// is pointed at the error output, so chatter of a library cannot break a line.
int g_answer_fd = -1;

void send(const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(g_answer_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(0);  // the program went away
        p += n;
        left -= std::size_t(n);
    }
}

void answer(const ojson& j) {
    const std::string line = json_line(j);
    send(line.data(), line.size());
}

void take_answer_channel() {
    std::fflush(stdout);
    g_answer_fd = ::dup(STDOUT_FILENO);
    if (g_answer_fd < 0) g_answer_fd = STDOUT_FILENO;
    else ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // A page image (3 MB for an A4 page at the preview's scale) passes in a
    // few turns of the program's event loop rather than in fifty: the pipe
    // holds up to a megabyte where the system allows it (else it stays as
    // it is).
    (void)::fcntl(g_answer_fd, F_SETPIPE_SZ, 1 << 20);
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
// ends on its own, and removes what its OCR runs wrote, which the program can
// no longer remove.
void watch_parent() {
    const pid_t parent = ::getppid();
    std::thread([parent] {
        while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // No OCR run starts any more, and the one running ends within a tenth
        // of a second (its folder going with it); what is left then goes too.
        extractor::set_ocr_stopped(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        extractor::remove_ocr_outputs_of(::getpid());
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

// A file of the name in BELVARO_RENDER_TEST_ABORT ("name", or "name:page"
// for one page, from 1) makes the reader abort when asked to draw it.
void test_render_fault(const QString& file_name, int page_idx) {
    static const QStringList seam = qEnvironmentVariable("BELVARO_RENDER_TEST_ABORT").split(QLatin1Char(':'));
    if (seam.front().isEmpty() || file_name != seam.front()) return;
    if (seam.size() < 2 || seam[1].toInt() == page_idx + 1) std::abort();
}

void answer_page_sizes(const ojson& body) {
    const QString path = page_sizes_request_from_json(body);
    try {
        answer(sizes_answer(extractor::pdf_page_sizes(path)));
    } catch (const std::exception& e) {
        answer(not_rendered_answer(QString::fromUtf8(e.what()), false));
    }
}

// One page image for the preview, drawn within RENDER_TIME_LIMIT.
void render_one(const ojson& body) {
    const RenderRequest r = render_request_from_json(body);
    test_render_fault(QFileInfo(r.path).fileName(), r.page);
    QImage image;
    try {
        image = extractor::render_page_image(r.path, r.page, r.scale, QDeadlineTimer(RENDER_TIME_LIMIT));
    } catch (const extractor::TooCostlyError&) {
        answer(not_rendered_answer({}, true));
        return;
    } catch (const std::exception& e) {
        answer(not_rendered_answer(QString::fromUtf8(e.what()), false));
        return;
    }
    if (image.format() != QImage::Format_RGB888) image.convertTo(QImage::Format_RGB888);
    const QByteArray rows = encoded_rows(image);
    answer(image_answer(image.width(), image.height(), rows.size()));
    send(rows.constData(), std::size_t(rows.size()));
}

void publish(RecognitionSettings s) {
    publish_recognition_settings(std::move(s));
    extractor::refresh_module_constants();
}

void read_one(const ojson& r, const DupeMap& hashes) {
    const ReadRequest request = read_request_from_json(r);
    const QString& path = request.path;
    const QString name = QFileInfo(path).fileName();
    extractor::ReadInfo info;
    const auto page_cb = [&name](int page, int count, const QString& text) {
        answer(page_answer(page, count, text));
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
        answer(hash_answer(hash));
        entry = processor::process_hashed_pdf(path, hash, request.target_month, hashes, request.base_currency, &info,
                                              page_cb);
    }
    answer(result_answer(*entry, info));
}

}  // namespace

int run_reader(int argc, char** argv) {
    // A group of its own, so ending the reader ends a running OCR program too.
    ::setpgid(0, 0);
    if (LIMITS_ADDRESS_SPACE) limit_address_space(ADDRESS_SPACE_LIMIT);
    std::set_new_handler(out_of_memory);
    // Reading: page images and rendering buffers go back to the system when
    // freed: without a fixed threshold the allocator keeps them in the heap
    // after the first large image, and the reader would hold a page's worth
    // of memory while the OCR program runs beside it. The heap itself is kept
    // from one file to the next: handing its top back after each file and
    // growing it again for the next costs a page fault a page, which readers
    // side by side pay dearly. What stays free goes back before the OCR
    // program runs.
    // The preview's reader draws one page image after another and runs no
    // OCR: it keeps the allocator's own thresholds, which soon reuse the
    // buffers of one page for the next (with the fixed ones every page's
    // buffers were mapped anew, which cost more than drawing it).
    const bool preview = argc > 1 && std::strcmp(argv[1], PREVIEW_ARGUMENT) == 0;
    if (!preview) {
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    }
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
    answer(ready_answer());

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
            else if (request->contains("render")) render_one(request->at("render"));
            else if (request->contains("page_sizes")) answer_page_sizes(request->at("page_sizes"));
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

}  // namespace belvaro::reader
