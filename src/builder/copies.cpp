/*
 * Sorts the month's receipt files into folders by status, as copies that leave the sources where
 * they are. write_sorted_files splits the entries into booked, to be checked and other months,
 * names each copy and hands it to _safe_copy, which never overwrites a different file. Receipts to
 * be checked also get a text note beside the copy. Running it again over the same folder finds the
 * earlier copies by their bytes instead of piling up new ones. remove_copy_leftovers clears
 * temporary files from the same folders and is meant to run before the copying.
 */
#include "builder/copies.h"

#include "builder/file_names.h"
#include "errors.h"
#include "files.h"
#include "money.h"
#include "outputs.h"
#include "platform.h"
#include "report/booking.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace belvaro::builder {

namespace {

// Python's Path.stem and Path.suffix: the last extension and the rest; a
// name starting with its only dot, or ending in a dot, has none.
std::pair<QString, QString> split_name(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "a.tar" and ".gz", while ".profile" and "beleg." come back whole with an
    // empty suffix.
    if (dot > 0 && dot < name.size() - 1) return {name.left(dot), name.mid(dot)};
    return {name, QString()};
}

bool exists_or_link(const QString& path) {
    const QFileInfo fi(path);
    // exists() follows a link and is false when its target is gone. The second test makes such a
    // dangling link count as a taken name too.
    return fi.exists() || fi.isSymLink();
}

// The source file's own name, as the month stores it; a stored name that
// would leave the folder gives way to the name of the file itself.
QString own_name(const ReceiptEntry& e) {
    if (is_usable_file_name(e.source_filename)) return e.source_filename;
    return safe_component(QFileInfo(e.source_path).fileName(), 120, QStringLiteral("beleg.pdf"));
}

QString month_folder(const ReceiptEntry& e) {
    const auto d = e.date();
    // A missing and an invalid date share one folder, so these receipts are still copied.
    if (!d || !d->date.isValid()) return QStringLiteral("ohne-datum");
    return QStringLiteral("%1-%2").arg(d->date.year(), 4, 10, QLatin1Char('0')).arg(d->date.month(), 2, 10, QLatin1Char('0'));
}

bool has_status(const ReceiptEntry& e, QLatin1StringView status) { return e.status == status; }

}  // namespace

// Returns the path that holds the receipt, which may differ from `target`, or the empty text when
// the source does not exist. Callers that write beside the copy must use the returned path.
QString _safe_copy(const QString& src, const QString& target) {
    if (!QFileInfo::exists(src)) return {};
    const QFileInfo t(target);
    // The target may be the source itself, directly or through a link; copying would then only
    // make a needless second file.
    if (t.exists() && t.canonicalFilePath() == QFileInfo(src).canonicalFilePath()) return target;
    const auto [stem, suffix] = split_name(t.fileName());
    const QDir dir = t.absoluteDir();
    // The name, then stem_1 … stem_99, each looked at only while the ones
    // before it are taken: the first free one takes the copy, and a taken one
    // with the source's bytes is the copy already made.
    for (int k = 0; k <= 99; ++k) {
        // The number goes into the suffix, not the stem, so fit_name receives it apart from the
        // text. When "R.pdf" is taken by other bytes, the next candidate is "R_1.pdf".
        const QString candidate =
            dir.filePath(fit_name(stem, k == 0 ? suffix : QLatin1Char('_') + QString::number(k) + suffix));
        // A name taken between the look and the copy is looked at again.
        for (int look = 0; look < 3; ++look) {
            // Equal bytes end the search with the existing file; different bytes break out to the
            // next number. Without the comparison, closing a month twice would leave every receipt
            // there as "R.pdf" and "R_1.pdf".
            if (exists_or_link(candidate)) {
                if (same_file_content(src, candidate)) return candidate;
                break;
            }
            // A false result leads to another look, since another process may have created the
            // name meanwhile. After three looks the next number is tried.
            if (copy_to_new_file(src, candidate)) return candidate;
        }
    }
    throw WriteError(target, QStringLiteral("Der Name und alle 99 Ausweichnamen sind von anderen Dateien belegt"));
}

QString info_text(const ReceiptEntry& e) {
    QStringList lines;
    lines << QStringLiteral("Beleg: ") + e.source_filename;
    lines << QStringLiteral("Status: ") + e.status;
    lines << QString();
    lines << QStringLiteral("Erkannte Daten:");
    const auto d = e.date();
    lines << QStringLiteral("  Datum:     ") + (d && d->date.isValid() ? outputs::day_text(d->date) : QStringLiteral("???"));
    lines << QStringLiteral("  Vendor:    ") + (e.vendor.isEmpty() ? QStringLiteral("???") : e.vendor);
    lines << QStringLiteral("  Brutto:    ") + e.currency + QLatin1Char(' ') + fixed_text_q(e.brutto, 2);
    lines << QStringLiteral("  MWST:      ") + float_repr_q(e.mwst_rate) + QLatin1Char('%');
    lines << QStringLiteral("  Kategorie: ") + e.category;
    if (!e.splits.empty()) {
        lines << QStringLiteral("  Splits:");
        for (const VatPart& s : e.splits)
            lines << QStringLiteral("    - ") + fixed_text_q(s.amount, 2) + QStringLiteral(" @ ") + float_repr_q(s.rate) +
                         QLatin1Char('%');
    }
    if (!e.review_reasons.isEmpty()) {
        lines << QString() << QStringLiteral("Gründe für Sichtung:");
        for (const QString& r : e.review_reasons) lines << QStringLiteral("  - ") + r;
    }
    if (!e.warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Warnungen:");
        for (const QString& w : e.warnings) lines << QStringLiteral("  \u26A0 ") + w;
    }
    QString text;
    // The note uses the platform's line ending throughout, after the last line as well.
    const QString end = QString::fromLatin1(platform::LINE_END);
    for (const QString& l : lines) text += l + end;
    return text;
}

