#pragma once
// What the parts of the month unit share: a receipt's saved form, the record
// of what a month last read or wrote, the month writer's entry points and the
// readers of JSON values. Included by src/project/*.cpp only.
#include "project.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace belvaro {

struct SavedEntryForm {
    ReceiptEntry fields;  // the stored fields the bytes came from, sharing their texts
    QByteArray whole;     // bytes that hold them
    qsizetype at = 0;
    qsizetype size = 0;

    std::string_view bytes() const { return std::string_view(whole.constData() + at, size_t(size)); }
};

namespace project_detail {

// The fields of a month besides its receipts.
struct MonthHead {
    QString name;
    int year = 0;
    int month = 0;
    QString output_dir;
    std::optional<QString> template_path;
    QString created_at;
    QString updated_at;
    QString closed_at;

    static MonthHead of(const Project& p) {
        return {p.name, p.year, p.month, p.output_dir, p.template_path, p.created_at, p.updated_at, p.closed_at};
    }
    bool operator==(const MonthHead&) const = default;
    // Equal but perhaps for the folder, which the month takes from where it
    // was opened.
    bool same_but_folder(const MonthHead& o) const {
        MonthHead moved = o;
        moved.output_dir = output_dir;
        return *this == moved;
    }
};

// Where a receipt's object lies in the bytes written.
struct Piece {
    qsizetype at = 0;
    qsizetype size = 0;
};
using Pieces = std::vector<Piece>;

// Sink that compares the bytes handed to it with `size` bytes at `data`.
struct CompareSink {
    const char* data;
    qsizetype size;
    qsizetype at = 0;
    bool same = true;
    void operator()(std::string_view chunk) {
        if (!same) return;
        same = at + qsizetype(chunk.size()) <= size && std::memcmp(data + at, chunk.data(), chunk.size()) == 0;
        at += qsizetype(chunk.size());
    }
    bool whole() const { return same && at == size; }
};

// Writes the month to `sink` in its saved form. `pieces`: filled with the
// place of every receipt. `keep_fresh`: a receipt written from its fields
// keeps its bytes as its saved form.
void write_month(const Project& p, const Project::JsonSink& sink, Pieces* pieces = nullptr, bool keep_fresh = false);
// Gives a receipt without a saved form one, made from its fields.
void renew_saved_form(const ReceiptEntry& e);

// Every receipt keeps its object in `whole` (the bytes the pieces were
// written to) as its saved form.
void keep_pieces(const Project& p, const QByteArray& whole, const Pieces& pieces);
// The record of a month whose receipts all have their saved forms.
std::shared_ptr<const Project::SyncRecord> record_of(const Project& p, qsizetype size,
                                                     std::optional<QByteArray> file_bytes);
// Writes the month as `r` recorded it.
void write_recorded(const Project::SyncRecord& r, const Project::JsonSink& sink);

// Readers of JSON values; each throws LoadError naming `key` for a value of
// the wrong type.
[[noreturn]] void bad_value(const char* key);
QString text_of(const ojson& v, const char* key);
std::optional<QString> opt_text_of(const ojson& v, const char* key);

}  // namespace project_detail

struct Project::SyncRecord {
    project_detail::MonthHead head;
    std::vector<std::shared_ptr<SavedEntryForm>> forms;  // the receipts as written, in order
    qsizetype size = 0;                                  // of the written form
    // The file's own bytes when they are not the month's written form (a
    // file written by hand or by another version).
    std::optional<QByteArray> file_bytes;
};

}  // namespace belvaro
