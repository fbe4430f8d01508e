#pragma once
// Errors raised by the writers of files. Every writer checks every result and
// throws WriteError with the path and the reason; nothing reports success after
// a failed write.
#include <QString>
#include <stdexcept>

namespace belvaro {

class WriteError : public std::runtime_error {
public:
    WriteError(const QString& path, const QString& reason)
        : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
          path_(path), reason_(reason) {}
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

}  // namespace belvaro
