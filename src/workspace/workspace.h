#pragma once
// The working folder of a practice: "kanzlei.json" with the firm name,
// "kunden" with one folder per client, "_archiv" with archived clients.
#include "workspace/client.h"

#include <QString>

#include <optional>
#include <vector>

namespace belvaro {

struct Workspace {
    QString root;
    QString firm_name;

    // Not saved: why "kanzlei.json" could not be read ("" when it could). The
    // firm name is then empty; the folder still opens.
    QString load_warning;
    // Not saved: the record as last read or written (see save).
    std::optional<ojson> snapshot = {};

    QString clients_dir() const;  // root/"kunden"
    QString file() const;         // root/"kanzlei.json"

    // The workspace of that folder, with the firm name of "kanzlei.json" when
    // the file exists. Creates nothing. A damaged file is logged under
    // "workspace" and noted in load_warning; it never makes opening fail.
    static Workspace open(const QString& root);
    // Writes "kanzlei.json" (temporary file and rename), creating the folder,
    // when the firm name changed since the file was last read or written here
    // (or the file is missing). Throws WriteError.
    void save();
    bool is_initialized() const;
    // The saved fields as the file holds them.
    ojson record() const;

    // Every readable client, fresh objects sorted by name (case-insensitive).
    // A damaged "kunde.json" is left out, logged at ERROR under "workspace"
    // and noted once per run in CLIENT_FILE_NOTES.
    std::vector<ClientPtr> clients() const;

    // A new client with a unique id from its name (id, id-2, …), its chart
    // from the template (id "" = the default), saved. Throws what the template
    // or the save throws.
    ClientPtr create_client(const QString& name, bool with_template = true, const QString& template_id = {}) const;

    // Moves the client's folder to "_archiv/<folder name>" ("-2", "-3" … when
    // taken) and returns the new place. From then on every object of that
    // client, and every month it owns, refuses to save. Throws WriteError.
    QString archive_client(const Client& client) const;
};

}  // namespace belvaro
