#pragma once
// Multi-page receipt PDFs for the assembly and processing tests: each page
// carries its own lines of text in the text layer, top to bottom.
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fixtures {

// One page per element; each element's lines ("\n") drawn from the top.
void write_pages_pdf(const QString& path, const QStringList& pages);

// A file that is no PDF at all.
void write_junk_file(const QString& path);

}  // namespace fixtures
