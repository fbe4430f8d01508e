#pragma once
// Where the program lives and where it keeps its own files: program folder,
// portable folder, data folder (settings and "Logs"), the stored form of folder
// paths and the suggested working folder.
//
// Three ways of running: portable (a "portable.txt" beside the executable or
// in the folder above it; data in "Daten" of the portable folder), installed
// (data in the per-user data folder + "ORVANT/Belvaro") and development run
// (data in the source folder, no portable mode).
#include "platform.h"

#include <QString>
#include <optional>

namespace belvaro {

inline constexpr char PORTABLE_MARKER[] = "portable.txt";

bool is_compiled();      // false only in a development run
QString code_dir();      // the source folder
QString exe_path();      // the running executable, absolute, links resolved
QString exe_dir();       // the program folder (the source folder in a development run)

// The portable folder, looked up afresh at each call; none in a development run.
std::optional<QString> portable_root();
bool is_portable();

// The data folder: settled and created at the first successful call, the same
// path for the rest of the process. Throws WriteError when it cannot be created.
QString data_dir();

// The portable "Daten" folder that failed the write probe (the data then went
// to the installed data folder), else "". Settles the data folder first.
QString data_fallback();

// data_dir() + "Logs", created at every call. Throws WriteError on failure.
QString logs_dir();

// The form in which a folder path is kept in the settings: relative to the
// portable folder when it lies inside it ("." for the folder itself), else
// the text unchanged.
QString store_path(const QString& p);

// The inverse of store_path: a relative stored text joined onto the portable
// folder (or the program folder when not portable); "" and absolute paths
// come back unchanged.
QString resolve_path(const QString& p);

// The working folder the first-run setup suggests (not created).
QString default_workspace();

// Test seam: replaces the process environment the functions above read and
// forgets the settled data folder and the fallback note.
void reset_paths_for_tests(const platform::Environment& env);

// Steps of settling the data folder, open for tests.
QString _appdata_dir();                       // the installed data folder (not created)
bool _writable(const QString& d);             // write probe with ".schreibtest"
void _migrate_legacy(const QString& target);  // one-time copy of an old config.json

}  // namespace belvaro
