// vandrel-reverse against the reference model and GNU tac on random inputs: every separator
// kind, with and without -b, as FILE, as `< FILE`, through a pipe and as several FILEs, with
// chunk sizes small enough that records run across many chunks.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "engine/test_util.h"
#include "tools/reverse_options.h"

using vandrel::RecordLayout;

namespace {

using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::RunProgram;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// A separator as the engine and the model take it ('' on the command line is the NUL byte).
std::string Bytes(const std::string& argument) {
    return argument.empty() ? std::string(1, '\0') : argument;
}

// Whether a proper beginning of `d` is also an ending of it, so that two occurrences can
// overlap.
bool OverlapsItself(const std::string& d) {
    for (std::size_t n = 1; n < d.size(); ++n) {
        if (d.compare(0, n, d, d.size() - n, n) == 0) {
            return true;
        }
    }
    return false;
}

// A random input for separator `d`: records of random bytes (NUL, CR, LF and the separator's
// own bytes among them), now and then one far longer than the chunk, with or without a final
// separator; sometimes separators only.
std::string RandomInput(std::mt19937& rng, const std::string& d, std::size_t records) {
    const std::string alphabet = std::string("ab\r\n\0", 5) + d;
    std::string input;
    const bool only_separators = rng() % 8 == 0;
    for (std::size_t i = 0; i < records; ++i) {
        if (!only_separators) {
            const std::size_t length = rng() % 10 == 0 ? 200 + rng() % 3000 : rng() % 12;
            for (std::size_t j = 0; j < length; ++j) {
                input += alphabet[rng() % alphabet.size()];
            }
        }
        if (i + 1 < records || rng() % 2 == 0) {
            input += d;
        }
    }
    return input;
}

// How the input reaches the tool.
enum class Feed { kFile, kRedirect, kPipe, kSeveral };
const char* FeedName(Feed feed) {
    switch (feed) {
        case Feed::kFile:
            return "FILE";
        case Feed::kRedirect:
            return "< FILE";
        case Feed::kPipe:
            return "a pipe";
        case Feed::kSeveral:
            return "several FILEs";
    }
    return "";
}

TEST(VandrelReverseTacTest, RandomInputsAgreeWithTheModelAndTac) {
    TempDir dir;
    std::mt19937 rng(20270103);
    const std::string separators[] = {"\n", ",", "\r\n", "***~|||", "aa", "aba", ""};
    const Feed feeds[] = {Feed::kFile, Feed::kRedirect, Feed::kPipe, Feed::kSeveral};
    int round = 0;
    for (const std::string& argument : separators) {
        const std::string d = Bytes(argument);
        for (const bool before : {false, true}) {
            for (const Feed feed : feeds) {
                for (int repeat = 0; repeat < 3; ++repeat, ++round) {
                    const std::size_t chunk = d.size() + rng() % 64;
                    SCOPED_TRACE("round " + std::to_string(round) + ": -s " +
                                 vandrel::QuoteForMessage(argument) + (before ? " -b" : "") + ", " +
                                 FeedName(feed) + ", --chunk-size=" + std::to_string(chunk));
                    const int files = feed == Feed::kSeveral ? 3 : 1;
                    std::vector<std::string> inputs;
                    std::string model;
                    for (int f = 0; f < files; ++f) {
                        inputs.push_back(RandomInput(rng, d, rng() % 40));
                        WriteFile(dir / ("in" + std::to_string(f)), inputs.back());
                        model += ModelReverse(inputs.back(), d, 0, 0,
                                              before ? RecordLayout::kDelimiterBefore
                                                     : RecordLayout::kSeparator,
                                              true)
                                     .output;
                    }
                    std::vector<std::string> options = {"-s", argument};
                    if (before) {
                        options.push_back("-b");
                    }
                    // GNU tac, where it is sound: it can match a self-overlapping separator
                    // against stale bytes past its 8 KiB read boundary.
                    std::size_t largest = 0;
                    for (const std::string& input : inputs) {
                        largest = std::max(largest, input.size());
                    }
                    if (!OverlapsItself(d) || largest < 8192) {
                        std::vector<std::string> tac = {"tac"};
                        tac.insert(tac.end(), options.begin(), options.end());
                        for (int f = 0; f < files; ++f) {
                            tac.push_back(dir / ("in" + std::to_string(f)));
                        }
                        ASSERT_EQ(RunProgram(tac, dir / "tac"), 0);
                        ASSERT_TRUE(ReadFile(dir / "tac") == model) << "the model differs from tac";
                    }
                    std::string command = "\"$0\" --chunk-size=" + std::to_string(chunk) +
                                          (before ? " -b" : "") + " -s \"$1\"";
                    switch (feed) {
                        case Feed::kFile:
                            command += " \"$2\"/in0";
                            break;
                        case Feed::kRedirect:
                            command += " < \"$2\"/in0";
                            break;
                        case Feed::kPipe:
                            command.insert(0, "cat \"$2\"/in0 | ");
                            break;
                        case Feed::kSeveral:
                            command += " \"$2\"/in0 - \"$2\"/in2 < \"$2\"/in1";
                            break;
                    }
                    // (An argument cannot hold the NUL byte: '' stands for it, as for tac.)
                    ASSERT_EQ(RunProgram({"sh", "-c", command, VANDREL_REVERSE_BINARY, argument,
                                          dir.path()},
                                         dir / "ours", dir / "err"),
                              0)
                        << ReadFile(dir / "err");
                    EXPECT_TRUE(ReadFile(dir / "ours") == model)
                        << vandrel::QuoteForMessage(ReadFile(dir / "ours").substr(0, 200))
                        << " for " << vandrel::QuoteForMessage(inputs[0].substr(0, 200));
                }
            }
        }
    }
}

// The output does not depend on the chunk size, NUL bytes sitting on chunk boundaries
// included, in every layout.
TEST(VandrelReverseTacTest, ChunkSizesDoNotChangeTheOutput) {
    TempDir dir;
    std::string input;
    for (int i = 0; i < 300; ++i) {
        input += std::string(1 + i % 37, static_cast<char>('a' + i % 26));
        input += i % 5 == 0 ? "\n" : "";
    }
    for (std::size_t at = 0; at < input.size(); at += 16) {
        input[at] = '\0';  // on every boundary of the chunk sizes that divide 16
    }
    input += "\n\n";
    WriteFile(dir / "src", input);
    struct Layout {
        std::vector<std::string> options;
        std::string expected;
    };
    ASSERT_EQ(RunProgram({"tac", dir / "src"}, dir / "tac"), 0);
    ASSERT_EQ(RunProgram({"tac", "-b", dir / "src"}, dir / "tac-b"), 0);
    const Layout layouts[] = {
        {{}, ReadFile(dir / "tac")},
        {{"-b"}, ReadFile(dir / "tac-b")},
        {{"--terminated", "-s", "\n"},
         ModelReverse(input, "\n", 0, 0, RecordLayout::kDelimiterAfter, true).output},
    };
    for (const Layout& layout : layouts) {
        for (const int chunk : {1, 2, 3, 7, 16, 17, 64, 100, 4096, 65536}) {
            SCOPED_TRACE(std::to_string(chunk) +
                         (layout.options.empty() ? "" : " " + layout.options[0]));
            std::vector<std::string> args = {VANDREL_REVERSE_BINARY,
                                             "--chunk-size=" + std::to_string(chunk)};
            args.insert(args.end(), layout.options.begin(), layout.options.end());
            args.push_back(dir / "src");
            ASSERT_EQ(RunProgram(args, dir / "ours", dir / "err"), 0) << ReadFile(dir / "err");
            EXPECT_TRUE(ReadFile(dir / "ours") == layout.expected);
        }
    }
}

}  // namespace

