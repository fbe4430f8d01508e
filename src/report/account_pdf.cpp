/*
 * Turns a cover PDF and a list of receipt files into one document on disk, or into numbered part
 * files when it exceeds the byte limit. Each receipt is read and stamped in memory as one block of
 * pages; the blocks are then measured, packed in order and serialised before the first new file is
 * written. Old part files are deleted only after the cover and the receipts have been read, so an
 * unreadable cover leaves the folder untouched. Part names are built and recognised from the same
 * translated template, which lets a later run find what an earlier one wrote.
 */
#include "report/account_pdf.h"

#include "config.h"
#include "report/account_cover.h"
#include "report/style.h"
#include "errors.h"
#include "files.h"
#include "i18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <limits>

namespace belvaro::report {

namespace {

// Returning a reference to a function-local static gives the setter and max_pdf_bytes() one shared
// value; nullopt means the setting applies.
std::optional<qint64>& limit_override() {
    static std::optional<qint64> v;
    return v;
}
std::function<void(qint64)>& whole_hook() {
    static std::function<void(qint64)> h;
    return h;
}
std::function<void(qint64)>& item_hook() {
    static std::function<void(qint64)> h;
    return h;
}

// The part-name texts of both interface languages, and of the current one.
QStringList part_templates() {
    // The current language's text is listed as well, so names just built by part_file_name() are
    // recognised in whatever language is active; a copy equal to one of the fixed texts is dropped
    // below.
    QStringList t{QStringLiteral("Teil {i} von {n}"), QStringLiteral("part {i} of {n}"),
                  belvaro::tr("Teil {i} von {n}")};
    t.removeDuplicates();
    return t;
}

// Reads and stamps one receipt file; throws with the reason on any failure.
PageList read_receipt(const QString& path, const QString& label) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file_reason(file, path).toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw std::runtime_error(file_reason(file, path).toStdString());
    auto doc = open_pdf(std::move(bytes), QFileInfo(path).fileName());
    PageList pages = pages_of(doc);
    QPDFObjectHandle font;
    for (const PdfPage& p : pages) {
        visible_box(p.page);  // a page without a usable box makes the file unreadable
        // Rotated pages stay in the document but get no stamp.
        if (effective_rotation(p.page) != 0) continue;
        // The font object belongs to this one PDF, so it is made once per file, at the first
        // upright page, and shared by the later ones.
        if (!font.isInitialized()) font = stamp_font(doc->pdf);
        stamp_page(doc->pdf, p.page, label, BRAND, font);
    }
    return pages;
}

QString message_of(const std::exception& e) {
    QString m = QString::fromUtf8(e.what()).trimmed();
    return m.isEmpty() ? QStringLiteral("?") : m;
}

}  // namespace

