// RAR 2.0 decoding and compression speed over a mixed tree of about 3 MiB (text, noise, long and
// far repeats, a smooth waveform). Set BRISK_BENCH_ARCHIVE to a path to also write the compressed
// archive there, so other readers can be timed on the same bytes.
#include "platform/rar/rar.h"
#include "tests/file/tree.h"
#include "tools/rarwrite/rarwrite.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::vector<rarwrite_filet> corpus(uint64_t* total) {
    std::vector<rarwrite_filet> files;
    *total = 0;
    for (const TreeFile& file : makeTreeFiles()) {
        files.push_back({"data\\" + file.path, file.data, 0x5a210000});
        *total += file.data.size();
    }
    return files;
}

bool named(const char* stored, const void* wanted) {
    return std::strcmp(stored, static_cast<const char*>(wanted)) == 0;
}

// Extracts every member in turn from the compressed (not solid) archive.
void BM_Decode(benchmark::State& state) {
    uint64_t total;
    std::vector<rarwrite_filet> files = corpus(&total);
    std::vector<uint8_t> archive = rarwrite_archive(files, {});
    if (const char* path = std::getenv("BRISK_BENCH_ARCHIVE")) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(archive.data(), 1, archive.size(), f);
            std::fclose(f);
        }
    }
    auto decoder = std::make_unique<rar_unpack20t>();
    std::vector<uint8_t> window(RAR_WINDOW_SIZE), output(4 << 20);
    decoder->window = window.data();
    for (auto _ : state) {
        for (const rarwrite_filet& file : files) {
            rar_extractiont x{output.data(), output.size(), 0, {}};
            if (rar_extract(archive.data(), archive.size(), named, file.name.c_str(), decoder.get(), &x) !=
                RAR_OK)
                state.SkipWithError("extraction failed");
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
    state.counters["ratio"] = static_cast<double>(archive.size()) / static_cast<double>(total);
}

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Compress(benchmark::State& state) {
    uint64_t total;
    std::vector<rarwrite_filet> files = corpus(&total);
    for (auto _ : state) benchmark::DoNotOptimize(rarwrite_archive(files, {false, state.range(0) != 0}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->ArgName("solid")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
