#include "extractor/ocr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace belvaro::extractor {

namespace {

bool is_program_file(const QString& path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

struct OcrState {
    std::mutex mutex;
    QString program;
    std::chrono::milliseconds timeout = DEFAULT_OCR_TIMEOUT;
    TesseractLocation searched;  // the outcome of the one search at start
    QProcessEnvironment environment;
};

OcrState& state() {
    static OcrState s;
    return s;
}

std::once_flag g_init_once;
std::atomic<bool> g_stopped{false};

QProcessEnvironment run_environment() {
    // Tesseract's worker threads spin while they wait; on a busy machine
    // that makes one page take many times longer than a single thread
    // would. One thread per run, unless the user chose otherwise.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT"))) {
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    }
    return environment;
}

void apply_location(const TesseractLocation& location) {
    if (!location.tessdata.isEmpty()) qputenv("TESSDATA_PREFIX", QFile::encodeName(location.tessdata));
    OcrState& s = state();
    const std::lock_guard lock(s.mutex);
    s.program = location.program;
    s.environment = run_environment();
}

void ensure_init() {
    std::call_once(g_init_once, [] {
        const TesseractLocation found = find_tesseract();
        apply_location(found);
        const std::lock_guard lock(state().mutex);
        state().searched = found;
    });
}

enum class RunOutcome { Ok, NotStarted, TimedOut, Failed };

struct RunSetup {
    QString program;
    QProcessEnvironment environment;
    std::chrono::milliseconds timeout;
};

// The page for the OCR program: an open file it reads through /dev/fd, or
// failing that the bytes for its standard input.
struct OcrInput {
    int fd = -1;
    QByteArray bytes;
    OcrInput() = default;
    OcrInput(const OcrInput&) = delete;
    OcrInput& operator=(const OcrInput&) = delete;
    ~OcrInput() {
        if (fd >= 0) ::close(fd);
    }
};

const QString kOutputPrefix = QStringLiteral("belvaro-ocr-out-");

// Removes the output folders in `folder` whose process `gone` says is gone.
// A folder is named for the process that made it.
void remove_outputs(const QString& folder, const std::function<bool(long long pid)>& gone) {
    if (folder.isEmpty()) return;
    const QStringList names =
        QDir(folder).entryList({kOutputPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        const QString rest = name.mid(kOutputPrefix.size());
        bool ok = false;
        const long long pid = rest.left(rest.indexOf(QLatin1Char('-'))).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || !gone(pid)) continue;
        QDir(folder + QLatin1Char('/') + name).removeRecursively();
    }
}

void clear_stale_outputs(const QString& folder) {
    remove_outputs(folder, [](long long pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; });
}

// Where one OCR run writes its page text and word table: a folder of its
// own, owner-only, named for this process and removed with the object.
// Empty when no such folder can be made.
class OutputFolder {
public:
    OutputFolder() {
        // Qt gives no temporary folder when the one TMPDIR names does not exist.
        const QString folder = QDir::tempPath();
        if (folder.isEmpty()) return;
        static std::once_flag cleared;
        std::call_once(cleared, [&folder] { clear_stale_outputs(folder); });
        dir_.emplace(folder + QLatin1Char('/') + kOutputPrefix + QString::number(::getpid()) +
                     QStringLiteral("-XXXXXX"));
        if (!dir_->isValid()) dir_.reset();
    }
    QString base() const { return dir_ ? dir_->filePath(QStringLiteral("page")) : QString(); }
    void clear() const {
        if (!dir_) return;
        QFile::remove(base() + QStringLiteral(".txt"));
        QFile::remove(base() + QStringLiteral(".tsv"));
    }

private:
    std::optional<QTemporaryDir> dir_;
};

QByteArray read_file(const QString& path, bool* ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QByteArray bytes = f.readAll();
    *ok = f.error() == QFileDevice::NoError;
    // Read once: the receipt's text does not wait on disk for the folder to go.
    f.remove();
    return bytes;
}

RunOutcome run_once(const RunSetup& setup, const OcrInput& input, const QString& language, const OutputFolder& out,
                    OcrResult* result) {
    if (g_stopped) return RunOutcome::TimedOut;
    out.clear();
    QProcess proc;
    proc.setProgram(setup.program);
    proc.setProcessEnvironment(setup.environment);
    const bool from_file = input.fd >= 0;
    const QString base = out.base();
    QStringList args{from_file ? QStringLiteral("/dev/fd/%1").arg(input.fd) : QStringLiteral("stdin"),
                     base.isEmpty() ? QStringLiteral("stdout") : base, QStringLiteral("-l"), language};
    args += OCR_CONFIG.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // One run, two outputs: the plain text the recognition reads and the
    // word table with each word's confidence.
    if (!base.isEmpty()) args << QStringLiteral("txt") << QStringLiteral("tsv");
    proc.setArguments(args);
    proc.setStandardErrorFile(QProcess::nullDevice());
    if (!base.isEmpty()) proc.setStandardOutputFile(QProcess::nullDevice());
    // The file is closed on exec everywhere else; only this child keeps it.
    // What the program writes is for this user only.
    proc.setChildProcessModifier([fd = input.fd] {
        ::umask(077);
        if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
    });
    const QDeadlineTimer deadline(setup.timeout);
    // The page is rendered and written: what the heap holds free now goes
    // back to the system while the OCR program runs.
    ::malloc_trim(0);
    proc.start(QIODevice::ReadWrite);
    if (!proc.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
        if (proc.error() == QProcess::FailedToStart) return RunOutcome::NotStarted;
        proc.kill();
        proc.waitForFinished(5000);
        return RunOutcome::TimedOut;
    }
    if (!from_file) proc.write(input.bytes);
    proc.closeWriteChannel();
    // Wait in short steps so a shut-down can end the run.
    while (proc.state() != QProcess::NotRunning) {
        if (g_stopped || deadline.hasExpired()) {
            proc.kill();
            proc.waitForFinished(5000);
            return RunOutcome::TimedOut;
        }
        proc.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) return RunOutcome::Failed;
    if (base.isEmpty()) {
        result->text = QString::fromUtf8(proc.readAllStandardOutput());
        result->words.clear();
        return RunOutcome::Ok;
    }
    bool ok = false;
    const QByteArray text = read_file(base + QStringLiteral(".txt"), &ok);
    if (!ok) return RunOutcome::Failed;
    result->text = QString::fromUtf8(text);
    const QByteArray tsv = read_file(base + QStringLiteral(".tsv"), &ok);
    result->words = ok ? parse_ocr_words(tsv) : std::vector<OcrWord>{};
    return RunOutcome::Ok;
}

QByteArray pgm_header(const QImage& gray) {
    return "P5\n" + QByteArray::number(gray.width()) + ' ' + QByteArray::number(gray.height()) + "\n255\n";
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The page as an 8-bit gray PGM, the form Tesseract reads fastest: no
// decoding, and it works on gray anyway. It goes into a temporary file
// that loses its name at once, so a reader ended mid-run leaves nothing
// behind, and Tesseract reads it as it reads a file of its own (from its
// standard input it would hold a second copy). Only when no such file can
// be written do the bytes go through the standard input.
void put_page(const QImage& image, OcrInput* input) {
    const QImage gray =
        image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull()) return;
    const int width = gray.width(), height = gray.height();
    const QByteArray header = pgm_header(gray);

    // Qt gives no temporary folder when the one TMPDIR names does not exist.
    const QString folder = QDir::tempPath();
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/belvaro-ocr-XXXXXX"));
    const int fd = folder.isEmpty() ? -1 : ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::unlink(name.constData());
        bool ok = write_all(fd, header.constData(), std::size_t(header.size()));
        std::vector<char> chunk;
        chunk.reserve(std::size_t(1) << 20);
        for (int y = 0; ok && y < height; ++y) {
            const char* row = reinterpret_cast<const char*>(gray.constScanLine(y));
            chunk.insert(chunk.end(), row, row + width);
            if (chunk.size() + std::size_t(width) > chunk.capacity() || y + 1 == height) {
                ok = write_all(fd, chunk.data(), chunk.size());
                chunk.clear();
            }
        }
        if (ok) {
            input->fd = fd;
            return;
        }
        ::close(fd);
    }
    QByteArray bytes = header;
    bytes.resize(header.size() + qsizetype(width) * height);
    char* out = bytes.data() + header.size();
    for (int y = 0; y < height; ++y, out += width) std::memcpy(out, gray.constScanLine(y), std::size_t(width));
    input->bytes = std::move(bytes);
}

}  // namespace

