// libFuzzer target: arbitrary answer text against a small client. The answer
// of an AI assistant is pasted by the user or loaded from any file, so the
// reading must end with proposals or the one invalid-input error, whatever
// the bytes.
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

namespace {

struct Setup {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> sandbox;
    std::shared_ptr<belvaro::Client> client;

    Setup() {
        static int argc = 1;
        static char name[] = "fuzz_ai_answer";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        // The default settings in memory; no user's settings file is read.
        sandbox = std::make_unique<QTemporaryDir>();
        use_default_settings(*sandbox, QStringLiteral("fuzz_ai_answer"));

        client = std::make_shared<belvaro::Client>();
        client->folder = sandbox->filePath(QStringLiteral("kunden/fuzz"));
        client->name = QStringLiteral("Fuzz AG");
        client->accounts = {{QStringLiteral("1020"), QStringLiteral("Bank")},
                            {QStringLiteral("6500"), QStringLiteral("Büromaterial")},
                            {QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                            {QStringLiteral("6641"), QStringLiteral("Verpflegung auswärts")}};
        client->category_map.set(QStringLiteral("Verpflegung"), QStringLiteral("6641"));
        client->vendor_map.set(QStringLiteral("SBB"), QStringLiteral("6640"));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto proposals = belvaro::ai_mapping::parse_response(text, *setup.client);
        for (const auto& p : proposals) {
            if (p.name.isEmpty() || p.confidence < 0.0 || p.confidence > 1.0) std::abort();
            if (p.kind != belvaro::ai_mapping::KIND_CATEGORY && p.kind != belvaro::ai_mapping::KIND_VENDOR)
                std::abort();
            if (p.changes() && !p.problem.isEmpty()) std::abort();
        }
    } catch (const belvaro::ai_mapping::InvalidInputError&) {
        // an unusable answer: the one expected error
    }
    return 0;
}
