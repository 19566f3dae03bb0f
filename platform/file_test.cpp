/*
 * Runs the file handle and mapping classes against real files, pipes and devices, and checks each
 * outcome together with the errno or share conflict it leaves behind. The handle tests follow data
 * from write through close and reopen, then turn to failures, partial writes and the share modes
 * that decide whether a second open may join a first. The mapping tests start from an open handle,
 * make a mapping from it and take views out of that. Handles close when their scope ends, so the
 * inner blocks matter: they decide what is still held at the next open and when descriptor counts
 * are compared.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_mapping.h"
#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::CountOpenDescriptors;
using testing::FileSizeLimit;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FileTest, WriteReadSizeRoundTrip) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    // Baseline for the leak check at the end, which holds only because the handles below live in
    // inner blocks or in temporaries that die with their statement.
    const int before = CountOpenDescriptors();
    {
        File out = CreateGeneratedFile(path.c_str());
        ASSERT_TRUE(out.IsOpen());
        ASSERT_TRUE(out.Write("hello ", 6));
        ASSERT_TRUE(out.Write("world", 5));
        std::uint64_t size = 0;
        ASSERT_TRUE(out.GetSize(&size));
        EXPECT_EQ(size, 11u);
        EXPECT_TRUE(out.Close());
        EXPECT_FALSE(out.IsOpen());
        EXPECT_TRUE(out.Close());  // closing twice is harmless
    }
    {
        File in = OpenComparedFile(path.c_str());
        ASSERT_TRUE(in.IsOpen());
        char buf[64];
        std::size_t n = 0;
        ASSERT_TRUE(in.Read(buf, sizeof buf, &n));
        EXPECT_EQ(std::string(buf, n), "hello world");
        // End of file is a successful read of zero bytes, not a failure, so a caller's loop has to
        // stop on the count.
        ASSERT_TRUE(in.Read(buf, sizeof buf, &n));
        EXPECT_EQ(n, 0u);
    }
    // Create-always truncates an existing file.
    {
        File again = CreateGeneratedFile(path.c_str());
        ASSERT_TRUE(again.IsOpen());
    }
    EXPECT_EQ(ReadFile(path), "");
    // Open-always keeps an existing file's bytes for the writer to overwrite, and creates a
    // missing file.
    WriteFile(path, "old bytes");
    {
        File rewritten = RewriteGeneratedFile(path.c_str(), OpenTarget::kRegularOnly);
        ASSERT_TRUE(rewritten.IsOpen());
        ASSERT_TRUE(rewritten.Write("new", 3));
    }
    // Three bytes written at the start of the nine in "old bytes" replace "old" and leave " bytes"
    // in place, which shows that this open did not truncate.
    EXPECT_EQ(ReadFile(path), "new bytes");
    const std::string fresh = dir / "fresh.txt";
    EXPECT_TRUE(RewriteGeneratedFile(fresh.c_str(), OpenTarget::kRegularOnly).IsOpen());
    EXPECT_EQ(ReadFile(fresh), "");
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST(FileTest, FailuresKeepErrno) {
    TempDir dir;
    const std::string missing = dir / "missing.txt";

    // Cleared before each call under test, so that a value left by an earlier call cannot satisfy
    // the check.
    errno = 0;
    EXPECT_FALSE(OpenSourceFile(missing.c_str()).IsOpen());
    EXPECT_EQ(errno, ENOENT);

    errno = 0;
    EXPECT_FALSE(CheckFileAccess(missing.c_str(), false));
    EXPECT_EQ(errno, ENOENT);

    errno = 0;
    // A directory is turned down by the open itself, so no caller gets a handle whose first read
    // would fail.
    EXPECT_FALSE(OpenSourceFile(dir.path().c_str()).IsOpen());
    EXPECT_EQ(errno, EISDIR);

    const std::string existing = dir / "exists.txt";
    WriteFile(existing, "keep");
    errno = 0;
    EXPECT_FALSE(CreateDestinationFile(existing.c_str(), /*fail_if_exists=*/true).IsOpen());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(existing), "keep");

    File closed;
    std::uint64_t size = 7;
    errno = 0;
    EXPECT_FALSE(closed.GetSize(&size));
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(closed.Write("x", 1));
    EXPECT_EQ(errno, EBADF);

    // This device opens normally and fails each write with ENOSPC, so the error has to come
    // through Write and not through the open.
    File full = CreateDestinationFile("/dev/full");
    ASSERT_TRUE(full.IsOpen());
    errno = 0;
    EXPECT_FALSE(full.Write("x", 1));
    EXPECT_EQ(errno, ENOSPC);
}

