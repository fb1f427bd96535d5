// The resampler kernels on the two sizes the engine meets most: a 640 × 200 picture adjusted to
// 1024 × 256, and a 1024 × 1024 picture halved. Reported as destination pixels per second.
#include "image/resize.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using kernelt = void (*)(const imaget*, imaget*, int, int);

void resize(benchmark::State& state, kernelt kernel) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int newWidth = static_cast<int>(state.range(2)), newHeight = static_cast<int>(state.range(3));
    // Source pixels, the spare row and the zeroed bytes behind it.
    std::vector<unsigned char> from(static_cast<size_t>(height + 1) * width * 4 + 20 * height);
    std::mt19937 random(7);
    for (size_t i = 0; i < static_cast<size_t>(height + 1) * width * 4; ++i)
        from[i] = static_cast<unsigned char>(random());
    std::vector<unsigned char> to(static_cast<size_t>(newWidth) * newHeight * 4);
    const imaget source{0, 0, width, height, 0, 0, from.data()};
    imaget destination{0, 0, newWidth, newHeight, 0, 0, to.data()};
    const int xStep = static_cast<int>(static_cast<double>(width) / newWidth * 32768.0);
    const int yStep = static_cast<int>(static_cast<double>(height) / newHeight * 32768.0);
    for (auto _ : state) {
        kernel(&source, &destination, xStep, yStep);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(newWidth) * newHeight,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE(resize, reference, asm_resizeReference)
    ->Args({640, 200, 1024, 256})
    ->Args({1024, 1024, 512, 512});
BENCHMARK_CAPTURE(resize, sse2, asm_resize)->Args({640, 200, 1024, 256})->Args({1024, 1024, 512, 512});
