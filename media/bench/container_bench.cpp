// Sealing and opening 64 MiB through the container against bare AES-256-GCM over the same bytes, alone
// and followed by the SHA-256 that the container also takes; the ratios come at the end of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "media/container.hpp"
#include "media/crypto.hpp"
#include "runtime/bench/ratios.hpp"

namespace {

// 64 MiB, that is 67,108,864 bytes. The bare passes and the container runs all work on this one
// length, so their times can be divided by each other directly.
constexpr std::size_t size = 64u << 20;

// Built once, on the first call, and shared by all the benchmarks as read-only input. A pass that
// works in place has to copy it first, or the next pass would start from sealed bytes.
const std::vector<std::uint8_t> &content() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(size);
        for (std::size_t i = 0; i < b.size(); ++i) {
            // The product is taken before the shift and the cast keeps its low eight bits, so the
            // pattern is the same in each run: the first three bytes are 0, 187 and 119.
            b[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        }
        return b;
    }();
    return bytes;
}

// Turns the iteration count into bytes per second for the report. Call it after the timing loop,
// when the count is final.
void done(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// One GCM pass over the whole buffer into a fresh output, as the container's writer makes one.
void BareGcmSeal(benchmark::State &state) {
    std::array<std::uint8_t, 32> key{7};
    std::array<std::uint8_t, 12> nonce{};
    std::array<std::uint8_t, 16> tag{};
    for (auto _ : state) {
        // new[] without an initializer leaves the bytes unset, so the pass pays for fresh memory
        // but not for a zero-filling sweep that a vector of this length would add.
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
        std::memcpy(out.get(), content().data(), size);
        // The cipher is set up inside the loop because each container call also sets up its own;
        // the cost of the key setup is then on both sides of the ratio.
        wemb_media::crypto::Gcm gcm;
        gcm.init(true, key);
        gcm.seal(nonce, std::span(out.get(), size), tag);
        benchmark::DoNotOptimize(out.get());
    }
    done(state);
}

// What the container's writer does at the least: the same pass plus one SHA-256 over the output.
void BareGcmSealSha256(benchmark::State &state) {
    std::array<std::uint8_t, 32> key{7};
    std::array<std::uint8_t, 12> nonce{};
    std::array<std::uint8_t, 16> tag{};
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
        std::memcpy(out.get(), content().data(), size);
        wemb_media::crypto::Gcm gcm;
        gcm.init(true, key);
        gcm.seal(nonce, std::span(out.get(), size), tag);
        auto digest = wemb_media::Sha256::of(std::span(out.get(), size));
        benchmark::DoNotOptimize(digest->data());
    }
    done(state);
}

// Makes the input of the opening benchmarks outside their timed loops. Key and nonce here must
// equal the ones in BareGcmOpen and BareGcmOpenSha256, or each opening would fail on the tag.
std::vector<std::uint8_t> bare_sealed(std::array<std::uint8_t, 16> &tag) {
    std::array<std::uint8_t, 32> key{7};
    std::array<std::uint8_t, 12> nonce{};
    std::vector<std::uint8_t> sealed = content();
    wemb_media::crypto::Gcm gcm;
    gcm.init(true, key);
    gcm.seal(nonce, sealed, tag);
    return sealed;
}

// Opening into a fresh output (what a whole-object decrypt returns) or into one reused buffer.
void BareGcmOpen(benchmark::State &state) {
    // The argument picks the output: 1 allocates a new buffer in each iteration, 0 writes into
    // `kept`, whose pages are reused from the second iteration on.
    const bool fresh = state.range(0) != 0;
    std::array<std::uint8_t, 32> key{7};
    std::array<std::uint8_t, 12> nonce{};
    std::array<std::uint8_t, 16> tag{};
    const std::vector<std::uint8_t> sealed = bare_sealed(tag);
    std::unique_ptr<std::uint8_t[]> kept(new std::uint8_t[size]);
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> out(fresh ? new std::uint8_t[size] : nullptr);
        std::uint8_t *to = fresh ? out.get() : kept.get();
        wemb_media::crypto::Gcm gcm;
        gcm.init(false, key);
        if (!gcm.open(nonce, sealed, std::span(to, size), tag)) {
            state.SkipWithError("open failed");
        }
        benchmark::DoNotOptimize(to);
    }
    done(state);
}

