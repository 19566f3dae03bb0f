// The entries that take an open source, and the progress callback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"
#include "platform/file.h"

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ReverseError;
using vandrel::ReverseErrorText;

namespace {

using vandrel::testing::CountOpenDescriptors;
using vandrel::testing::Exists;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// A source that has no name any more, as a spooled copy of a stream has none.
vandrel::File UnnamedSource(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir / "unnamed";
    WriteFile(path, bytes);
    vandrel::File file = vandrel::OpenSourceFile(path.c_str());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(::unlink(path.c_str()), 0);
    return file;
}

TEST(FileReverserOpenTest, ReversesAnOpenSourceIntoAPath) {
    TempDir dir;
    const std::string dst = dir / "dst";
    const int fds = CountOpenDescriptors();
    {
        vandrel::File source = UnnamedSource(dir, "one\ntwo\nthree\n");
        // The file position does not matter: the whole file is read.
        char skipped[4];
        std::size_t count = 0;
        ASSERT_TRUE(source.Read(skipped, sizeof skipped, &count));
        ASSERT_EQ(count, 4u);
        CFileReverser reverser(8);
        ASSERT_EQ(reverser.ReverseOpenFile(source, dst.c_str(), 0, 0, "\n"), 1)
            << ReverseErrorText(reverser.LastError());
        EXPECT_EQ(ReadFile(dst), "three\ntwo\none\n");
        EXPECT_STREQ(reverser.SourcePath, "-");
        EXPECT_STREQ(reverser.DestPath, dst.c_str());
        EXPECT_TRUE(source.IsOpen());  // the caller's to close

        // Once more, with fail-if-exists: the destination is kept.
        EXPECT_EQ(reverser.ReverseOpenFile(source, dst.c_str(), 1, 0, "\n"), 0);
        EXPECT_EQ(reverser.LastError(), ReverseError::kDestExists);
        EXPECT_EQ(ReadFile(dst), "three\ntwo\none\n");

        // With a limit and CR LF, to an open destination.
        vandrel::File crlf = UnnamedSource(dir, "a\r\nb\r\nc\r\n");
        const std::string out = dir / "out";
        vandrel::File dest = vandrel::CreateDestinationFile(out.c_str());
        ASSERT_EQ(reverser.ReverseOpenFileTo(crlf, dest, 2, "\r\n"), 1);
        EXPECT_TRUE(dest.IsOpen());
        dest.Close();
        EXPECT_EQ(ReadFile(out), ModelReverse("a\r\nb\r\nc\r\n", "\r\n", 2, 0).output);
    }
    EXPECT_EQ(CountOpenDescriptors(), fds);
}

TEST(FileReverserOpenTest, OpenSourcesThatCannotBeReversed) {
    TempDir dir;
    const std::string dst = dir / "dst";
    CFileReverser reverser(64);

    // A closed file.
    vandrel::File closed;
    EXPECT_EQ(reverser.ReverseOpenFile(closed, dst.c_str(), 0, 0, "\n"), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kSourceOpen);
    EXPECT_EQ(reverser.LastErrno(), EBADF);
    EXPECT_FALSE(Exists(dst));

    // A pipe is no regular file: the engine reads only files it can map.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "a\nb\n", 4), 4);
    vandrel::File pipe =
        vandrel::File::Adopt(ends[0], vandrel::FileAccess::kRead, vandrel::FileShare::kRead);
    ASSERT_TRUE(pipe.IsOpen());
    EXPECT_EQ(reverser.ReverseOpenFile(pipe, dst.c_str(), 0, 0, "\n"), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kNotRegular);
    EXPECT_FALSE(Exists(dst));
    ::close(ends[1]);

    // The destination is the file behind the open source: refused, the source untouched.
    const std::string src = dir / "src";
    WriteFile(src, "x\ny\n");
    vandrel::File source = vandrel::OpenSourceFile(src.c_str());
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(reverser.ReverseOpenFile(source, src.c_str(), 0, 0, "\n"), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kDestCreate);
    EXPECT_EQ(reverser.LastErrno(), EBUSY);
    EXPECT_EQ(ReadFile(src), "x\ny\n");
}

struct ProgressLog {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    static void Record(void* context, std::uint64_t done, std::uint64_t total) {
        static_cast<ProgressLog*>(context)->calls.emplace_back(done, total);
    }
};

// One call per window, from the source's end: S = k*C + r gives r, r + C, ..., S.
TEST(FileReverserOpenTest, ProgressOncePerWindow) {
    struct Case {
        std::size_t size;
        int chunk;
        int limit;
        RecordLayout layout;
        std::vector<std::uint64_t> done;
    };
    const Case cases[] = {
        {10, 64, 0, RecordLayout::kDelimiterAfter, {10}},
        {64, 64, 0, RecordLayout::kDelimiterAfter, {64}},
        {100, 32, 0, RecordLayout::kDelimiterAfter, {4, 36, 68, 100}},
        {96, 32, 0, RecordLayout::kDelimiterBefore, {32, 64, 96}},
        // Stopped by the limit in the second window: no call for it or after it.
        {100, 32, 5, RecordLayout::kDelimiterAfter, {4}},
    };
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, chunk " + std::to_string(c.chunk));
        std::string source;
        while (source.size() < c.size) {
            source += source.size() % 4 == 3 ? '\n' : 'x';  // records of three bytes
        }
        WriteFile(src, source);
        CFileReverser reverser(c.chunk);
        reverser.SetLayout(c.layout);
        ProgressLog log;
        reverser.SetProgressCallback(&ProgressLog::Record, &log);
        ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, c.limit, "\n"), 1);
        std::vector<std::uint64_t> done;
        for (const auto& [d, total] : log.calls) {
            done.push_back(d);
            EXPECT_EQ(total, c.size);
        }
        EXPECT_EQ(done, c.done);
    }
    // Turned off again, nothing is called.
    WriteFile(src, "a\nb\n");
    CFileReverser reverser(2);
    ProgressLog log;
    reverser.SetProgressCallback(&ProgressLog::Record, &log);
    reverser.SetProgressCallback(nullptr, nullptr);
    ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 1);
    EXPECT_TRUE(log.calls.empty());
}

