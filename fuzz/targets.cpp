/*
 * Feeds arbitrary bytes to the program's readers and turns a broken promise into a crash. Most
 * targets write the bytes below the scratch folder through input_file() and call the reader on
 * that path; the others decode them as text. Error types a reader may throw are caught here; any
 * other exception escapes and ends the run, as does abort() on a wrong result. Callers get a
 * function from targets() or find_target(). prepare_fuzz_process() has to run first, because the
 * config target deletes the program's data folder.
 */
#include "targets.h"

#include "ai_mapping.h"
#include "config.h"
#include "errors.h"
#include "extractor/extractor.h"
#include "extractor/receipt.h"
#include "extractor/vat.h"
#include "extractor/vendor.h"
#include "files.h"
#include "paths.h"
#include "platform.h"
#include "processor.h"
#include "project.h"
#include "report/account_pdf.h"
#include "workspace/chart_import.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/text_file.h"
#include "workspace/workspace.h"
#include "workspace/workspace_errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <memory>

namespace belvaro::fuzz {

namespace {

QByteArray bytes_of(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A clean folder below the scratch folder holding `name` with the input bytes.
QString input_file(const QString& folder, const QString& name, const std::uint8_t* data, std::size_t size) {
    QDir dir(QDir(scratch_dir()).filePath(folder));
    // A file left by an earlier input, such as an output PDF, could change the result and make a
    // fault impossible to repeat from its input alone, so each run starts with an empty folder.
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    const QString path = dir.filePath(name);
    write_direct(path, bytes_of(data, size));
    return path;
}

// A shared, never changed copy of the default recognition settings.
const RecognitionSettings& default_settings() {
    // Built from a default Config rather than the saved one, so that the same input takes the same
    // path on every run.
    static const RecognitionSettings settings = recognition_settings_of(Config{});
    return settings;
}

void process_pdf(const std::uint8_t* data, std::size_t size) {
    // Never throws: every fault of the file is an entry.
    const QString path = input_file(QStringLiteral("pdf"), QStringLiteral("beleg.pdf"), data, size);
    // The month is fixed, here and in recognisers(), so the outcome depends on the input bytes and
    // not on today's date.
    const EntryPtr e = processor::process_pdf(path, {2026, 5});
    // A file that cannot be read must still give an entry that points back to it. A null entry or
    // another path counts as a fault.
    if (!e || e->source_path != path) std::abort();
}

void page_text(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("text"), QStringLiteral("beleg.pdf"), data, size);
    try {
        const int pages = extractor::get_pdf_page_count(path);
        // The count comes from the input itself, so the loop is capped to bound the time: of a
        // file with 500 pages only pages 0 to 7 are read.
        for (int i = 0; i < pages && i < 8; ++i) (void)extractor::page_text_layer(path, i);
    } catch (const extractor::PdfError&) {
    }
}

void recognisers(const std::uint8_t* data, std::size_t size) {
    // Invalid UTF-8 becomes replacement characters, so any byte sequence yields a text and no
    // input is turned away here.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const RecognitionSettings& s = default_settings();
    (void)extractor::parse_amount(text);
    for (const QString& line : text.split(QLatin1Char('\n'))) (void)extractor::parse_amount(line);
    const auto total = extractor::find_total(text, s);
    (void)extractor::find_tip(text, total.value_or(0.0));
    (void)extractor::find_date_time(text, extractor::TargetMonth{2026, 5});
    (void)extractor::find_vat_table(text, s);
    (void)extractor::find_rate_in_text(text, s);
    (void)extractor::detect_vendor(text, s);
    (void)extractor::detect_currency(text);
    (void)extractor::build_receipt(text, {1}, extractor::TargetMonth{2026, 5}, s);
}

void chart_csv(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("chart"), QStringLiteral("kontenplan.csv"), data, size);
    (void)workspace::parse_accounts_csv(workspace::read_text_file(path));
}

void config(const std::uint8_t* data, std::size_t size) {
    const QString path = Config::config_path();
    // Wipes the whole data folder, which must already point into the scratch folder by now. This
    // also removes what an earlier damaged file left behind, such as the copy set aside.
    QDir(data_dir()).removeRecursively();
    QDir().mkpath(data_dir());
    write_direct(path, bytes_of(data, size));
    // A damaged file is set aside and reported, never thrown.
    const Config c = Config::load();
    (void)config_bytes(c);
    // Leaves an empty folder, so that no other target in this process picks up these settings.
    QDir(data_dir()).removeRecursively();
    QDir().mkpath(data_dir());
}

void month(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("month"), STATE_FILE_NAME, data, size);
    ProjectPtr p;
    try {
        p = Project::load(path);
    } catch (const LoadError&) {
        return;
    }
    // What was read writes back and reads again as the same month.
    const QByteArray once = p->to_json_bytes();
    write_direct(path, once);
    // Stands outside the try block: a LoadError for a file the program has just written itself is
    // a fault and must escape.
    if (Project::load(path)->to_json_bytes() != once) std::abort();
}

