/*
 * Starts the program through run(), with extractor::initialize hooked in as init_recognizer.
 */
#include "app.h"
#include "extractor/initialize.h"

int main(int argc, char** argv) {
    belvaro::StartupHooks hooks;
    hooks.init_recognizer = belvaro::extractor::initialize;
    return belvaro::run(argc, argv, hooks);
}
