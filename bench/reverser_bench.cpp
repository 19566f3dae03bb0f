// Micro benchmarks of the engine on data in memory or in the page cache:
//   BM_FindDelimiterBackward  every delimiter of a 64 KiB window, found from its end down
//   BM_SplitWindow            the same window split into records by the one-pass scan, on
//                             each scan path the processor supports
//   BM_ReverseFile            a whole 16 MiB file reversed, by chunk size, to a file or to
//                             /dev/null (which leaves out the cost of the written pages)
// Throughput is reported in bytes of source per second. Inputs are text records of 20 to 120
// bytes, like the ones bench/run uses; the files live in $TMPDIR (or /tmp) and are removed at
// exit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/delimiter_scan.h"
#include "engine/file_reverser.h"

using vandrel::CFileReverser;
using vandrel::ReverseErrorText;

namespace {

constexpr const char* kDelimiters[] = {"\r\n", "***~|||"};

// Records of 20 to 120 lowercase letters and spaces, each followed by `delimiter`, up to
// about `size` bytes.
std::string MakeRecords(std::size_t size, const std::string& delimiter) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    };
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        const std::size_t length = 20 + next() % 101;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t r = next() % 27;
            text.push_back(r == 26 ? ' ' : static_cast<char>('a' + r));
        }
        text += delimiter;
    }
    return text;
}

void BM_FindDelimiterBackward(benchmark::State& state) {
    const std::string delimiter = kDelimiters[state.range(0)];
    const std::string window = MakeRecords(std::size_t{64} * 1024, delimiter);
    const char* begin = window.data();
    const char* end = begin + window.size() - 1;
    std::int64_t found = 0;
    for (auto _ : state) {
        const char* bound = end;
        while (const char* p =
                   CFileReverser::FindDelimiterBackward(begin, bound, bound, delimiter.c_str())) {
            ++found;
            if (p == begin) {
                break;
            }
            bound = p - 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(window.size()));
    state.SetLabel(state.range(0) == 0 ? "CR LF" : "***~|||");
}
BENCHMARK(BM_FindDelimiterBackward)->Arg(0)->Arg(1);

// Arguments: delimiter index, scan path (portable, SSE2, AVX2).
void BM_SplitWindow(benchmark::State& state) {
    const std::string delimiter = kDelimiters[state.range(0)];
    const auto path = static_cast<vandrel::ScanPath>(state.range(1));
    if (!vandrel::ScanPathSupported(path)) {
        state.SkipWithError("scan path not supported here");
        return;
    }
    const std::string window = MakeRecords(std::size_t{64} * 1024, delimiter);
    const vandrel::DelimiterKey key{delimiter.c_str(), delimiter.size(),
                                    vandrel::RarestByteIndex(delimiter.c_str(), delimiter.size())};
    std::int64_t found = 0;
    for (auto _ : state) {
        vandrel::SplitWindow(window.data(), window.size(), key, path,
                             [&found](std::ptrdiff_t, std::ptrdiff_t n, std::ptrdiff_t) {
                                 found += n;
                                 return true;
                             });
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(window.size()));
    state.SetLabel(std::string(state.range(0) == 0 ? "CR LF, " : "***~|||, ") +
                   vandrel::ScanPathName(path));
}
BENCHMARK(BM_SplitWindow)->ArgsProduct({{0, 1}, {0, 1, 2}});

// A source file written once per delimiter and removed when the program ends.
class SourceFile {
  public:
    explicit SourceFile(const std::string& delimiter) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vandrel-bench-" +
                std::to_string(::getpid()) + "-" + std::to_string(delimiter.size()) + ".txt";
        const std::string text = MakeRecords(16 << 20, delimiter);
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path_.c_str());
            std::exit(1);
        }
        size_ = text.size();
    }
    ~SourceFile() { std::remove(path_.c_str()); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const std::string& path() const { return path_; }
    std::size_t size() const { return size_; }

  private:
    std::string path_;
    std::size_t size_ = 0;
};

const SourceFile& Source(int delimiter_index) {
    static SourceFile crlf(kDelimiters[0]);
    static SourceFile stars(kDelimiters[1]);
    return delimiter_index == 0 ? crlf : stars;
}

// Arguments: delimiter index, chunk size, 1 to write to /dev/null.
void BM_ReverseFile(benchmark::State& state) {
    const int delimiter_index = static_cast<int>(state.range(0));
    const SourceFile& source = Source(delimiter_index);
    const std::string dest = state.range(2) != 0 ? "/dev/null" : source.path() + ".out";
    CFileReverser reverser(static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        if (reverser.ReverseFile(source.path().c_str(), dest.c_str(), 0, 0,
                                 kDelimiters[delimiter_index]) != 1) {
            state.SkipWithError(ReverseErrorText(reverser.LastError()));
            break;
        }
    }
    if (state.range(2) == 0) {
        std::remove(dest.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size()));
    state.SetLabel(std::string(delimiter_index == 0 ? "CR LF" : "***~|||") +
                   (state.range(2) != 0 ? " to /dev/null" : " to a file"));
}
BENCHMARK(BM_ReverseFile)
    ->ArgsProduct({{0, 1}, {4096, 65536, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
