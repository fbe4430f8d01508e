// libFuzzer target: arbitrary answer text against a small client. The answer
// of an AI assistant is pasted by the user or loaded from any file, so the
// reading must end with proposals or the one invalid-input error, whatever
// the bytes. Seeds: fuzz/corpus/ai_answer/.
#include "../bench/tool_settings.h"
#include "ai_mapping.h"
#include "workspace/client.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace belvaro::fuzz {

// Reads the bytes as an answer; aborts on a result that breaks the
// proposals' promises. Any other exception than the invalid-input error
// escapes and fails the run.
void ai_answer(const std::uint8_t* data, std::size_t size) {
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
        for (const auto& p : ai_mapping::parse_response(text, *client)) {
            if (p.name.isEmpty() || p.confidence < 0.0 || p.confidence > 1.0) std::abort();
            if (p.kind != ai_mapping::KIND_CATEGORY && p.kind != ai_mapping::KIND_VENDOR) std::abort();
            if (p.changes() && !p.problem.isEmpty()) std::abort();
        }
    } catch (const ai_mapping::InvalidInputError&) {
        // an unusable answer: the one expected error
    }
}

}  // namespace belvaro::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    std::setlocale(LC_NUMERIC, "C");
    // The default settings in memory; no user's settings file is read.
    static QTemporaryDir sandbox;
    use_default_settings(sandbox, QStringLiteral("fuzz_ai_answer"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    belvaro::fuzz::ai_answer(data, size);
    return 0;
}
