#pragma once
// The CSV reading shared by the template files and the chart import.
#include <QString>
#include <QStringList>

#include <vector>

namespace belvaro::workspace {

// Splits CSV text into rows of cells. A field that starts with a double quote
// runs to the next double quote that is not doubled (a doubled one stands for
// one quote; separators and line breaks inside belong to the field; text after
// the closing quote is appended); an unclosed quote runs to the end of the
// text. A quote inside an unquoted field is an ordinary character. Records end
// at LF, CR LF or a lone CR. Cells are not trimmed. An empty line gives an
// empty row; a line of separators only gives a row of empty cells.
std::vector<QStringList> csv_rows(const QString& text, QChar separator);

}  // namespace belvaro::workspace
