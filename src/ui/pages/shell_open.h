#pragma once
// Hands folders and files to the desktop's default open action (the file
// manager for a folder, the registered program for a file). The action sits
// behind a replaceable function so tests run without a desktop.
#include <QString>

#include <functional>
#include <stdexcept>

namespace belvaro::ui {

// The desktop refused to open a path (no program to open it with).
class ShellRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asks the desktop to open `path`; returns false when it refused.
using ShellOpenFn = std::function<bool(const QString& path)>;

// Replaces the open action; returns the previous one. An empty function
// restores the desktop's own.
ShellOpenFn set_shell_open(ShellOpenFn fn);

// Creates `path` with every missing parent (an existing folder is fine), then
// opens it in the file manager. A folder that cannot be made raises WriteError
// before the desktop is asked; a refusal raises ShellRefused naming the
// path.
void open_in_explorer(const QString& path);

// Opens the file at `path` in its default program, without testing first; a
// refusal raises ShellRefused naming the path.
void open_in_explorer_file(const QString& path);

}  // namespace belvaro::ui
