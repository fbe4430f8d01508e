// The full-disk test's saver: run inside a mount namespace of its own (the
// test starts it through `unshare -Urm`), it mounts a 64 KiB file system at
// DIR, fills it and checks that safe saving keeps the old backup and reports
// the system's reason. Prints "started", one line per failed check, then
// "done".
//   belvaro_full_disk_saver DIR
// Exit status: 0 every check held, 1 a check failed, 2 wrong use, 3 the
// small file system could not be mounted.
#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "pdf_layout/document.h"
#include "project.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>
#include <sys/mount.h>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what);
    ++failures;
}

QByteArray bytes_of(const QString& path) { return belvaro::read_file(path).value_or("<missing>"); }

}  // namespace

int main(int argc, char** argv) {
    using namespace belvaro;
    if (argc != 2) {
        std::fprintf(stderr, "usage: belvaro_full_disk_saver DIR\n");
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");
    std::printf("started\n");
    std::fflush(stdout);
    if (::mount("none", argv[1], "tmpfs", 0, "size=64k") != 0) {
        std::printf("mount: %s\n", std::strerror(errno));
        return 3;
    }
    const QDir where(QString::fromLocal8Bit(argv[1]));
    const QString p = where.filePath(".spesen_projekt.json");
    const QByteArray first(20000, 'a');
    try {
        safe_save(p, first);
        safe_save(p, QByteArray(20000, 'b'));
        // Fill the file system, then free one page: enough for a small new
        // state, not for a fresh copy of the backup.
        int fillers = 0;
        try {
            for (;; ++fillers) write_direct(where.filePath(QStringLiteral("fill%1").arg(fillers)), QByteArray(4096, 'f'));
        } catch (const WriteError&) {
        }
        check(fillers > 0, "the small file system takes a file");
        QFile::remove(where.filePath(QStringLiteral("fill%1").arg(fillers)));
        check(QFile::remove(where.filePath("fill0")), "a filler is removed");
        // The backup is a second name of the previous file, so it needs no
        // room of its own.
        const QByteArray second(20000, 'b');
        safe_save(p, "small");
        check(bytes_of(p) == "small", "the small state is saved");
        check(bytes_of(p + ".bak") == second, "the previous version becomes the backup on a full disk");
        check(!QFileInfo::exists(p + ".bak.tmp"), "no temporary backup stays");

        try {
            safe_save(p, QByteArray(40000, 'd'));
            check(false, "a full disk reports a failure");
        } catch (const WriteError& e) {
            check(e.reason() == system_reason(ENOSPC), "the reason is the system's");
        }
        check(bytes_of(p) == "small", "the state keeps its bytes");
        check(bytes_of(p + ".bak") == second, "the backup keeps its bytes");
        check(!QFileInfo::exists(p + ".tmp"), "no temporary file stays");

        // A month that cannot be written at all stays as it is in memory
        // and reports the failure; no version is kept, as none fits.
        Project month;
        month.year = 2026;
        month.month = 10;
        month.output_dir = where.filePath("2026-10");
        QDir().mkpath(month.output_dir);
        auto receipt = std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf"));
        receipt->raw_text = QString(40000, QLatin1Char('r'));
        month.entries.push_back(receipt);
        try {
            month.save();
            check(false, "a month on a full disk reports a failure");
        } catch (const WriteError& e) {
            check(e.reason().startsWith(system_reason(ENOSPC)), "the month's reason is the system's");
        }
        check(month.entries.size() == 1 && month.entries[0] == receipt, "the month stays in memory");
        check(QDir(month.output_dir).entryList(QDir::Files | QDir::Hidden).isEmpty(), "the month leaves no file");

        // The other writers word the full disk alike, in the interface language.
        set_language("de");
        QByteArray noise(300000, 'x');
        for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char('!' + (i * 7919 + i / 13) % 90);
        QTemporaryDir outside;  // not on the small file system
        const QString big = outside.filePath("big.pdf");
        write_direct(big, noise);
        const std::vector<std::pair<const char*, std::function<void(const QString&)>>> writers = {
            {"write_pdf", [&](const QString& to) { pdf::write_pdf(to, noise); }},
            {"copy", [&](const QString& to) { copy_to_new_file(big, to); }},
        };
        for (const auto& [name, write] : writers) {
            try {
                write(where.filePath(QStringLiteral("%1.out").arg(name)));
                std::printf("FAILED: %s: a full disk reported success\n", name);
                ++failures;
            } catch (const WriteError& e) {
                check(e.reason().endsWith(QStringLiteral("Kein Speicherplatz mehr auf dem Gerät")),
                      "a full disk is worded in the interface language");
            }
        }
    } catch (const std::exception& e) {
        std::printf("FAILED: unexpected error: %s\n", e.what());
        ++failures;
    }
    std::printf("done\n");
    return failures == 0 ? 0 : 1;
}