void clear_stale_ocr_outputs() { clear_stale_outputs(QDir::tempPath()); }

void remove_ocr_outputs_of(qint64 pid) {
    remove_outputs(QDir::tempPath(), [pid](long long p) { return p == pid; });
}

TesseractSearch TesseractSearch::from_environment() {
    TesseractSearch s;
    s.program_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    s.search_path = QString::fromLocal8Bit(qgetenv("PATH"));
    s.install_candidates = {QStringLiteral("/usr/local/bin/tesseract"), QStringLiteral("/usr/bin/tesseract")};
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (QDir::isAbsolutePath(home)) s.install_candidates << QDir(home).filePath(QStringLiteral(".local/bin/tesseract"));
    return s;
}

TesseractLocation find_tesseract(const TesseractSearch& where) {
    TesseractLocation out;
    // 1. A portable copy beside the program, with its own language data.
    if (QDir::isAbsolutePath(where.program_dir)) {
        const QDir dir(where.program_dir);
        for (const char* rel : {"tesseract/tesseract", "tesseract", "Tesseract-OCR/tesseract"}) {
            const QString candidate = QDir::cleanPath(dir.filePath(QString::fromLatin1(rel)));
            if (!is_program_file(candidate)) continue;
            out.source = TesseractLocation::Source::Portable;
            out.program = candidate;
            const QString tessdata = QFileInfo(candidate).dir().filePath(QStringLiteral("tessdata"));
            if (QFileInfo(tessdata).isDir()) out.tessdata = tessdata;
            return out;
        }
    }
    // 2. The search path; an empty or relative entry would name the current
    // folder, so only absolute entries count.
    for (const QString& entry : where.search_path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(entry)) continue;
        const QString candidate = QDir::cleanPath(QDir(entry).filePath(QStringLiteral("tesseract")));
        if (is_program_file(candidate)) {
            out.source = TesseractLocation::Source::SearchPath;
            out.program = candidate;
            return out;
        }
    }
    // 3. The usual install folders.
    for (const QString& candidate : where.install_candidates) {
        if (QDir::isAbsolutePath(candidate) && is_program_file(candidate)) {
            out.source = TesseractLocation::Source::InstallFolder;
            out.program = QDir::cleanPath(candidate);
            return out;
        }
    }
    return out;
}