// --terminated against the model of the engine's own layout: CR LF unless -s gives another,
// the notice after the limit-th record with CR LF, -n counted per FILE.
TEST(VandrelReverseTacTest, TerminatedAgreesWithTheModel) {
    TempDir dir;
    std::mt19937 rng(7);
    const std::string separators[] = {"\r\n", "\n", "***~|||", "aa", ""};
    for (int round = 0; round < 40; ++round) {
        const std::string& argument = separators[round % std::size(separators)];
        const bool by_default = argument == "\r\n" && round % 2 == 0;  // CR LF left out
        const std::string d = Bytes(argument);
        const std::int32_t limit = rng() % 3 == 0 ? 0 : static_cast<std::int32_t>(rng() % 12);
        const std::size_t chunk = d.size() + rng() % 64;
        SCOPED_TRACE("round " + std::to_string(round));
        std::string model;
        std::vector<std::string> args = {VANDREL_REVERSE_BINARY, "--terminated",
                                         "--chunk-size=" + std::to_string(chunk),
                                         "-n" + std::to_string(limit)};
        if (!by_default) {
            args.insert(args.end(), {"-s", argument});
        }
        for (int f = 0; f < 2; ++f) {
            const std::string input = RandomInput(rng, d, rng() % 30);
            WriteFile(dir / ("in" + std::to_string(f)), input);
            model += ModelReverse(input, d, limit, 0, RecordLayout::kDelimiterAfter, true).output;
            args.push_back(dir / ("in" + std::to_string(f)));
        }
        ASSERT_EQ(RunProgram(args, dir / "ours", dir / "err"), 0) << ReadFile(dir / "err");
        EXPECT_TRUE(ReadFile(dir / "ours") == model);
    }
}