// Every entry point takes a length-counted delimiter: the NUL delimiter of `tac -s ''`, one
// with a NUL inside, and the empty view, which stands for CR LF.
TEST(FileReverserOpenTest, EveryEntryTakesALengthCountedDelimiter) {
    struct Case {
        std::string delimiter;
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {std::string(1, '\0'), std::string("a\0b\0c", 5), std::string("cb\0a\0", 5)},
        {std::string("x\0", 2),
         std::string("1x\0"
                     "2x\0",
                     6),
         std::string("2x\0"
                     "1x\0",
                     6)},
        {std::string(), "a\r\nb\r\n", "b\r\na\r\n"},
    };
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delimiter.size());
        WriteFile(src, c.source);
        for (int entry = 0; entry < 4; ++entry) {
            SCOPED_TRACE(entry);
            ::unlink(dst.c_str());
            CFileReverser reverser(2);
            reverser.SetLayout(RecordLayout::kSeparator);
            const std::string_view d(c.delimiter);
            int result = 0;
            vandrel::File source = vandrel::OpenSourceFile(src.c_str());
            vandrel::File out = vandrel::CreateDestinationFile((dir / "out").c_str());
            switch (entry) {
                case 0:
                    result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, d);
                    break;
                case 1:
                    result = reverser.ReverseFileTo(src.c_str(), out, 0, d);
                    break;
                case 2:
                    result = reverser.ReverseOpenFile(source, dst.c_str(), 0, 0, d);
                    break;
                default:
                    result = reverser.ReverseOpenFileTo(source, out, 0, d);
                    break;
            }
            out.Close();
            EXPECT_EQ(result, 1) << ReverseErrorText(reverser.LastError());
            EXPECT_EQ(ReadFile(entry % 2 == 0 ? dst : dir / "out"), c.expected);
        }
    }
}

}  // namespace
