// Decoding speed of the x86 decoder in 64-bit mode over real compiled code: the largest code
// section of the brisk toolbox (texts included, as the crash view makes them). For the comparison,
// time `objdump -d --section=.text` over the same program.
#include "crash/x86.h"
#include "tools/dbgembed/program.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Decode64(benchmark::State& state) {
    std::vector<uint8_t> file;
    exe_programt program;
    std::string error;
    if (!exe_loadFile(BRISK_BENCH_PROGRAM, &file) || !exe_readProgram(file, &program, &error)) {
        state.SkipWithError("cannot read the toolbox program");
        return;
    }
    size_t best = 0;
    for (size_t i = 1; i < program.segments.size(); ++i)
        if (program.segments[i].length > program.segments[best].length) best = i;
    const size_t offset = program.segmentOffsets[best], length = program.segments[best].length;
    if (offset > file.size() || length > file.size() - offset) {
        state.SkipWithError("code section outside the file");
        return;
    }
    std::vector<uint8_t> code(file.begin() + static_cast<long>(offset),
                              file.begin() + static_cast<long>(offset + length));
    code.resize(code.size() + 16, 0); // as captured: zero bytes behind the window
    const intptr_t displacement = reinterpret_cast<intptr_t>(code.data()) -
                                  static_cast<intptr_t>(program.linkBase + program.segments[best].start);
    const uint8_t* end = code.data() + length;
    int64_t instructions = 0;
    char text[DISASM_TEXT_SIZE];
    for (auto _ : state) {
        for (const uint8_t* p = code.data(); p < end; ++instructions)
            p = disasm_inst(p, displacement, text, DISASM_MODE64);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(instructions);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
    state.counters["instructions"] =
        static_cast<double>(instructions / static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_Decode64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