void client(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("client"), QStringLiteral("kunde.json"), data, size);
    ClientPtr c;
    try {
        c = Client::load(QFileInfo(path).absolutePath());
    } catch (const workspace::WorkspaceError&) {
        return;
    }
    // Round trip in memory, compared by value through the pointers. An exception from from_json()
    // is not caught, since a client that loaded must also read back.
    if (!(*Client::from_json(c->to_json()) == *c)) std::abort();
}

void employee(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("employee"), QStringLiteral("mitarbeiter.json"), data, size);
    try {
        (void)Employee::load(QFileInfo(path).absolutePath());
    } catch (const workspace::WorkspaceError&) {
    }
}

void workspace_file(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("workspace"), QStringLiteral("kanzlei.json"), data, size);
    // A damaged file is noted, never thrown.
    (void)Workspace::open(QFileInfo(path).absolutePath());
}

// A one-page cover, made once with qpdf.
const QByteArray& cover_pdf() {
    static const QByteArray bytes = [] {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        // A page in the page tree has to be an indirect object, hence makeIndirectObject(); false
        // appends the page at the end.
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        QPDFWriter w(pdf);
        w.setOutputMemory();
        w.write();
        auto buffer = w.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }();
    return bytes;
}

void receipt_stamp(const std::uint8_t* data, std::size_t size) {
    const QString path = input_file(QStringLiteral("stamp"), QStringLiteral("beleg.pdf"), data, size);
    const QString out = QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("6640_Reise.pdf"));
    // An unreadable receipt is a warning of the document, not a failure.
    (void)report::write_account_pdf(cover_pdf(), QStringLiteral("6640"),
                                    {report::ReceiptFile{1, path, QStringLiteral("beleg.pdf")}}, out,
                                    QStringLiteral("Treuhand AG"));
}

// The answer of an AI assistant, pasted by the user or loaded from any file,
// against a small client: proposals or the one invalid-input error.
void ai_answer(const std::uint8_t* data, std::size_t size) {
    // Built once and shared by all runs. parse_response() takes the client as const, so one input
    // leaves no trace in it for the next.
    static const ClientPtr client = [] {
        auto c = std::make_shared<Client>();
        c->folder = QStringLiteral("/nonexistent/kunden/fuzz");  // never written: parsing changes nothing
        c->name = QStringLiteral("Fuzz AG");
        c->accounts = {{QStringLiteral("1020"), QStringLiteral("Bank")},
                       {QStringLiteral("6500"), QStringLiteral("Büromaterial")},
                       {QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                       {QStringLiteral("6641"), QStringLiteral("Verpflegung auswärts")}};
        c->category_map.set(QStringLiteral("Verpflegung"), QStringLiteral("6641"));
        c->vendor_map.set(QStringLiteral("SBB"), QStringLiteral("6640"));
        return c;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        // What must hold for each proposal, whatever the answer says. A confidence of 7 in the
        // JSON, for example, has to arrive here as 1.0.
        for (const auto& p : ai_mapping::parse_response(text, *client)) {
            if (p.name.isEmpty() || p.confidence < 0.0 || p.confidence > 1.0) std::abort();
            if (p.kind != ai_mapping::KIND_CATEGORY && p.kind != ai_mapping::KIND_VENDOR) std::abort();
            // apply_proposals() passes over a proposal with a problem, so such a one must not
            // claim to change anything.
            if (p.changes() && !p.problem.isEmpty()) std::abort();
        }
    } catch (const ai_mapping::InvalidInputError&) {
        // an unusable answer: the one expected error
    }
}

}  // namespace

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"process_pdf", process_pdf}, {"page_text", page_text}, {"recognisers", recognisers},
        {"chart_csv", chart_csv},     {"config", config},       {"month", month},
        {"client", client},           {"employee", employee},   {"workspace", workspace_file},
        {"receipt_stamp", receipt_stamp}, {"ai_answer", ai_answer},
    };
    return all;
}

TargetFn find_target(std::string_view name) {
    for (const Target& t : targets())
        if (name == t.name) return t.run;
    return nullptr;
}

QString scratch_dir() {
    // Qt replaces the XXXXXX with random characters, so fuzz processes running side by side get
    // folders of their own. The static object removes its folder at normal exit.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("belvaro-fuzz-XXXXXX")));
    return dir.path();
}

void prepare_fuzz_process() {
    platform::Environment env;
    env.exe_path = QDir(scratch_dir()).filePath(QStringLiteral("bin/belvaro"));
    env.home = QDir(scratch_dir()).filePath(QStringLiteral("home"));
    env.code_dir = QDir(scratch_dir()).filePath(QStringLiteral("src"));
    // From here on the program's own folders lie below the scratch folder; without this the config
    // target would delete the real data folder.
    reset_paths_for_tests(env);
    reset_config_for_tests();
    extractor::set_tesseract_program(QString());
    // A render gives up well within the fuzzer's time for one input; the
    // program's own limit is the tests' and the benchmark's to hold.
    extractor::set_page_render_time_limit_for_tests(std::chrono::milliseconds(500));
    extractor::silence_pdf_library();
}

}  // namespace belvaro::fuzz
