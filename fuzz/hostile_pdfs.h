#pragma once
// Small hand-made PDF files that try to make reading cost without end or
// misbehave: forms drawn inside each other, a stream that inflates to a
// gigabyte, piles of saved states and operands (also in annotations'
// appearances and after an inline image), numbers no integer holds, a page
// that is costly to draw, pictures larger than memory, a costly shading and
// pattern, many pages, annotations and objects, object numbers beyond the
// file's size, text drawn invisibly, a content that is no stream and page
// trees that loop. Written by code (for the fuzz corpora, the regression tests and the
// benchmark), never kept as copies.
#include <QByteArray>
#include <QString>

#include <vector>

namespace belvaro::hostile {

struct HostilePdf {
    QString name;      // a file name, "….pdf"
    QByteArray bytes;  // the whole file
};

// How large the costly inputs are made. `full` makes them as found in the
// wild (a 1 GiB stream, 20 million "q", 10,000 pages: seconds to write);
// otherwise they stay large enough to pass every bound of reading yet quick
// to write.
// `seed` makes the saved states, the annotations and the objects only as
// many as pass their bounds, for the fuzz corpora: a mutation that spoils the file's structure so that the look
// at the page finds none hands the PDF library every "q" there is.
struct Scale {
    bool full = false;
    bool seed = false;
};

// Every hostile input, in a fixed order with distinct names.
std::vector<HostilePdf> hostile_pdfs(Scale scale = {});

// One page whose only text is `line`, drawn invisibly in the way `how`
// names: "mode3" (render mode 3), "white" (white on the white page) or
// "tiny" (1 pt type); any other word draws it visibly.
QByteArray invisible_line_pdf(const QByteArray& line, const QByteArray& how);

}  // namespace belvaro::hostile
