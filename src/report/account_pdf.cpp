#include "report/account_pdf.h"

#include "config.h"
#include "report/account_cover.h"
#include "report/style.h"
#include "errors.h"
#include "i18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace belvaro::report {

namespace {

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
    QStringList t{QStringLiteral("Teil {i} von {n}"), QStringLiteral("part {i} of {n}"),
                  belvaro::tr("Teil {i} von {n}")};
    t.removeDuplicates();
    return t;
}

// Reads and stamps one receipt file; throws with the reason on any failure.
PageList read_receipt(const QString& path, const QString& label) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw std::runtime_error(file.errorString().toStdString());
    auto doc = open_pdf(std::move(bytes), QFileInfo(path).fileName());
    PageList pages = pages_of(doc);
    QPDFObjectHandle font;
    for (const PdfPage& p : pages) {
        visible_box(p.page);  // a page without a usable box makes the file unreadable
        if (effective_rotation(p.page) != 0) continue;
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
    if (limit_override()) return std::max<qint64>(0, *limit_override());
    const double mb = get_config().max_pdf_mb;
    if (!(mb > 0)) return 0;  // also NaN
    const double bytes = std::floor(mb * 1000.0 * 1000.0);
    if (bytes >= static_cast<double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(bytes);
}

void set_max_pdf_bytes_for_tests(std::optional<qint64> bytes) { limit_override() = bytes; }
void set_whole_size_hook_for_tests(std::function<void(qint64)> hook) { whole_hook() = std::move(hook); }
void set_item_size_hook_for_tests(std::function<void(qint64)> hook) { item_hook() = std::move(hook); }

std::vector<PageList> split_blocks(const std::vector<PageList>& blocks, qint64 limit) {
    struct Item {
        PageList pages;
        qint64 size;
    };
    auto measure = [](const PageList& pages) {
        const qint64 n = pdf_bytes(pages).size();
        if (item_hook()) item_hook()(n);
        return n;
    };
    std::vector<Item> items;
    for (const PageList& block : blocks) {
        if (block.empty()) continue;
        const qint64 n = pdf_bytes(block).size();
        if (n > limit && block.size() > 1) {
            for (const PdfPage& p : block) {
                PageList one{p};
                const qint64 size = measure(one);
                items.push_back({std::move(one), size});
            }
        } else {
            if (item_hook()) item_hook()(n);
            items.push_back({block, n});
        }
    }
    std::vector<PageList> parts;
    PageList current;
    qint64 running = 0;
    for (Item& item : items) {
        if (!current.empty() && running + item.size > limit) {
            parts.push_back(std::move(current));
            current = {};
            running = 0;
        }
        current.insert(current.end(), item.pages.begin(), item.pages.end());
        running += item.size;
    }
    if (!current.empty()) parts.push_back(std::move(current));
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

bool is_part_file_name(const QString& name, const QString& stem) {
    for (const QString& t : part_templates()) {
        QString pattern = QRegularExpression::escape(t);
        pattern.replace(QStringLiteral("\\{i\\}"), QStringLiteral("([1-9][0-9]{0,5})"));
        pattern.replace(QStringLiteral("\\{n\\}"), QStringLiteral("([1-9][0-9]{0,5})"));
        const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                        QStringLiteral(" \\(") + pattern + QStringLiteral("\\)\\.pdf$"),
                                    QRegularExpression::UseUnicodePropertiesOption);
        const auto m = re.match(name);
        if (!m.hasMatch()) continue;
        const int i_pos = t.indexOf(QStringLiteral("{i}")), n_pos = t.indexOf(QStringLiteral("{n}"));
        const int i = m.captured(i_pos < n_pos ? 1 : 2).toInt();
        const int n = m.captured(i_pos < n_pos ? 2 : 1).toInt();
        if (n >= 2 && i <= n) return true;
    }
    return false;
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
    blocks.push_back(pages_of(open_pdf(cover, QStringLiteral("cover"))));

    QSet<QString> attached;
    for (const ReceiptFile& r : receipts) {
        const QString key = QDir::cleanPath(QDir::fromNativeSeparators(r.source_path));
        if (attached.contains(key)) continue;
        attached.insert(key);
        if (r.source_path.isEmpty() || !QFileInfo::exists(r.source_path)) {
            warnings << belvaro::tr("Beleg {nr} fehlt: {file}", {{"nr", r.nr}, {"file", r.source_filename}});
            continue;
        }
        try {
            PageList pages = read_receipt(r.source_path, stamp_label(r.nr, account));
            if (!pages.empty()) blocks.push_back(std::move(pages));
        } catch (const std::exception& e) {
            warnings << belvaro::tr("Beleg {nr} nicht lesbar: {err}", {{"nr", r.nr}, {"err", message_of(e)}});
        }
    }

    warnings << remove_old_parts(path);

    PageList all;
    for (const PageList& b : blocks) all.insert(all.end(), b.begin(), b.end());
    const qint64 limit = max_pdf_bytes();
    std::vector<PageList> groups;
    bool split = false;
    if (limit > 0) {
        const qint64 whole = pdf_bytes(all).size();
        if (whole_hook()) whole_hook()(whole);
        split = whole > limit;
    }
    if (split)
        groups = split_blocks(blocks, limit);
    else
        groups.push_back(std::move(all));

    const int n = static_cast<int>(groups.size());
    const QString stem = pdf_stem(path);
    const QDir dir = QFileInfo(path).dir();
    QStringList written;
    for (int i = 1; i <= n; ++i) {
        const QString target = n == 1 ? path : dir.filePath(part_file_name(stem, i, n));
        const QByteArray bytes = pdf_bytes(groups[i - 1], pdf::DocInfo{pdf_stem(target), firm, creator_text()});
        pdf::write_pdf(target, bytes);
        written << target;
    }
    if (n > 1) {
        QFile::remove(path);
        warnings << belvaro::tr("{file} ist grösser als {mb} MB und wurde in {n} Teile geteilt.",
                                {{"file", QFileInfo(path).fileName()},
                                 {"mb", QString::number(static_cast<double>(limit) / 1e6, 'g', 6)},
                                 {"n", n}});
    }
    if (parts) *parts << written;
    return warnings;
}


QStringList build_account_pdf(const Project& project, Owner client, const QString& firm, const AccountGroup& g,
                              const QString& path, const QString& title, QStringList* parts,
                              const std::optional<QStringList>& person, bool signature) {
    const QByteArray cover = account_cover(project, client, firm, g, title, person, signature);
    std::vector<ReceiptFile> receipts;
    receipts.reserve(g.entries.size());
    for (const auto& [nr, entry] : g.entries) receipts.push_back({nr, entry->source_path, entry->source_filename});
    return write_account_pdf(cover, g.account, receipts, path, firm, parts);
}

}  // namespace belvaro::report
