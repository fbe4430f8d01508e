// The kill test's saver: writes a month, the settings and a client file in a
// tight loop, alternating between the two states of kill_states.h, and
// prints one line after each complete round. Runs until it is killed.
//   belvaro_kill_saver ROOT
#include "kill_states.h"
#include "paths.h"

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: belvaro_kill_saver ROOT\n");
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");
    const QString root = QString::fromLocal8Bit(argv[1]);
    belvaro::reset_paths_for_tests(kill_states::environment(root));
    belvaro::Project months[2] = {kill_states::month(root, 0), kill_states::month(root, 1)};
    belvaro::Config settings[2] = {kill_states::settings(0), kill_states::settings(1)};
    try {
        for (unsigned long round = 0;; ++round) {
            const int s = int(round % 2);
            months[s].save_without_touch();
            settings[s].save();
            // A fresh object each round: one that saved its record already
            // would not write it again unchanged.
            kill_states::client(root, s)->save();
            std::printf("%lu\n", round);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
        return 1;
    }
}
