#pragma once
// Errors raised by the writers of files. Every writer checks every result and
// throws WriteError with the path and the reason; nothing reports success after
// a failed write.
#include <QString>
#include <stdexcept>

namespace belvaro {

class WriteError : public std::runtime_error {
public:
    // `access_denied`: the system refused the write (no permission, a
    // read-only file system), as opposed to a full disk or a bad path.
    WriteError(const QString& path, const QString& reason, bool access_denied = false)
        : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
          path_(path), reason_(reason), access_denied_(access_denied) {}
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }
    bool access_denied() const { return access_denied_; }

private:
    QString path_;
    QString reason_;
    bool access_denied_ = false;
};

}  // namespace belvaro
