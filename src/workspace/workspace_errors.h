#pragma once
// Errors of the workspace unit: records that cannot be read, missing template
// files and columns, months that already exist, settings that belong to the
// company. Every one carries a message fit for the user or the log.
#include <QString>

#include <stdexcept>

namespace belvaro::workspace {

class WorkspaceError : public std::runtime_error {
public:
    explicit WorkspaceError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A file or folder that must be there is missing; the message is its full path.
class NotFoundError : public WorkspaceError {
public:
    using WorkspaceError::WorkspaceError;
};

// A file that cannot be opened or read (the message names path and reason).
class ReadError : public WorkspaceError {
public:
    using WorkspaceError::WorkspaceError;
};

// A file that was read but does not hold what it must (bad UTF-8, bad JSON,
// wrong shape, a required key or column missing).
class FormatError : public WorkspaceError {
public:
    using WorkspaceError::WorkspaceError;
};

// Taking over a month whose folder already holds a state file; the message is
// that folder's path.
class AlreadyExistsError : public WorkspaceError {
public:
    using WorkspaceError::WorkspaceError;
};

// A company-level member reached through an employee without a company; the
// message is the member's name.
class AttributeError : public WorkspaceError {
public:
    using WorkspaceError::WorkspaceError;
};

}  // namespace belvaro::workspace
