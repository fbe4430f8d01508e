// belvaro-mapping CLIENT_FOLDER [ANSWER_FILE]
//
// Without an answer: prints the mapping request of the client in
// CLIENT_FOLDER, then "request: V vendors, T ms". With an answer file: one
// JSON line per proposal (or {"error": message}), then "N proposals, M with
// a problem, T ms". Uses the default settings in memory and writes nothing.
// The benchmark of building the request and checking an answer.
#include "ai_mapping.h"
#include "json_util.h"
#include "money.h"
#include "tool_settings.h"
#include "workspace/client.h"
#include "workspace/text_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <exception>

using namespace belvaro;

namespace {

const char* const USAGE = "belvaro-mapping CLIENT_FOLDER [ANSWER_FILE]";

int usage(const char* why) { return usage_error(why, USAGE); }

std::string ms_since(const QElapsedTimer& t) { return fixed_text(double(t.nsecsElapsed()) / 1e6, 1); }

void print_line(const ojson& j) {
    std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE)) return *answered;
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) return usage("wrong number of arguments");
    const QString folder = args[1];
    if (!QFileInfo(folder).isDir()) return usage("CLIENT_FOLDER is no folder");

    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return usage("no temporary folder");
    use_default_settings(sandbox, QStringLiteral("belvaro-mapping"));

    ClientPtr client;
    try {
        client = Client::load(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client cannot be read: %s\n", e.what());
        return 1;
    }

    QElapsedTimer t;
    if (args.size() == 2) {
        t.start();
        const QString text = ai_mapping::request_text(*client);
        const std::string ms = ms_since(t);
        const auto vendors = ai_mapping::build_request(*client)["vendors"].size();
        std::printf("%s\nrequest: %d vendors, %s ms\n", text.toStdString().c_str(), int(vendors), ms.c_str());
        return 0;
    }

    QString answer;
    try {
        answer = workspace::read_text_file(args[2]);
    } catch (const std::exception& e) {
        return usage(e.what());
    }
    t.start();
    std::vector<ai_mapping::Proposal> proposals;
    try {
        proposals = ai_mapping::parse_response(answer, *client);
    } catch (const ai_mapping::InvalidInputError& e) {
        ojson j = ojson::object();
        j["error"] = e.message();
        print_line(j);
    }
    const std::string ms = ms_since(t);
    int with_problem = 0;
    for (const auto& p : proposals) {
        ojson j = ojson::object();
        j["kind"] = p.kind;
        j["name"] = p.name;
        j["current"] = p.current;
        j["account"] = p.account;
        j["confidence"] = p.confidence;
        j["reason"] = p.reason;
        j["problem"] = p.problem;
        j["changes"] = p.changes();
        print_line(j);
        if (!p.problem.isEmpty()) ++with_problem;
    }
    std::printf("%d proposals, %d with a problem, %s ms\n", int(proposals.size()), with_problem, ms.c_str());
    return 0;
}
