// Share modes between processes: every call-site open meets another process's open exactly as
// it meets one of this process.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_mapping.h"
#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::CountOpenDescriptors;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using Opener = File (*)(const char*);

struct NamedOpener {
    const char* name;
    Opener open;
};

const NamedOpener kOpeners[] = {
    {"source", [](const char* p) { return OpenSourceFile(p); }},
    {"destination", [](const char* p) { return CreateDestinationFile(p); }},
    {"generated", [](const char* p) { return CreateGeneratedFile(p); }},
    {"rewritten", [](const char* p) { return RewriteGeneratedFile(p, OpenTarget::kAny); }},
    {"compared", [](const char* p) { return OpenComparedFile(p); }},
};

// A child process that opens a file with `opener` when told to, and holds it until Release().
// It is forked at construction, before the test opens anything itself, so that it does not
// inherit this process's in-process share table with the test's handles in it.
class Holder {
  public:
    explicit Holder(Opener opener) {
        int command[2];
        int answer[2];
        EXPECT_EQ(::pipe(command), 0);
        EXPECT_EQ(::pipe(answer), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(command[1]);
            ::close(answer[0]);
            char path[4096];
            const ssize_t n = ::read(command[0], path, sizeof path - 1);
            if (n <= 0) {
                ::_exit(0);
            }
            path[n] = '\0';
            File file = opener(path);
            const char opened = file.IsOpen() ? '1' : '0';
            (void)!::write(answer[1], &opened, 1);
            char byte;
            (void)!::read(command[0], &byte, 1);
            file.Close();
            ::_exit(0);
        }
        ::close(command[0]);
        ::close(answer[1]);
        command_ = command[1];
        answer_ = answer[0];
    }
    // Forks the holder and has it open `path` at once.
    Holder(const std::string& path, Opener opener) : Holder(opener) { Open(path); }
    ~Holder() { Release(); }

    // Has the child open `path`; true when its open succeeded.
    bool Open(const std::string& path) {
        EXPECT_EQ(::write(command_, path.data(), path.size()), static_cast<ssize_t>(path.size()));
        char opened = '0';
        EXPECT_EQ(::read(answer_, &opened, 1), 1);
        opened_ = opened == '1';
        return opened_;
    }
    bool Opened() const { return opened_; }

    void Release() {
        if (pid_ <= 0) {
            return;
        }
        ::close(command_);
        ::close(answer_);
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int command_ = -1;
    int answer_ = -1;
    bool opened_ = false;
};

// Every ordered pair of call-site opens, the first held by another process, gives the outcome
// it gives within this process; a refusal is EBUSY from another process and truncates nothing.
TEST(FileShareTest, CallSiteOpensMeetOtherProcessesAsTheyMeetThisOne) {
    TempDir dir;
    const std::string path = dir / "shared.txt";
    for (const NamedOpener& first : kOpeners) {
        for (const NamedOpener& second : kOpeners) {
            SCOPED_TRACE(std::string(first.name) + " held, then " + second.name);
            WriteFile(path, "content");
            bool in_process = false;
            {
                File held = first.open(path.c_str());
                ASSERT_TRUE(held.IsOpen());
                File other = second.open(path.c_str());
                in_process = other.IsOpen();
                EXPECT_EQ(LastShareConflict(),
                          in_process ? ShareConflict::kNone : ShareConflict::kInProcess);
            }
            WriteFile(path, "content");
            Holder holder(path, first.open);
            ASSERT_TRUE(holder.Opened());
            const std::string before = ReadFile(path);
            errno = 0;
            File other = second.open(path.c_str());
            EXPECT_EQ(other.IsOpen(), in_process);
            if (!in_process) {
                EXPECT_EQ(errno, EBUSY);
                EXPECT_EQ(LastShareConflict(), ShareConflict::kOtherProcess);
                EXPECT_EQ(ReadFile(path), before);  // a refused create did not truncate
            } else {
                EXPECT_EQ(LastShareConflict(), ShareConflict::kNone);
            }
            other.Close();
            holder.Release();
            // Both gone: the file is free for an exclusive open again.
            EXPECT_TRUE(CreateDestinationFile(path.c_str()).IsOpen());
        }
    }
}

// Several processes open one file as destinations over and over at the same moments: the
// marks are placed before the opposing ones are tested, so two of them never hold it at once.
TEST(FileShareTest, RacingExclusiveOpensNeverOverlap) {
    TempDir dir;
    const std::string path = dir / "raced.txt";
    WriteFile(path, "x");
    struct Shared {
        std::atomic<int> holders;
        std::atomic<int> overlaps;
        std::atomic<int> opened;
        std::atomic<int> start;
    };
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared{};
    constexpr int kProcesses = 4;
    constexpr int kRounds = 200;
    pid_t children[kProcesses];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            while (shared->start.load() == 0) {
            }
            for (int round = 0; round < kRounds; ++round) {
                File file = CreateDestinationFile(path.c_str());
                if (file.IsOpen()) {
                    if (shared->holders.fetch_add(1) != 0) {
                        shared->overlaps.fetch_add(1);
                    }
                    shared->opened.fetch_add(1);
                    ::usleep(50);  // held a while, so that a wrongful second open would overlap
                    shared->holders.fetch_sub(1);
                    file.Close();
                }
            }
            ::_exit(0);
        }
    }
    shared->start.store(1);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_GT(shared->opened.load(), 0);
    std::printf("%d of %d opens succeeded\n", shared->opened.load(), kProcesses * kRounds);
    ::munmap(memory, sizeof(Shared));
}

