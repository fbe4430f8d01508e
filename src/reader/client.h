#pragma once
// The program's side of one reader process: starting the reader program,
// feeding it a file at a time, the time limits of a page and a whole file,
// and the error entry of a file whose reader ended (crashed, ran out of
// memory or over its time), which no process of the program may open again.
#include "extractor/ocr.h"
#include "extractor/receipt.h"
#include "processor/status.h"
#include "project.h"
#include "reasons.h"

#include <QString>

class QProcess;

#include <chrono>
#include <functional>
#include <memory>

namespace belvaro::reader {

// The reader program's file name, looked for beside the running program.
inline constexpr char READER_PROGRAM_NAME[] = "belvaro-reader";

// The longest a page may take (from one page report to the next, or to the
// result): well above the OCR program's own time-out.
inline constexpr std::chrono::milliseconds DEFAULT_PAGE_TIME_LIMIT =
    extractor::DEFAULT_OCR_TIMEOUT + std::chrono::seconds(60);

// The longest a whole file may take, however many pages it has: a file of
// many pages is read page by page while this lasts. The slowest real
// documents (a few scanned pages through OCR) take well under a minute.
inline constexpr std::chrono::milliseconds MAX_FILE_TIME_LIMIT{std::chrono::minutes(10)};
// The file time limit for a page time limit: MAX_FILE_TIME_LIMIT, or the
// page limit where that is longer.
std::chrono::milliseconds default_file_time_limit(std::chrono::milliseconds page_time_limit);

// The longest a reader may take to start and report ready (not counted
// against the page time limit).
inline constexpr std::chrono::milliseconds START_TIME_LIMIT{60'000};

// Why a reader ended in the middle of a file.
using Ending = reasons::ReaderEnding;

// The review reason of a file whose reader ended (reasons::reader_ended): a
// time limit passed names `page`, the page the reader had reached (0: none).
QString ending_reason(Ending ending, int page = 0);

// True when `entry` is the error entry of a file whose reading ended in a
// crash of the reader (or its time limit): such a file must not be opened in
// this process again, not even for a preview.
bool reading_crashed(const ReceiptEntry& entry);
// The reason that says so; "" when reading_crashed is false.
QString crash_reason(const ReceiptEntry& entry);


// belvaro-reader beside the running program.
QString default_reader_program();

// A reader process as every reader starts: `program`, its answers apart from
// its error output, in a process group of its own from its first instruction
// (so ending the group never meets this program). Not started yet.
std::unique_ptr<QProcess> reader_process(const QString& program);
// Ends the reader `process` (started as `group`, its pid; 0: not started) with
// its whole group, so no OCR program it started runs on unwatched, and
// removes what OCR runs of it left.
void end_reader_process(QProcess& process, qint64 group);
// Why a reader of `program` is not there: "Leseprogramm {program} {what}".
QString reader_program_failure(const QString& program, const QString& what);


struct ReaderOptions {
    QString program;  // empty: default_reader_program()
    std::chrono::milliseconds page_time_limit = DEFAULT_PAGE_TIME_LIMIT;
    // 0: default_file_time_limit(page_time_limit).
    std::chrono::milliseconds file_time_limit{0};
};

// The program's side of one reader process. One instance per reading thread:
// every call except stop() belongs to the thread that made the first read()
// (the reader process lives in that thread), and the instance is destroyed
// there too. The reader starts with the first file and is kept until the
// instance goes; one that ended is started again for the next file.
class ReaderClient {
public:
    explicit ReaderClient(ReaderOptions options = {});
    ~ReaderClient();
    ReaderClient(const ReaderClient&) = delete;
    ReaderClient& operator=(const ReaderClient&) = delete;

    // One file as process_pdf makes it, read with the current recognition
    // settings snapshot and `known_hashes`. A reader that crashes, runs out
    // of memory or over the page or file time limit gives the file's error entry
    // with ending_reason; a reader that cannot be started gives an error
    // entry saying so. `page_cb` is called before each page is read (what it
    // throws passes through, and the reader is ended); nothing else throws.
    // `info` learns pages and OCR use. Returns nullptr once stop() was
    // called (the reader is killed, the file stays unread).
    EntryPtr read(const QString& path, processor::TargetMonth target_month, const DupeMap& known_hashes = {},
                  const QString& base_currency = QStringLiteral("CHF"), const extractor::ProgressFn& page_cb = {},
                  extractor::ReadInfo* info = nullptr);

    // Starts the reader now unless one runs, so the first read() finds it
    // ready; false when none could be started (read() tries again and gives
    // the reason) or after stop().
    bool start();

    // Shut-down, from any thread: a read() in progress kills its reader
    // within a tenth of a second and returns nullptr; later reads do nothing.
    void stop();
    bool stopped() const;

    // How often a reader process was started (tests, the log).
    int starts() const;

    // Called on the reading thread each time read() has tried to start a
    // reader, with the milliseconds the try took (ready or not).
    void on_start(std::function<void(double ms)> fn);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace belvaro::reader
