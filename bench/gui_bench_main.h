#pragma once
// The main of benchmarks that paint or read PDFs: a GUI application object on
// the offscreen platform (unless a display is chosen) and the C numeric locale.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>

inline int run_gui_benchmarks(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
