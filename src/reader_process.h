#pragma once
// Reading receipt PDFs in a process of its own. The PDF library can abort the
// whole process when memory runs out on a crafted file, or hang on a page;
// neither may end the program. The reader program (`belvaro-reader`, beside
// the main program) runs process_pdf for one file at a time, under an
// address-space limit, and answers in JSON lines; a ReaderClient feeds it,
// watches the time each page and the whole file take, and turns a reader that
// dies, is killed or runs over into the file's error entry and a fresh reader
// for the next file. A ReaderPool reads several files at once, each in a
// reader of its own.
//
// The conversation, one JSON object per line:
//   to the reader:   {"settings": {...}}   the recognition settings snapshot
//                    {"known_hashes": {hash: month label, ...}}
//                    {"read": {"path", "year", "month", "base_currency"}}
//   from the reader: {"ready": true}  once it is set up,
//                    {"hash": h}  the file's content hash, first,
//                    {"page": i, "pages": n, "text": "Lese Seite i/n..."}
//                    before each page of the file read,
//                    {"entry": {...}, "pages": n, "used_ocr": bool}  the result.
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/receipt.h"
#include "processor.h"
#include "project.h"
#include "review/reasons.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace belvaro::reader {

// The reader program's file name, looked for beside the running program.
inline constexpr char READER_PROGRAM_NAME[] = "belvaro-reader";

// The reader's address-space limit.
inline constexpr std::uint64_t ADDRESS_SPACE_LIMIT = std::uint64_t(2) << 30;

// Whether the reader sets that limit: not in a build with a sanitizer that
// reserves shadow memory (it would not start), where memory is unbounded.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool LIMITS_ADDRESS_SPACE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool LIMITS_ADDRESS_SPACE = false;
#else
inline constexpr bool LIMITS_ADDRESS_SPACE = true;
#endif
#else
inline constexpr bool LIMITS_ADDRESS_SPACE = true;
#endif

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

// The review reason of a file whose reader ended (reasons::reader_ended).
QString ending_reason(Ending ending);

// True when `entry` is the error entry of a file whose reading ended in a
// crash of the reader (or its time limit): such a file must not be opened in
// this process again, not even for a preview.
bool reading_crashed(const ReceiptEntry& entry);
// The reason that says so; "" when reading_crashed is false.
QString crash_reason(const ReceiptEntry& entry);

// The fields of the recognition settings snapshot the reader is given, each
// with its key: serialising, parsing and their tests all walk this one table,
// which must name every field of RecognitionSettings (checked at compile time).
struct SettingsField {
    template <typename T>
    using Member = T RecognitionSettings::*;
    const char* key;
    std::variant<Member<std::vector<VendorRule>>, Member<QStringList>, Member<std::vector<double>>, Member<QString>,
                 Member<int>>
        member;
};
inline constexpr std::array<SettingsField, 6> SETTINGS_FIELDS{{
    {"vendor_rules", &RecognitionSettings::vendor_rules},
    {"categories", &RecognitionSettings::categories},
    {"mwst_rates", &RecognitionSettings::mwst_rates},
    {"currencies", &RecognitionSettings::currencies},
    {"ocr_language", &RecognitionSettings::ocr_language},
    {"ocr_dpi", &RecognitionSettings::ocr_dpi},
}};

// The recognition settings snapshot as the reader is given it, and back.
// from_json throws std::invalid_argument for a wrongly shaped object (also
// one that lacks a field).
ojson settings_to_json(const RecognitionSettings& settings);
RecognitionSettings settings_from_json(const ojson& j);

// belvaro-reader beside the running program.
QString default_reader_program();

// The reader program's main: reads requests from standard input until it
// ends and answers on standard output. Returns the exit code.
int run_reader(int argc, char** argv);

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