void use_tesseract(const TesseractLocation& location) {
    ensure_init();
    apply_location(location);
}

const TesseractLocation& init_ocr() {
    ensure_init();
    return state().searched;  // written once, inside the call_once
}

bool tesseract_available() { return !tesseract_program().isEmpty(); }

QString tesseract_program() {
    ensure_init();
    OcrState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.program;
}

void set_tesseract_program(const QString& absolute_path) {
    ensure_init();
    OcrState& s = state();
    const std::lock_guard lock(s.mutex);
    s.program = absolute_path.isEmpty() || !QDir::isAbsolutePath(absolute_path) ? QString() : absolute_path;
}

void set_ocr_timeout(std::chrono::milliseconds timeout) {
    OcrState& s = state();
    const std::lock_guard lock(s.mutex);
    s.timeout = timeout;
}

std::chrono::milliseconds ocr_timeout() {
    OcrState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.timeout;
}

bool is_valid_ocr_language(const QString& language) {
    // [A-Za-z0-9_]+(\+[A-Za-z0-9_]+)*
    bool after_code = false;
    for (const QChar c : language) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') {
            after_code = true;
        } else if (u == '+' && after_code) {
            after_code = false;
        } else {
            return false;
        }
    }
    return after_code;
}

std::vector<OcrWord> parse_ocr_words(const QByteArray& tsv) {
    std::vector<OcrWord> out;
    const auto number = [](const QByteArray& field, bool* ok) {
        const double v = field.toDouble(ok);
        if (*ok && !std::isfinite(v)) *ok = false;
        return v;
    };
    for (QByteArray line : tsv.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QList<QByteArray> f = line.split('\t');
        // level page block par line word left top width height conf text
        if (f.size() < 12 || f[0] != "5") continue;
        OcrWord w;
        w.text = QString::fromUtf8(f[11]);
        if (w.text.trimmed().isEmpty()) continue;
        bool ok = true;
        int* fields[] = {&w.block, &w.par, &w.line, &w.word, &w.left, &w.top, &w.width, &w.height};
        for (int i = 0; i < 8 && ok; ++i) *fields[i] = int(number(f[2 + i], &ok));
        if (ok) w.conf = std::clamp(number(f[10], &ok), 0.0, 100.0);
        if (ok) out.push_back(std::move(w));
    }
    return out;
}

OcrResult ocr_image_words(QImage image, const QString& language) {
    ensure_init();
    RunSetup setup;
    {
        OcrState& s = state();
        const std::lock_guard lock(s.mutex);
        setup = {s.program, s.environment, s.timeout};
    }
    if (setup.program.isEmpty() || image.isNull()) return {};
    OcrInput pgm;
    put_page(image, &pgm);
    image = QImage();  // the file holds the page now
    if (pgm.fd < 0 && pgm.bytes.isEmpty()) return {};
    const OutputFolder out;
    OcrResult result;
    if (is_valid_ocr_language(language)) {
        switch (run_once(setup, pgm, language, out, &result)) {
            case RunOutcome::Ok: return result;
            case RunOutcome::NotStarted:
            case RunOutcome::TimedOut: return {};
            case RunOutcome::Failed: break;
        }
    }
    if (run_once(setup, pgm, QStringLiteral("eng"), out, &result) == RunOutcome::Ok) return result;
    return {};
}

QString ocr_image(QImage image, const QString& language) { return ocr_image_words(std::move(image), language).text; }

void set_ocr_stopped(bool stopped) { g_stopped = stopped; }

}  // namespace belvaro::extractor