// A write the system takes only in part says how much it took; Tell and Truncate then let a
// caller cut the file back to a point of its choosing.
TEST(FileTest, PartialWriteCountTellAndTruncate) {
    TempDir dir;
    const std::string path = dir / "limited.txt";
    File out = CreateDestinationFile(path.c_str());
    ASSERT_TRUE(out.IsOpen());
    EXPECT_TRUE(out.IsRegular());
    // Starts at a value no write here can produce, so that a count of 3 proves Write filled it in.
    std::size_t written = 99;
    ASSERT_TRUE(out.Write("abc", 3, &written));
    EXPECT_EQ(written, 3u);

    // A file size limit of 1,000 bytes: the write stops there with EFBIG.
    bool ok = true;
    int err = 0;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok());
        const std::string block(1500, 'x');
        errno = 0;
        ok = out.Write(block.data(), block.size(), &written);
        // Copied while the limit is still in force, since whatever runs when `limit` goes out of
        // scope could change errno before the check.
        err = errno;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, EFBIG);
    // Three bytes were already in the file, so 1000 - 3 = 997 of the 1500 fitted. The count covers
    // this call alone, not the whole file.
    EXPECT_EQ(written, 997u);

    std::uint64_t position = 0;
    ASSERT_TRUE(out.Tell(&position));
    EXPECT_EQ(position, 1000u);
    ASSERT_TRUE(out.Truncate(400));
    ASSERT_TRUE(out.Tell(&position));
    EXPECT_EQ(position, 1000u);  // the position stays
    std::uint64_t size = 0;
    ASSERT_TRUE(out.GetSize(&size));
    EXPECT_EQ(size, 400u);
    EXPECT_TRUE(out.Close());
    // The cut at 400 keeps the 3 bytes of the first write and 397 of the second.
    EXPECT_EQ(ReadFile(path), "abc" + std::string(397, 'x'));

    // A pipe is no regular file: no position, nothing to cut.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The handle owns the write end from here on, so the test closes only the read end itself.
    File pipe_end = File::Adopt(fds[1], FileAccess::kWrite, FileShare::kNone);
    ::close(fds[0]);
    ASSERT_TRUE(pipe_end.IsOpen());
    EXPECT_FALSE(pipe_end.IsRegular());
    errno = 0;
    EXPECT_FALSE(pipe_end.Tell(&position));
    EXPECT_EQ(errno, ESPIPE);
    EXPECT_FALSE(pipe_end.Truncate(0));

    File closed;
    errno = 0;
    // False can mean an open handle on something else or no open file at all; EBADF marks the
    // second case.
    EXPECT_FALSE(closed.IsRegular());
    EXPECT_EQ(errno, EBADF);
}