void _write_info(const QString& pdf_target, const ReceiptEntry& entry) {
    const QFileInfo t(pdf_target);
    // Named after the copy, not the source: a receipt stored as "R_1.pdf" gets "R_1_INFO.txt", and
    // the notes of two receipts with the same name stay apart.
    const QString note = t.absoluteDir().filePath(
        fit_name(split_name(t.fileName()).first, QStringLiteral("_INFO.txt"), OUTPUT_TEMP_BYTES));
    write_output(note, info_text(entry).toUtf8());
}

void remove_copy_leftovers(const QString& base_path) {
    const QDir base(base_path);
    QStringList folders = {base.filePath(QStringLiteral("Belege")), base.filePath(QStringLiteral("Manuelle_Sichtung"))};
    const QString others = base.filePath(QStringLiteral("Andere_Monate"));
    // The month folders below are found by listing, so a linked "Andere_Monate" is not walked. A
    // missing one lists nothing.
    if (!QFileInfo(others).isSymLink())
        for (const QString& sub : QDir(others).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            folders << QDir(others).filePath(sub);
    for (const QString& folder : folders) remove_leftovers(folder, is_copy_temp_name);
}

SortedCounts write_sorted_files(const Project& project, const QString& base_in) {
    // An empty base means the project's own output folder.
    const QDir base(base_in.isEmpty() ? project.output_dir : base_in);
    const QString belege = base.filePath(QStringLiteral("Belege"));
    const QString review = base.filePath(QStringLiteral("Manuelle_Sichtung"));
    const QString others = base.filePath(QStringLiteral("Andere_Monate"));
    SortedCounts counts;

    std::vector<EntryPtr> booked, checks, other;
    for (const EntryPtr& e : project.entries) {
        if (!e) continue;
        // An ok entry of kind "fee" matches none of the branches: it gets no copy and appears in
        // no count.
        if (has_status(*e, Status::OK) && e->kind != QLatin1String("fee")) booked.push_back(e);
        else if (has_status(*e, Status::NEEDS_REVIEW) || has_status(*e, Status::CROSS_MONTH_DUPE)) checks.push_back(e);
        else if (has_status(*e, Status::OTHER_MONTH)) other.push_back(e);
        else if (has_status(*e, Status::EXCLUDED) || has_status(*e, Status::DUPLICATE)) ++counts.excluded;
    }

    // Booked receipts under the numbers stamped on their pages.
    report::sort_by_receipt_date(booked);
    if (!booked.empty()) make_path(belege);
    for (size_t i = 0; i < booked.size(); ++i) {
        const ReceiptEntry& e = *booked[i];
        // The number is the position after sorting, starting at 1. It advances even when a source
        // is missing and nothing is copied, so the later receipts keep their numbers.
        _safe_copy(e.source_path, QDir(belege).filePath(make_filename(e, static_cast<int>(i) + 1)));
        ++counts.ok;
    }

    if (!checks.empty()) make_path(review);
    for (const EntryPtr& e : checks) {
        // Without its source a receipt gets neither copy nor note and is not counted, as the note
        // needs the copy's name.
        if (!QFileInfo::exists(e->source_path)) continue;
        const QString copy = _safe_copy(e->source_path, QDir(review).filePath(own_name(*e)));
        _write_info(copy, *e);
        ++counts.review;
    }

    // Other months, one folder each, in the order of their first receipts.
    std::vector<std::pair<QString, std::vector<EntryPtr>>> groups;
    for (const EntryPtr& e : other) {
        const QString key = month_folder(*e);
        // A linear search over a vector instead of a map keeps the months in the order they were
        // met.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.push_back({key, {}});
            // push_back may move the vector's storage, so the iterator is fetched anew before it
            // is used below.
            it = groups.end() - 1;
        }
        it->second.push_back(e);
    }
    for (auto& [key, entries] : groups) {
        const QString folder = QDir(others).filePath(key);
        make_path(folder);
        report::sort_by_receipt_date(entries);
        for (size_t i = 0; i < entries.size(); ++i) {
            const ReceiptEntry& e = *entries[i];
            // Numbers restart at 1 in each month folder. The built name needs a vendor and a gross
            // amount above zero; a receipt without them keeps its own name, though its position
            // still uses up a number.
            const QString name =
                !e.vendor.isEmpty() && e.brutto > 0 ? make_filename(e, static_cast<int>(i) + 1) : own_name(e);
            _safe_copy(e.source_path, QDir(folder).filePath(name));
            ++counts.other_month;
        }
    }
    return counts;
}

}  // namespace belvaro::builder