qint64 max_pdf_bytes() {
    // A negative override counts as 0, which means "never split".
    if (limit_override()) return std::max<qint64>(0, *limit_override());
    const double mb = get_config().max_pdf_mb;
    if (!(mb > 0)) return 0;  // also NaN
    const double bytes = std::floor(mb * 1000.0 * 1000.0);
    // Casting a double beyond the range of qint64 is undefined, so huge settings are capped first.
    // The maximum itself rounds up to 2^63 as a double, hence >= and not >.
    if (bytes >= static_cast<double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(bytes);
}

void set_max_pdf_bytes_for_tests(std::optional<qint64> bytes) { limit_override() = bytes; }
void set_whole_size_hook_for_tests(std::function<void(qint64)> hook) { whole_hook() = std::move(hook); }
void set_item_size_hook_for_tests(std::function<void(qint64)> hook) { item_hook() = std::move(hook); }

namespace {

// The smallest unit the split moves between parts. The size is that of these pages saved alone,
// without title or author, so it only approximates what they add to a written part.
struct SizedItem {
    PageList pages;
    qint64 size;
};

// The blocks as the items the split packs: a block above the limit with more
// than one page is taken page by page, each page measured alone.
std::vector<SizedItem> sized_items(const std::vector<PageList>& blocks, qint64 limit) {
    auto measure = [](const PageList& pages) {
        const qint64 n = pdf_bytes(pages).size();
        if (item_hook()) item_hook()(n);
        return n;
    };
    std::vector<SizedItem> items;
    for (const PageList& block : blocks) {
        if (block.empty()) continue;
        const qint64 n = pdf_bytes(block).size();
        // With a limit of 100, a three-page block of 150 becomes three items, while a single page
        // of 150 stays one item because it cannot be divided further.
        if (n > limit && block.size() > 1) {
            for (const PdfPage& p : block) {
                PageList one{p};
                const qint64 size = measure(one);
                items.push_back({std::move(one), size});
            }
        } else {
            // The size is already known here, so the hook is called directly instead of through
            // measure(), which would serialise the block again.
            if (item_hook()) item_hook()(n);
            items.push_back({block, n});
        }
    }
    return items;
}

// Items [first, last) of one part.
using ItemRange = std::pair<std::size_t, std::size_t>;

// Packs the items from `from` on in order: a part is closed before an item
// that would take the sum of its items' standalone sizes above the limit.
std::vector<ItemRange> pack_items(const std::vector<SizedItem>& items, std::size_t from, qint64 limit) {
    std::vector<ItemRange> parts;
    std::size_t begin = from;
    qint64 running = 0;
    for (std::size_t i = from; i < items.size(); ++i) {
        // The test i > begin lets an item above the limit open a part, so no part is ever empty.
        // With a limit of 100 and sizes 60, 30, 20, 150, 10 the ranges are [0,2), [2,3), [3,4) and
        // [4,5).
        if (i > begin && running + items[i].size > limit) {
            parts.emplace_back(begin, i);
            begin = i;
            running = 0;
        }
        running += items[i].size;
    }
    // Closes the part still open at the end; with no items from `from` on, the result is empty.
    if (begin < items.size()) parts.emplace_back(begin, items.size());
    return parts;
}

PageList pages_in(const std::vector<SizedItem>& items, ItemRange r) {
    PageList out;
    for (std::size_t i = r.first; i < r.second; ++i) out.insert(out.end(), items[i].pages.begin(), items[i].pages.end());
    return out;
}

}  // namespace

// Works on standalone sizes alone, without the check of written bytes that write_account_pdf()
// adds. A limit of 0 is not "unlimited" here: every page would get its own part, so callers must
// handle that case first.
std::vector<PageList> split_blocks(const std::vector<PageList>& blocks, qint64 limit) {
    const std::vector<SizedItem> items = sized_items(blocks, limit);
    std::vector<PageList> parts;
    for (const ItemRange& r : pack_items(items, 0, limit)) parts.push_back(pages_in(items, r));
    return parts;
}

QString pdf_stem(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

QString part_file_name(const QString& stem, int i, int n) {
    return stem + QStringLiteral(" (") + belvaro::tr("Teil {i} von {n}", {{"i", i}, {"n", n}}) +
           QStringLiteral(").pdf");
}

namespace {

// The part number and the number of parts of `name` when it is a part file
// name of `stem`.
std::optional<std::pair<int, int>> part_number(const QString& name, const QString& stem) {
    for (const QString& t : part_templates()) {
        QString pattern = QRegularExpression::escape(t);
        // escape() has already turned {i} into \{i\}, so the placeholders are searched for in
        // their escaped form. At most six digits without a leading zero are accepted, which keeps
        // toInt() from overflowing.
        pattern.replace(QStringLiteral("\\{i\\}"), QStringLiteral("([1-9][0-9]{0,5})"));
        pattern.replace(QStringLiteral("\\{n\\}"), QStringLiteral("([1-9][0-9]{0,5})"));
        const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                        QStringLiteral(" \\(") + pattern + QStringLiteral("\\)\\.pdf$"),
                                    QRegularExpression::UseUnicodePropertiesOption);
        const auto m = re.match(name);
        if (!m.hasMatch()) continue;
        // Capture groups are numbered by position in the text, so a translation may name the total
        // before the part number.
        const int i_pos = t.indexOf(QStringLiteral("{i}")), n_pos = t.indexOf(QStringLiteral("{n}"));
        const int i = m.captured(i_pos < n_pos ? 1 : 2).toInt();
        const int n = m.captured(i_pos < n_pos ? 2 : 1).toInt();
        // "Teil 1 von 1" and "Teil 3 von 2" are rejected, since a split document has at least two
        // parts and no number above the total.
        if (n >= 2 && i <= n) return std::make_pair(i, n);
    }
    return std::nullopt;
}

}  // namespace

bool is_part_file_name(const QString& name, const QString& stem) { return part_number(name, stem).has_value(); }

QStringList document_files(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile()) return {path};
    const QString stem = pdf_stem(path);
    const QDir dir = info.dir();
    std::vector<std::pair<int, QString>> parts;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (const auto number = part_number(name, stem)) parts.emplace_back(number->first, dir.filePath(name));
    // Directory order is by name and would put part 10 before part 2, so the parts are sorted by
    // number. Equal numbers, such as a German and an English part 1, keep their name order.
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList files;
    for (const auto& [nr, file] : parts) files << file;
    return files;
}