// Whether a second open succeeds while a first handle is open, for the call-site opens.
TEST(FileTest, ShareModesBetweenCallSiteOpens) {
    TempDir dir;
    const std::string path = dir / "shared.txt";
    using Opener = File (*)(const char*);
    const Opener source = OpenSourceFile;
    // CreateDestinationFile can also take a second argument; the lambda pins the one-argument call
    // so that it fits Opener.
    const Opener destination = [](const char* p) { return CreateDestinationFile(p); };
    const Opener generated = CreateGeneratedFile;
    const Opener compared = OpenComparedFile;
    // `first` is opened and kept, then `second` is tried on the same path; `allowed` says whether
    // that second open succeeds.
    struct Case {
        const char* name;
        Opener first;
        Opener second;
        bool allowed;
    };
    const Case cases[] = {
        {"source, source", source, source, true},
        {"source, destination", source, destination, false},
        {"source, generated", source, generated, false},
        // Only accesses are checked against the other side's share mode: neither reads write.
        {"source, compared", source, compared, true},
        {"compared, source", compared, source, true},
        {"destination, source", destination, source, false},
        {"destination, destination", destination, destination, false},
        {"destination, compared", destination, compared, false},
        {"generated, compared", generated, compared, true},
        {"generated, generated", generated, generated, true},
        {"compared, compared", compared, compared, true},
        {"compared, generated", compared, generated, true},
        {"generated, destination", generated, destination, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the bytes that the truncating opens of the previous round removed.
        WriteFile(path, "content");
        File first = c.first(path.c_str());
        ASSERT_TRUE(first.IsOpen());
        errno = 0;
        File second = c.second(path.c_str());
        EXPECT_EQ(second.IsOpen(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(errno, EBUSY);
            EXPECT_EQ(LastShareConflict(), ShareConflict::kInProcess);
        } else {
            EXPECT_EQ(LastShareConflict(), ShareConflict::kNone);
        }
        // Both must be closed before the exclusive open below, which either one could block.
        // Closing a `second` that was refused does nothing.
        first.Close();
        second.Close();
        // Once the first handle is closed the file is free again.
        File later = CreateDestinationFile(path.c_str());
        EXPECT_TRUE(later.IsOpen());
    }
}

// The same file is reached through a hard link, a symbolic link and two roundabout spellings.
// Comparing path strings would miss these, so the share check has to identify the file itself.
TEST(FileTest, ShareModesFollowTheFileNotTheName) {
    TempDir dir;
    const std::string path = dir / "src.txt";
    WriteFile(path, "original\r\n");
    ASSERT_EQ(::link(path.c_str(), (dir / "hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink(path.c_str(), (dir / "soft.txt").c_str()), 0);
    // The directory has to exist, because the system walks through `sub` when it resolves
    // "sub/../src.txt".
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);

    File src = OpenSourceFile(path.c_str());
    ASSERT_TRUE(src.IsOpen());
    const std::string names[] = {path, dir / "hard.txt", dir / "soft.txt", dir / "sub/../src.txt",
                                 dir.path() + "//./src.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        errno = 0;
        File dst = CreateDestinationFile(name.c_str());
        EXPECT_FALSE(dst.IsOpen());
        EXPECT_EQ(errno, EBUSY);
    }
    // Refused create-always opens left the file as it was.
    EXPECT_EQ(ReadFile(path), "original\r\n");
}

// The hold on the file must travel with the handle: `inner` dies at the end of its block while
// `outer` goes on denying writers, and only closing `outer` frees the file.
TEST(FileTest, MovedFileKeepsItsRegistration) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "x");
    File outer;
    {
        File inner = OpenSourceFile(path.c_str());
        ASSERT_TRUE(inner.IsOpen());
        outer = std::move(inner);
    }
    // The moved-from handle's destruction released nothing: the file is still held.
    EXPECT_FALSE(CreateDestinationFile(path.c_str()).IsOpen());
    outer.Close();
    EXPECT_TRUE(CreateDestinationFile(path.c_str()).IsOpen());
}

TEST(FileTest, AdoptRegistersTheDescriptor) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "abc");
    File src = OpenSourceFile(path.c_str());
    ASSERT_TRUE(src.IsOpen());
    // Counted with `src` open but before the dup, so the numbers match again only if the duplicate
    // is gone.
    const int before = CountOpenDescriptors();
    const int fd = ::dup(src.Descriptor());
    errno = 0;
    // Write access meets the source handle, which denies writing, hence EBUSY. Adopt takes
    // ownership even when it refuses, so a caller must not close `fd` afterwards.
    File adopted = File::Adopt(fd, FileAccess::kWrite, FileShare::kNone);
    EXPECT_FALSE(adopted.IsOpen());
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(CountOpenDescriptors(), before);  // the refused descriptor was closed

    errno = 0;
    EXPECT_FALSE(File::Adopt(-1, FileAccess::kWrite, FileShare::kNone).IsOpen());
    EXPECT_EQ(errno, EBADF);
}

