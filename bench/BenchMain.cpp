// nodemsg_bench: every figure of the plug-in's speed and size in one run (see
// TerminalBench.cpp for the native engine, ImageFigures.cpp for the image's).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
