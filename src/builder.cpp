/*
 * Closes a month by writing its documents into one folder and stamping the project as closed at
 * the very end. build_month clears temporary files of a killed run, asks month_mode for the kind
 * of closing and month_groups for the entries to book, then writes PDFs, workbook, journals and
 * receipt copies. The mode and the groups must come from the same owner, since the workbook step
 * relies on their shape. An exception on the way skips the stamp, so a month counts as closed only
 * after its files were written.
 */
#include "builder.h"

#include "builder/copies.h"
#include "files.h"
#include "config.h"
#include "errors.h"
#include "i18n.h"
#include "money.h"
#include "outputs.h"
#include "outputs/workbooks.h"
#include "outputs/xlsx.h"
#include "report/account_cover.h"
#include "report/account_pdf.h"
#include "report/documents.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace belvaro::builder {

namespace {

// Zero-padded, so March 2026 gives "2026-03"; file names and the sweeps below compare this exact
// text.
QString month_key(const Project& p) {
    return QStringLiteral("%1-%2").arg(p.year, 4, 10, QLatin1Char('0')).arg(p.month, 2, 10, QLatin1Char('0'));
}

// True for this month's account document names: "<stem>_YYYY-MM.pdf" and
// the size parts of such a stem.
bool is_month_document(const QString& name, const QString& ym) {
    const QString tail = QLatin1Char('_') + ym;
    if (name.endsWith(tail + QStringLiteral(".pdf"))) return true;
    // The last " (" is taken because the stem may hold brackets of its own: in "Reise (A)_2026-03
    // (…" only the second one can start the part mark. What stands before it must still end in
    // "_2026-03".
    const qsizetype open = name.lastIndexOf(QStringLiteral(" ("));
    if (open < 0) return false;
    const QString stem = name.left(open);
    return stem.endsWith(tail) && report::is_part_file_name(name, stem);
}

// Removes this month's account documents in `folder` that are not in
// `written`. Folders and files that cannot be removed stay, silently. Nothing
// is deleted through a symbolic link: a linked folder is not swept at all,
// and links inside it stay, whatever they are named.
void remove_stale_documents(const QString& folder, const QString& ym, const QSet<QString>& written) {
    if (QFileInfo(folder).isSymLink()) return;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // Names are compared exactly and without their folder, so `written` has to hold bare file
        // names from this same folder.
        if (fi.isSymLink() || !fi.isFile() || written.contains(name) || !is_month_document(name, ym)) continue;
        QFile::remove(fi.filePath());
    }
}

// Temporary files that a killed closing of this month left: the workbook's
// beside it, the receipt copies' in their folders. Only these writers' own
// name patterns are removed.
void remove_closing_leftovers(const QString& out, const QString& ym) {
    // For 2026-03 this is "_2026-03.xlsx.", 14 characters. "Spesen_2026-03.xlsx." with ten
    // characters after it is 30 long, so the match is expected at 30 - 14 - 10 = 6, where the
    // underscore stands. Temporary workbooks of other months in the folder are thereby left alone.
    const QString book_end = QLatin1Char('_') + ym + QStringLiteral(".xlsx.");
    remove_leftovers(out, [&](const QString& name) {
        return xlsx::Workbook::is_temp_name(name) && name.lastIndexOf(book_end) == name.size() - book_end.size() - 10;
    });
    remove_copy_leftovers(out);
}

// Saves twice so that closed_at and updated_at end up as the same text. The first save stores the
// closing; all three stamps are remembered before it, so a failure leaves the object as it was.
void stamp_closed(Project& project) {
    const QString closed_before = project.closed_at, updated_before = project.updated_at,
                  created_before = project.created_at;
    project.closed_at = now_iso();
    try {
        project.save();
    } catch (...) {
        // The next autosave must not store a closing that failed.
        project.closed_at = closed_before;
        project.updated_at = updated_before;
        project.created_at = created_before;
        throw;
    }
    // The clock may have moved between now_iso() and the save, so the stored updated_at is taken
    // over. The second save must not touch that stamp, or the two would differ again.
    project.closed_at = project.updated_at;
    project.save_without_touch();
}

}  // namespace

bool is_simple(const Client* client) { return client && !client->single_account.isEmpty(); }

// The employee test comes first. An owner with neither an employee nor a client with a single
// account falls through to Accountant, because is_simple accepts null.
Mode month_mode(report::Owner owner) {
    if (owner.employee()) return Mode::Employee;
    if (is_simple(owner.client())) return Mode::Simple;
    return Mode::Accountant;
}

QString simple_statement_name(const Project& project) {
    return QStringLiteral("Spesenabrechnung_") + month_key(project) + QStringLiteral(".pdf");
}

