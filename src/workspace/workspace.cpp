/*
 * Manages a practice folder on disk: its firm record, the list of its clients, and creating and
 * archiving them. Workspace::open takes a snapshot only when the record file was read without a
 * problem, and save passes it to save_record to decide whether and how to write. Clients are
 * loaded from their folders on each call and not kept here. The set of client files already noted
 * is shared by all Workspace objects of the process.
 */
#include "workspace/workspace.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "log.h"
#include "text/pytext.h"
#include "workspace/record_file.h"
#include "workspace/workspace_errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

namespace belvaro {

namespace {

// Every path ever noted in CLIENT_FILE_NOTES.
QSet<QString>& client_files_seen() {
    // Kept apart from CLIENT_FILE_NOTES, so a note taken out of that list is not added again
    // during the same run.
    static QSet<QString> seen;
    return seen;
}

// Copies a folder with all its content (for a move across file systems).
void copy_tree(const QString& from, const QString& to) {
    make_path(to);
    const QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString target = QDir(to).filePath(fi.fileName());
        // A link to a folder is not descended into, since one pointing to a parent folder would
        // make the recursion endless; it goes to QFile::copy like a file.
        if (fi.isDir() && !fi.isSymLink()) {
            copy_tree(fi.filePath(), target);
        } else if (QFile file(fi.filePath()); !file.copy(target)) {
            throw file_error(target, file);
        }
    }
}

}  // namespace

QString Workspace::clients_dir() const { return QDir(root).filePath(QStringLiteral("kunden")); }

QString Workspace::file() const { return QDir(root).filePath(QStringLiteral("kanzlei.json")); }

Workspace Workspace::open(const QString& root) {
    Workspace ws;
    ws.root = root;
    const QString path = ws.file();
    if (!QFileInfo::exists(path)) return ws;
    QString problem;
    if (auto bytes = read_file(path)) {
        std::string error;
        auto j = parse_json(bytes->toStdString(), &error);
        // The first check that fails sets the problem. A missing or null "firm_name" sets none and
        // just leaves the name empty.
        if (!j) problem = QString::fromStdString(error);
        else if (!j->is_object()) problem = QStringLiteral("kein JSON-Objekt");
        else if (auto it = j->find("firm_name"); it != j->end() && !it->is_null()) {
            if (it->is_string()) ws.firm_name = QString::fromStdString(it->get<std::string>());
            else problem = QStringLiteral("\"firm_name\": kein Text");
        }
        // Built with record() and not from the parsed JSON, so that save compares like with like.
        // After a problem it stays empty, and the next save writes the record whole.
        if (problem.isEmpty()) ws.snapshot = ws.record();
    } else {
        problem = QStringLiteral("nicht lesbar");
    }
    if (!problem.isEmpty()) {
        ws.load_warning = QDir::toNativeSeparators(path) + QStringLiteral(": ") + problem;
        log::get("workspace")->error("Kanzleidatei defekt: {} ({})", QDir::toNativeSeparators(path).toStdString(),
                                     problem.toStdString());
    }
    return ws;
}

ojson Workspace::record() const {
    ojson j = ojson::object();
    j["firm_name"] = firm_name;
    return j;
}

void Workspace::save() {
    make_path(root);
    // The only field is written whole: a changed firm name wins, an
    // unchanged one is not written.
    const auto written = workspace::save_record(file(), record(), snapshot, {}, [](const ojson& j) { return j; });
    // Updated only after a successful write: when save_record throws, the old snapshot remains and
    // the next save still sees the change.
    if (written) snapshot = *written;
}

bool Workspace::is_initialized() const { return QFileInfo::exists(file()); }

std::vector<ClientPtr> Workspace::clients() const {
    std::vector<ClientPtr> out;
    const QDir dir(clients_dir());
    if (!dir.exists()) return out;
    QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                        QDir::NoSort);
    // Sorting by folder name first gives the stable sort below a fixed starting order, so clients
    // whose names compare equal keep the same order on each call.
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : entries) {
        const QString folder = dir.filePath(entry);
        const QString file = QDir(folder).filePath(QStringLiteral("kunde.json"));
        // Also skips plain files lying in the folder, as no path can lead through them.
        if (!QFileInfo::exists(file)) continue;
        try {
            out.push_back(Client::load(folder));
        } catch (const workspace::WorkspaceError& err) {
            // Never silently: a client that vanishes from the list is logged
            // and shown to the user once.
            const QString note = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
            log::get("workspace")->error("Kundendatei defekt: {} ({})", note.toStdString(), err.message().toStdString());
            if (!client_files_seen().contains(note)) {
                client_files_seen().insert(note);
                CLIENT_FILE_NOTES.append(note);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const ClientPtr& a, const ClientPtr& b) {
        return text::name_less(a->name, b->name);
    });
    return out;
}

ClientPtr Workspace::create_client(const QString& name, bool with_template, const QString& template_id) const {
    const QString base = _slug(name);
    const QDir dir(clients_dir());
    const QString candidate = free_name(dir.path(), base);
    auto c = std::make_shared<Client>();
    c->id = candidate;
    const QString trimmed = text::strip(name);
    // A name made only of spaces leaves nothing to show, so the id takes its place.
    c->name = trimmed.isEmpty() ? candidate : trimmed;
    c->created_at = now_iso();
    c->folder = dir.filePath(candidate);
    // Comes before the save, so a template that cannot be read throws before the client is
    // written.
    if (with_template) c->load_template(template_id);
    c->save();
    return c;
}

QString Workspace::archive_client(const Client& client) const {
    const QDir archive(QDir(root).filePath(QStringLiteral("_archiv")));
    make_path(archive.path());
    // Cleaning removes a trailing slash, without which fileName() below would return an empty
    // string: "kunden/abc/" has to give "abc".
    const QString folder = QDir::cleanPath(QFileInfo(client.folder).absoluteFilePath());
    if (!QFileInfo(folder).isDir()) throw system_error(folder, ENOENT);
    const QString base = QFileInfo(folder).fileName();
    const QString target = archive.filePath(free_name(archive.path(), base));
    // A rename either moves the whole folder or fails; any failure, whatever its cause, leads to
    // the copy below.
    if (QDir().rename(folder, target)) {
        workspace::mark_archived(client);
        return target;
    }
    // Another file system: copy everything, then remove the original. Once
    // the copy is complete the client counts as archived.
    copy_tree(folder, target);
    // Marked before the removal, because that can fail halfway and throw. The copy is complete by
    // then, and nothing may be saved into the remains of the old folder.
    workspace::mark_archived(client);
    if (!QDir(folder).removeRecursively()) throw WriteError(folder, belvaro::tr("Ordner kann nicht vollständig entfernt werden"));
    return target;
}

}  // namespace belvaro