TEST(FileMappingTest, ViewsAtAnyOffsetShowTheFileBytes) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    std::string content;
    // The size, 12411 bytes, is no multiple of a page. Moving one 4096-byte page ahead shifts the
    // letter by 23 or 24 places modulo 26 (20 from i * 7, 3 or 4 from i / 13), so even a one-byte
    // view taken from a neighbouring page shows a wrong letter.
    for (int i = 0; i < 3 * 4096 + 123; ++i) {
        content.push_back(static_cast<char>('a' + (i * 7 + i / 13) % 26));
    }
    WriteFile(path, content);
    const int before = CountOpenDescriptors();
    {
        File file = OpenSourceFile(path.c_str());
        FileMapping mapping = FileMapping::Create(file);
        ASSERT_TRUE(mapping.IsOpen());
        EXPECT_EQ(mapping.Size(), content.size());
        file.Close();  // the mapping keeps its own descriptor
        // mmap accepts only page-aligned offsets, so values on and beside the page boundaries test
        // that Data() points at the requested byte and not at the start of its page.
        const std::uint64_t offsets[] = {
            0, 1, 7, 4095, 4096, 4097, 8191, 12000, content.size() - 1};
        for (std::uint64_t offset : offsets) {
            for (std::size_t length :
                 {std::size_t{1}, std::size_t{2}, std::size_t{64}, std::size_t{5000}}) {
                // Ranges past the end are left to the checks below: 12000 + 5000 is skipped, while
                // 12410 + 1 ends exactly at the last byte and is tested.
                if (offset + length > content.size()) {
                    continue;
                }
                SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
                MappedView view = mapping.MapView(offset, length);
                ASSERT_TRUE(view.IsMapped());
                EXPECT_EQ(view.Size(), length);
                EXPECT_EQ(std::string(view.Data(), length), content.substr(offset, length));
            }
        }
        errno = 0;
        // One byte too many: 12410 + 2 = 12412, against a size of 12411.
        EXPECT_FALSE(mapping.MapView(content.size() - 1, 2).IsMapped());
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_FALSE(mapping.MapView(0, 0).IsMapped());
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST(FileMappingTest, RefusesWhatCannotBeMapped) {
    TempDir dir;
    const std::string empty = dir / "empty.txt";
    WriteFile(empty, "");
    {
        File file = OpenSourceFile(empty.c_str());
        errno = 0;
        EXPECT_FALSE(FileMapping::Create(file).IsOpen());
        EXPECT_EQ(errno, EINVAL);
    }
    {
        File closed;
        errno = 0;
        EXPECT_FALSE(FileMapping::Create(closed).IsOpen());
        EXPECT_EQ(errno, EBADF);
    }
    {
        // A device has no file size either, yet the answer is ENODEV and not the EINVAL of an
        // empty file, so callers can tell the two apart.
        File device = OpenSourceFile("/dev/zero");
        ASSERT_TRUE(device.IsOpen());
        errno = 0;
        EXPECT_FALSE(FileMapping::Create(device).IsOpen());
        EXPECT_EQ(errno, ENODEV);
    }
}

// Touching a mapped page that lies wholly beyond the end of its file raises SIGBUS, so MapView has
// to compare the range with the file's present size, not just the size seen at creation. Here 8000
// + 1000 fits the original 10000 bytes but not the remaining 100, which gives ESTALE; 0 + 100
// still fits and maps.
TEST(FileMappingTest, TruncatedFileGivesAnErrorNotACrash) {
    TempDir dir;
    const std::string path = dir / "shrinks.txt";
    WriteFile(path, std::string(10000, 'x'));
    File file = OpenSourceFile(path.c_str());
    FileMapping mapping = FileMapping::Create(file);
    ASSERT_TRUE(mapping.IsOpen());
    // Another process would do this; truncate(2) by name bypasses our share modes the same way.
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    errno = 0;
    EXPECT_FALSE(mapping.MapView(8000, 1000).IsMapped());
    EXPECT_EQ(errno, ESTALE);
    MappedView head = mapping.MapView(0, 100);
    ASSERT_TRUE(head.IsMapped());
    EXPECT_EQ(std::string(head.Data(), 100), std::string(100, 'x'));
}

}  // namespace
}  // namespace vandrel
