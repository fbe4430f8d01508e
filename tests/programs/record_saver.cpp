// The other window of the shared-file tests: loads the client of a folder,
// makes the changes its arguments name and saves it, as a second program on
// the same working folder does.
//   belvaro_record_saver CLIENT_FOLDER [vendor KEY VALUE | unvendor KEY | chart NUMBER NAME]...
#include "workspace/client.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: belvaro_record_saver CLIENT_FOLDER [vendor KEY VALUE | unvendor KEY | chart NUMBER NAME]...\n");
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");
    try {
        const auto client = belvaro::Client::load(QString::fromLocal8Bit(argv[1]));
        for (int i = 2; i < argc;) {
            const auto arg = [&](int k) { return i + k < argc ? QString::fromLocal8Bit(argv[i + k]) : QString(); };
            if (!std::strcmp(argv[i], "vendor") && i + 2 < argc) {
                client->vendor_map.set(arg(1), arg(2));
                i += 3;
            } else if (!std::strcmp(argv[i], "unvendor") && i + 1 < argc) {
                client->vendor_map.erase(arg(1));
                i += 2;
            } else if (!std::strcmp(argv[i], "chart") && i + 2 < argc) {
                client->accounts = {{arg(1), arg(2)}};
                i += 3;
            } else {
                std::fprintf(stderr, "unknown change: %s\n", argv[i]);
                return 2;
            }
        }
        client->save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
