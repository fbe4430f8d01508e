#pragma once
// Shared pieces of the workspace tests: a log capture and small file helpers.
#include "files.h"
#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace belvaro::wstest {

using testing::LogCapture;
using testing::ScopedCapture;

inline void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

// A fixed local time for created_at.
inline LocalTime fixed_time() { return {QDate(2026, 10, 31), QTime(17, 5, 9)}; }

}  // namespace belvaro::wstest