// What the whole-object reader does at the least: a SHA-256 over the input and the opening.
void BareGcmOpenSha256(benchmark::State &state) {
    std::array<std::uint8_t, 32> key{7};
    std::array<std::uint8_t, 12> nonce{};
    std::array<std::uint8_t, 16> tag{};
    const std::vector<std::uint8_t> sealed = bare_sealed(tag);
    // `sealed` stays untouched, since the opening writes to a separate output, so one sealing
    // serves all the iterations.
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
        auto digest = wemb_media::Sha256::of(sealed);
        benchmark::DoNotOptimize(digest->data());
        wemb_media::crypto::Gcm gcm;
        gcm.init(false, key);
        if (!gcm.open(nonce, sealed, std::span(out.get(), size), tag)) {
            state.SkipWithError("open failed");
        }
        benchmark::DoNotOptimize(out.get());
    }
    done(state);
}

// hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1; a
// machine with 16 threads gives 8.
unsigned cores() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void ContainerEncrypt(benchmark::State &state) {
    for (auto _ : state) {
        auto sealed = wemb_media::encrypt(content());
        benchmark::DoNotOptimize(sealed->second.data());
    }
    done(state);
}

// Sealed by several threads into a fresh buffer of the stored length, as the bare pass writes one.
void ContainerEncryptParallel(benchmark::State &state) {
    // encrypt_parallel refuses an output of any other length, so the buffer is sized from the same
    // layout that the sealing computes for itself.
    const auto stored = wemb_media::Layout::for_size(size)->stored;
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[stored]);
        auto sealed = wemb_media::encrypt_parallel(content(), std::span(out.get(), stored), cores());
        if (!sealed) {
            state.SkipWithError("sealing failed");
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["threads"] = cores();
    done(state);
}

void ContainerDecrypt(benchmark::State &state) {
    auto sealed = wemb_media::encrypt(content());
    for (auto _ : state) {
        auto plain =
            wemb_media::decrypt(sealed->second, sealed->first.key.bytes(), size, sealed->first.sha256);
        if (!plain) {
            state.SkipWithError("decrypt failed");
        }
        benchmark::DoNotOptimize(plain->data());
    }
    done(state);
}

// Segment by segment through a Reader, as the media cache reads: no whole-object digest.
void ContainerReaderOpen(benchmark::State &state) {
    auto sealed = wemb_media::encrypt(content());
    const auto &stored = sealed->second;
    // The reader needs just the 40 header bytes and the two lengths up front; the segments are
    // handed to it one at a time in the loop.
    auto reader = wemb_media::Reader::create(sealed->first.key.bytes(), std::span(stored).first(40),
                                             stored.size(), size);
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < reader->segments(); ++i) {
            const auto r = reader->layout().ciphertext_range(i);
            // Each call returns its own vector, so unlike BareGcmOpen with argument 0 this path
            // still allocates and copies per segment.
            auto plain = reader->open(i, std::span(stored).subspan(r.start, r.size()));
            benchmark::DoNotOptimize(plain->data());
        }
    }
    done(state);
}

void Sha256Only(benchmark::State &state) {
    for (auto _ : state) {
        auto digest = wemb_media::Sha256::of(content());
        benchmark::DoNotOptimize(digest->data());
    }
    done(state);
}

} // namespace

BENCHMARK(BareGcmSeal)->Unit(benchmark::kMillisecond);
BENCHMARK(BareGcmSealSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(ContainerEncrypt)->Unit(benchmark::kMillisecond);
// Wall time, because the default clock counts the CPU time of the main thread and would leave out
// what the sealing workers do.
BENCHMARK(ContainerEncryptParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
// The library appends the argument to the name, which gives the "BareGcmOpen/1" and
// "BareGcmOpen/0" that the table in main looks up.
BENCHMARK(BareGcmOpen)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareGcmOpenSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(ContainerDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BareGcmOpen)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ContainerReaderOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(Sha256Only)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Each row names a label, the benchmark measured and the one it is held against. The names are
    // plain strings, so renaming a benchmark function means changing its rows too.
    return wemb_bench::run_with_ratios(
        argc, argv,
        {
            {"seal against GCM + SHA-256, one core", "ContainerEncrypt", "BareGcmSealSha256"},
            {"open against GCM + SHA-256, one core", "ContainerDecrypt", "BareGcmOpenSha256", 1.15},
            {"parallel seal against bare one-core GCM", "ContainerEncryptParallel", "BareGcmSeal"},
            {"seal against bare GCM", "ContainerEncrypt", "BareGcmSeal"},
            {"open against bare GCM", "ContainerDecrypt", "BareGcmOpen/1"},
            {"segment reads against bare GCM, reused output", "ContainerReaderOpen", "BareGcmOpen/0"},
            {"SHA-256 alone against bare GCM", "Sha256Only", "BareGcmSeal"},
        });
}