QStringList remove_old_parts(const QString& path) {
    QStringList warnings;
    const QFileInfo info(path);
    const QString stem = pdf_stem(path);
    const QDir dir = info.dir();
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!is_part_file_name(name, stem)) continue;
        const QString file = dir.filePath(name);
        // A failed removal only matters while the entry is still there; one that vanished in the
        // meantime gives no warning. A folder with a part file name is listed too and is reported,
        // because QFile::remove() does not delete folders.
        if (!QFile::remove(file) && QFileInfo::exists(file))
            warnings << belvaro::tr("Alte Teildatei konnte nicht entfernt werden: {file}", {{"file", name}});
    }
    return warnings;
}

QString stamp_label(int nr, const QString& account) {
    QString label = belvaro::tr("Nr.") + QLatin1Char(' ') + QString::number(nr);
    if (!account.isEmpty()) label += QStringLiteral(" \u00B7 ") + account;
    return label;
}

QStringList write_account_pdf(const QByteArray& cover, const QString& account,
                              const std::vector<ReceiptFile>& receipts, const QString& path,
                              const QString& firm, QStringList* parts) {
    QStringList warnings;
    std::vector<PageList> blocks;
    // The cover is opened first and outside any try block, so its failure ends the call before the
    // folder is changed.
    blocks.push_back(pages_of(open_pdf(cover, QStringLiteral("cover"))));

    QSet<QString> attached;
    for (const ReceiptFile& r : receipts) {
        // Entries can share a file, for instance a receipt and its fee. The cleaned path makes
        // "a/./b.pdf" and "a/b.pdf" one key, so the file is attached once, under the number of its
        // first entry.
        const QString key = QDir::cleanPath(QDir::fromNativeSeparators(r.source_path));
        if (attached.contains(key)) continue;
        // Recorded before the existence check, so a missing file named by two entries is reported
        // once.
        attached.insert(key);
        if (r.source_path.isEmpty() || !QFileInfo::exists(r.source_path)) {
            warnings << belvaro::tr("Beleg {nr} fehlt: {file}", {{"nr", r.nr}, {"file", r.source_filename}});
            continue;
        }
        // One bad receipt costs a warning, not the document; pages stamped before the failure are
        // discarded with it.
        try {
            PageList pages = read_receipt(r.source_path, stamp_label(r.nr, account));
            if (!pages.empty()) blocks.push_back(std::move(pages));
        } catch (const std::exception& e) {
            warnings << belvaro::tr("Beleg {nr} nicht lesbar: {err}", {{"nr", r.nr}, {"err", message_of(e)}});
        }
    }

    // Without this, a run that shrinks from three parts to two would leave "Teil 3 von 3" beside
    // the new files.
    warnings << remove_old_parts(path);

    PageList all;
    for (const PageList& b : blocks) all.insert(all.end(), b.begin(), b.end());
    const qint64 limit = max_pdf_bytes();
    const QString stem = pdf_stem(path);
    const QDir dir = QFileInfo(path).dir();
    auto target_of = [&](int i, int n) { return n == 1 ? path : dir.filePath(part_file_name(stem, i, n)); };
    auto written_bytes = [&](const PageList& pages, const QString& target) {
        // The title comes from the target's name, so the bytes of a part depend on its number and
        // on the total, not just on its pages.
        return pdf_bytes(pages, pdf::DocInfo{pdf_stem(target), firm, creator_text()});
    };

    // Sizes are those of the files as written, metadata included.
    std::vector<QByteArray> files;
    QByteArray whole = written_bytes(all, path);
    if (whole_hook()) whole_hook()(whole.size());
    if (limit == 0 || whole.size() <= limit) {
        files.push_back(std::move(whole));
    } else {
        whole.clear();
        // Items are measured once; the loop below only moves the borders between them.
        const std::vector<SizedItem> items = sized_items(blocks, limit);
        std::vector<ItemRange> ranges = pack_items(items, 0, limit);
        // A part of several items that is still above the limit as written
        // (its title, author and the merged objects add bytes) is closed one
        // item earlier, and the rest is packed again.
        std::map<std::tuple<std::size_t, std::size_t, std::size_t>, QByteArray> made;
        for (;;) {
            const std::size_t n = ranges.size();
            files.clear();
            std::optional<std::size_t> over;
            for (std::size_t i = 0; i < n && !over; ++i) {
                const auto key = std::make_tuple(ranges[i].first, ranges[i].second, n);
                auto it = made.find(key);
                if (it == made.end())
                    it = made.emplace(key, written_bytes(pages_in(items, ranges[i]),
                                                         target_of(static_cast<int>(i) + 1, static_cast<int>(n))))
                             .first;
                // A part of one item is accepted even above the limit, as nothing can be taken out
                // of it.
                if (it->second.size() > limit && ranges[i].second - ranges[i].first > 1) over = i;
                else files.push_back(it->second);
            }
            if (!over) break;
            // With a limit of 100 and items of 50, 45 and 40, the first packing is [0,2), [2,3).
            // If the first part comes out at 104, it shrinks to [0,1) and the rest is repacked as
            // [1,3). Ranges before the shortened one are kept, and a range never falls below one
            // item, so the loop ends.
            const ItemRange shortened{ranges[*over].first, ranges[*over].second - 1};
            ranges.resize(*over);
            ranges.push_back(shortened);
            const std::vector<ItemRange> rest = pack_items(items, shortened.second, limit);
            ranges.insert(ranges.end(), rest.begin(), rest.end());
        }
    }

    const int n = static_cast<int>(files.size());
    QStringList written;
    for (int i = 1; i <= n; ++i) {
        const QString target = target_of(i, n);
        pdf::write_pdf(target, files[static_cast<std::size_t>(i - 1)]);
        written << target;
    }
    if (n > 1) {
        // document_files() prefers the single file over parts, so an older one left here would
        // hide the new parts. It goes only after all parts have been written.
        QFile::remove(path);
        warnings << belvaro::tr("{file} ist grösser als {mb} MB und wurde in {n} Teile geteilt.",
                                {{"file", QFileInfo(path).fileName()},
                                 {"mb", QString::number(static_cast<double>(limit) / 1e6, 'g', 6)},
                                 {"n", n}});
    }
    // Reached only when every write succeeded; after an exception the caller's list is unchanged.
    if (parts) *parts << written;
    return warnings;
}


QStringList build_account_pdf(const Project& project, Owner client, const QString& firm, const AccountGroup& g,
                              const QString& path, const QString& title, QStringList* parts,
                              const std::optional<QStringList>& person, bool signature) {
    // Made before anything else, so a cover that cannot be rendered raises while the old document
    // is still in place.
    const QByteArray cover = account_cover(project, client, firm, g, title, person, signature);
    std::vector<ReceiptFile> receipts;
    receipts.reserve(g.entries.size());
    // A fee repeats the number and often the path of its receipt; write_account_pdf() skips the
    // repeated path.
    for (const auto& [nr, entry] : g.entries) receipts.push_back({nr, entry->source_path, entry->source_filename});
    return write_account_pdf(cover, g.account, receipts, path, firm, parts);
}

}  // namespace belvaro::report