bool write_month_workbook(const Project& project, report::Owner owner, const QString& firm, const QString& path,
                          Mode mode, const std::vector<report::AccountGroup>& groups,
                          const std::optional<QString>& title, const std::optional<QStringList>& person) {
    if (mode == Mode::Accountant) {
        outputs::build_accountant_excel(project, owner, firm, path, groups);
    } else {
        // front() needs at least one group, which month_groups provides in both of these modes
        // even for a month without entries. A missing title or person list is passed on as empty.
        outputs::build_simple_excel(project, owner, firm, path, groups.front(), title.value_or(QString()),
                                    person.value_or(QStringList()));
    }
    return true;
}

void write_month_copies(const Project& project, const QString& out) { write_sorted_files(project, out); }

std::vector<report::AccountGroup> month_groups(const Project& project, report::Owner owner) {
    switch (month_mode(owner)) {
    case Mode::Employee:
        return {{QString(), QString(), report::numbered_ok_entries(project)}};
    case Mode::Simple: {
        const Client& c = *owner.client();
        const auto account = c.account(c.single_account);
        // An account that has left the chart still keeps its number on the group; only the name
        // stays empty.
        return {{c.single_account, account ? account->name : QString(), report::numbered_ok_entries(project)}};
    }
    case Mode::Accountant:
        break;
    }
    return report::account_groups(project, owner);
}

MonthResult build_month(Project& project, const std::shared_ptr<PeriodOwner>& client, const QString& firm,
                        const QString& out) {
    const report::Owner owner(client);
    make_path(out);
    const QDir dir(out);
    const QString ym = month_key(project);
    // Runs before anything is written, so it cannot meet temporary files of this run.
    remove_closing_leftovers(out, ym);
    MonthResult r;
    const Mode mode = month_mode(owner);
    const auto groups = month_groups(project, owner);

    if (mode == Mode::Employee) {
        const Employee& e = *owner.employee();
        const report::AccountGroup& group = groups.front();
        double sum = 0.0;
        // The parts are added unrounded and rounded once for the payout lines, so that rounding
        // differences of single parts do not add up.
        for (const auto& part : group.parts()) sum += part.amount;
        const QStringList payout = report::payout_lines(e, round2(sum));
        const QStringList person = e.person_lines();
        const QString stem = QStringLiteral("Spesenabrechnung_") + _file_part(e.name) + QLatin1Char('_') + ym;
        const QString title =
            belvaro::tr("Spesenabrechnung {name} {period}", {{"name", e.name}, {"period", report::period_text(project)}});
        r.warnings += report::build_account_pdf(project, owner, firm, group, dir.filePath(stem + QStringLiteral(".pdf")),
                                                title, &r.files, person, get_config().employee_signature);
        const QString book = dir.filePath(stem + QStringLiteral(".xlsx"));
        // The workbook gets the payout lines ahead of the personal ones, while the PDF call above
        // receives the personal lines alone.
        if (write_month_workbook(project, owner, firm, book, mode, groups, title, payout + person)) r.files << book;
    } else if (mode == Mode::Simple) {
        const report::AccountGroup& group = groups.front();
        const QString statement = dir.filePath(simple_statement_name(project));
        const QString title = belvaro::tr("Spesenabrechnung {period}", {{"period", report::period_text(project)}});
        r.warnings += report::build_account_pdf(project, owner, firm, group, statement, title, &r.files);
        // Derived from the PDF's path, so statement and workbook share the stem
        // "Spesenabrechnung_2026-03".
        const QString book = dir.filePath(report::pdf_stem(statement) + QStringLiteral(".xlsx"));
        if (write_month_workbook(project, owner, firm, book, mode, groups)) r.files << book;
    } else {
        const QString konten = dir.filePath(QStringLiteral("Konten"));
        make_path(konten);
        const QString overview = dir.filePath(QStringLiteral("Uebersicht_") + ym + QStringLiteral(".pdf"));
        report::build_overview_pdf(project, owner, firm, overview);
        r.files << overview;
        const auto names = report::account_file_names(groups, project);
        // Marks where the account documents begin in the list. With the overview as the only
        // earlier file it is 1, and the names from index 1 on are those written into "Konten".
        const qsizetype before = r.files.size();
        for (size_t i = 0; i < groups.size(); ++i)
            r.warnings += report::build_account_pdf(project, owner, firm, groups[i], QDir(konten).filePath(names[i]),
                                                    {}, &r.files);
        QSet<QString> written;
        for (qsizetype i = before; i < r.files.size(); ++i) written.insert(QFileInfo(r.files[i]).fileName());
        // Only after all new documents exist: a failure in the loop above leaves the earlier ones
        // in place. An account that no longer has entries loses its old document here.
        remove_stale_documents(konten, ym, written);
        const QString book = dir.filePath(QStringLiteral("Spesen_") + ym + QStringLiteral(".xlsx"));
        if (write_month_workbook(project, owner, firm, book, mode, groups)) r.files << book;
    }

    r.files += outputs::write_journals(project, owner, out);
    write_month_copies(project, out);
    // Has to stay the last step. An error in the journals or copies leaves by exception before it,
    // and the month remains open to another run.
    stamp_closed(project);
    return r;
}

}  // namespace belvaro::builder