// Open file description locks live as long as any duplicate of the descriptor: Close drops
// them itself, so a mapping (or a child) that keeps a duplicate does not keep the file held.
TEST(FileShareTest, CloseDropsTheMarksThatADuplicateWouldKeep) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "some bytes\r\n");
    File source = OpenSourceFile(path.c_str());
    FileMapping mapping = FileMapping::Create(source);  // holds a duplicate
    ASSERT_TRUE(mapping.IsOpen());
    {
        Holder writer(path, [](const char* p) { return CreateGeneratedFile(p); });
        EXPECT_FALSE(writer.Opened());
    }
    source.Close();
    Holder writer(path, [](const char* p) { return CreateGeneratedFile(p); });
    EXPECT_TRUE(writer.Opened());
}

// Where the file system has no such locks, opens behave as they do without them; another
// failure of the lock call fails the open and leaves nothing behind.
TEST(FileShareTest, LockErrorsAtTheFirstMark) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "keep");
    int fcntls_before_marks = 0;
    {
        ScopedFaultInjector count;
        File file = CreateGeneratedFile(path.c_str());
        ASSERT_TRUE(file.IsOpen());
        fcntls_before_marks = count.Count(SystemCall::kFcntl);
    }
    // F_GETFL and F_SETFL come first, then the marks.
    const int first_mark = 3;
    ASSERT_GT(fcntls_before_marks, first_mark);
    struct Case {
        int error;
        bool opens;
    };
    const int fds = CountOpenDescriptors();
    for (const Case& c :
         {Case{EINVAL, true}, Case{ENOLCK, true}, Case{EOPNOTSUPP, true}, Case{EIO, false}}) {
        SCOPED_TRACE(c.error);
        WriteFile(path, "keep");
        Holder other([](const char* p) { return CreateDestinationFile(p); });
        File file;
        {
            ScopedFaultInjector inject(SystemCall::kFcntl, first_mark, FaultMode::kFromThenOn,
                                       c.error);
            errno = 0;
            file = CreateDestinationFile(path.c_str());
            EXPECT_TRUE(inject.Fired());
        }
        EXPECT_EQ(file.IsOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(ReadFile(path), "");  // an open as before: truncated
            // Unmarked, so another process is not kept out.
            EXPECT_TRUE(other.Open(path));
        } else {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(LastShareConflict(), ShareConflict::kNone);
            EXPECT_EQ(ReadFile(path), "keep");
        }
        file.Close();
        other.Release();
        EXPECT_EQ(CountOpenDescriptors(), fds);
    }
}

int LocksOn(const std::string& path) {
    return testing::CountLocksOn(path);
}

TEST(FileShareTest, OnlyReadableHandlesOnRegularFilesAreMarked) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "x");
    EXPECT_EQ(LocksOn(path), 0);
    {
        File source = OpenSourceFile(path.c_str());
        EXPECT_GT(LocksOn(path), 0);
        File write_only = File::Open(path.c_str(), FileAccess::kWrite, FileShare::kReadWrite,
                                     FileDisposition::kOpenExisting);
        ASSERT_FALSE(write_only.IsOpen());  // the source denies writing, in this process
    }
    EXPECT_EQ(LocksOn(path), 0);
    {
        const int before = LocksOn(path);
        Holder other([](const char* p) { return OpenComparedFile(p); });
        File write_only = File::Open(path.c_str(), FileAccess::kWrite, FileShare::kNone,
                                     FileDisposition::kOpenExisting);
        ASSERT_TRUE(write_only.IsOpen());
        EXPECT_EQ(LocksOn(path), before);
        // Write-only handles bind this process only.
        EXPECT_TRUE(other.Open(path));
    }
    // Devices are never marked: two writers of /dev/null do not conflict.
    Holder other([](const char* p) { return CreateDestinationFile(p); });
    File null = CreateDestinationFile("/dev/null");
    ASSERT_TRUE(null.IsOpen());
    EXPECT_TRUE(other.Open("/dev/null"));
}

}  // namespace
}  // namespace vandrel
