// Fuzz target: CFileReverser against the in-memory reference model of engine/test_util.h.
//
// Input layout (short inputs are padded with zero bytes):
//   byte 0   flags: bits 0-1 the chunk-size range; bit 2 a destination the caller has open
//            (ReverseFileTo, ReverseOpenFileTo); bit 3 an empty delimiter passed as null
//            instead of "", a non-empty one as a std::string_view (one holding a NUL byte
//            always is); bit 4 a source the caller has open, its file position in the
//            middle (ReverseOpenFile, ReverseOpenFileTo); bit 5 the delimiter-before layout;
//            bit 6 a progress callback, whose calls are checked too
//   byte 1   chunk size, within the range: 1 + b % 16, 1 + b, 1 + 16 b, or b - 128 (so 0 and
//            negative sizes, which stand for the default, are tried as well)
//   byte 2   line limit as a signed byte; 127 stands for INT32_MAX and -128 for INT32_MIN
//   byte 3   bits 0-3: delimiter length, 0 to 15; that many delimiter bytes follow, NUL
//            bytes included. Bits 4-5: the window scan, 0 the default, 1 portable, 2 SSE2,
//            3 AVX2 (a path the processor lacks falls back to the portable one). Bit 6: the
//            separator layout (unless bit 5 of byte 0 asks for delimiter-before). Bit 7:
//            records of any length (SetUnboundedRecords)
//   (bit 7 of byte 0 set) three more bytes: a platform call fails while the engine runs,
//            through vandrel::ScopedFaultInjector: the kind (b % 13, in SystemCall's order,
//            0 = any), the n-th such call (1 + b), the mode (b % 5, in FaultMode's order) and,
//            in bit 7 of that byte, ENOSPC instead of EIO
//   rest     the source, NUL bytes and all
//
// Every run writes the source to a regular file on tmpfs, reverses it into a second file, and
// checks the result, the output, the error code, that the source is unchanged, that no
// descriptor or mapping stays open, and that progress grows up to the source's size. Under an
// injected fault the run either gives exactly the model's output, or fails with a reason and
// leaves the destination holding a prefix of that output made of whole records (a fault that
// also strikes the cut back to whole records, ftruncate, may leave a partial one); a short
// count or EINTR changes nothing.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"
#include "platform/fault_injection.h"
#include "platform/file.h"

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ReverseError;
using vandrel::ReverseErrorText;

namespace {

void RemoveScratch();

[[noreturn]] void Fault(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "file_reverser_fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    RemoveScratch();
    std::abort();
}

void Check(bool ok, const char* what, const std::string& detail = "") {
    if (!ok) {
        Fault(what, detail);
    }
}

// A printable form of `bytes` for fault reports.
std::string Quoted(const std::string& bytes) {
    std::string out = "'";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "'";
}

// A scratch folder on tmpfs (a mappable regular-file system) for the whole fuzzing process,
// named vandrel-fuzz-PID-XXXXXX and removed at exit or on a fault. A process killed by a
// sanitizer leaves its folder behind; the next process removes the folders of processes that
// are gone.
class Scratch {
  public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base =
            ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp != nullptr ? tmp : "/tmp");
        RemoveAbandoned(base);
        std::string pattern = base + "/vandrel-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "file_reverser_fuzz: cannot create a scratch folder: %s\n",
                         std::strerror(errno));
            std::abort();
        }
        dir_ = pattern;
        source_ = dir_ + "/source";
        dest_ = dir_ + "/dest";
    }
    ~Scratch() { Remove(); }
    void Remove() const { RemoveFolder(dir_); }
    const std::string& source() const { return source_; }
    const std::string& dest() const { return dest_; }

  private:
    static void RemoveFolder(const std::string& dir) {
        ::unlink((dir + "/source").c_str());
        ::unlink((dir + "/dest").c_str());
        ::rmdir(dir.c_str());
    }
    static void RemoveAbandoned(const std::string& base) {
        DIR* folder = ::opendir(base.c_str());
        if (folder == nullptr) {
            return;
        }
        while (const dirent* entry = ::readdir(folder)) {
            long pid = 0;
            if (std::sscanf(entry->d_name, "vandrel-fuzz-%ld-", &pid) == 1 && pid > 0 &&
                ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                RemoveFolder(base + "/" + entry->d_name);
            }
        }
        ::closedir(folder);
    }

    std::string dir_, source_, dest_;
};

const Scratch& TheScratch() {
    static const Scratch kScratch;
    return kScratch;
}

void RemoveScratch() {
    TheScratch().Remove();
}

void Store(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0, "cannot write the source", std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        Check(n > 0 || (n < 0 && errno == EINTR), "cannot write the source", std::strerror(errno));
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
}

struct Input {
    bool to = false;           // a destination the caller has open
    bool open_source = false;  // a source the caller has open
    RecordLayout layout = RecordLayout::kDelimiterAfter;
    bool unbounded = false;  // SetUnboundedRecords(true)
    bool progress = false;   // with a progress callback
    int scan = 0;            // 0: the default scan path, else ScanPath 1 + scan
    bool fault = false;      // a platform call fails
    vandrel::SystemCall call = vandrel::SystemCall::kAny;
    int nth = 1;
    vandrel::FaultMode mode = vandrel::FaultMode::kOnce;
    int error = EIO;
    bool null_delimiter = false;
    std::int32_t chunk = 1;  // as passed to the constructor
    std::int32_t limit = 0;
    std::string delimiter;  // as passed
    std::string source;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
    auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    Input in;
    const std::uint8_t flags = at(0);
    const std::uint8_t c = at(1);
    switch (flags & 3) {
        case 0:
            in.chunk = 1 + c % 16;
            break;
        case 1:
            in.chunk = 1 + c;
            break;
        case 2:
            in.chunk = 1 + 16 * c;
            break;
        default:
            in.chunk = static_cast<std::int32_t>(c) - 128;
            break;
    }
    in.to = (flags & 4) != 0;
    in.null_delimiter = (flags & 8) != 0;
    in.open_source = (flags & 16) != 0;
    in.layout = (flags & 32) != 0   ? RecordLayout::kDelimiterBefore
                : (at(3) & 64) != 0 ? RecordLayout::kSeparator
                                    : RecordLayout::kDelimiterAfter;
    in.unbounded = (at(3) & 128) != 0;
    in.progress = (flags & 64) != 0;
    const auto l = static_cast<std::int8_t>(at(2));
    in.limit = l == 127    ? std::numeric_limits<std::int32_t>::max()
               : l == -128 ? std::numeric_limits<std::int32_t>::min()
                           : l;
    const std::size_t length = at(3) & 15;
    in.scan = (at(3) >> 4) & 3;
    std::size_t pos = 4;
    if ((flags & 128) != 0) {
        in.fault = true;
        in.call = static_cast<vandrel::SystemCall>(at(4) % 13);
        in.nth = 1 + at(5);
        in.mode = static_cast<vandrel::FaultMode>((at(6) & 127) % 5);
        in.error = (at(6) & 128) != 0 ? ENOSPC : EIO;
        pos = 7;
    }
    for (std::size_t i = 0; i < length && pos < size; ++i, ++pos) {
        in.delimiter += static_cast<char>(data[pos]);
    }
    if (pos < size) {
        in.source.assign(reinterpret_cast<const char*>(data) + pos, size - pos);
    }
    return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = Decode(data, size);
    const Scratch& scratch = TheScratch();
    Store(scratch.source(), in.source);
    ::unlink(scratch.dest().c_str());

    const int descriptors = vandrel::testing::CountOpenDescriptors();
    CFileReverser reverser(in.chunk);
    const std::int32_t c = reverser.ChunkSize;
    Check(c > 0 && (in.chunk <= 0 || c == in.chunk), "unexpected chunk size");
    const char* delimiter =
        in.delimiter.empty() && in.null_delimiter ? nullptr : in.delimiter.c_str();
    const bool counted = !in.delimiter.empty() &&
                         (in.null_delimiter || in.delimiter.find('\0') != std::string::npos);

    const RecordLayout layout = in.layout;
    reverser.SetLayout(layout);
    reverser.SetUnboundedRecords(in.unbounded);
    if (in.scan != 0) {
        reverser.SetScanPath(static_cast<vandrel::ScanPath>(in.scan - 1));
    }
    std::vector<std::uint64_t> progress;  // `done` of every call
    std::uint64_t total = in.source.size();
    struct Progress {
        std::vector<std::uint64_t>* done;
        std::uint64_t total;
    } sink{&progress, total};
    if (in.progress) {
        reverser.SetProgressCallback(
            [](void* context, std::uint64_t done, std::uint64_t all) {
                auto* p = static_cast<Progress*>(context);
                Check(all == p->total, "progress names the wrong total", std::to_string(all));
                p->done->push_back(done);
            },
            &sink);
    }

    int result;
    bool fired = false;
    vandrel::SystemCall struck = vandrel::SystemCall::kAny;
    {
        vandrel::File source;
        if (in.open_source) {
            source = vandrel::OpenSourceFile(scratch.source().c_str());
            Check(source.IsOpen(), "cannot open the source", std::strerror(errno));
            ::lseek(source.Descriptor(), static_cast<off_t>(in.source.size() / 2), SEEK_SET);
        }
        vandrel::File dest;
        if (in.to) {
            dest = vandrel::File::Open(scratch.dest().c_str(), vandrel::FileAccess::kWrite,
                                       vandrel::FileShare::kNone,
                                       vandrel::FileDisposition::kCreateAlways);
            Check(dest.IsOpen(), "cannot create the destination", std::strerror(errno));
        }
        const char* src = scratch.source().c_str();
        const char* dst = scratch.dest().c_str();
        // Only the engine's own calls are counted and failed.
        std::optional<vandrel::ScopedFaultInjector> faults;
        if (in.fault) {
            faults.emplace(in.call, in.nth, in.mode, in.error);
        }
        const std::string_view view(in.delimiter);
        if (in.open_source && counted) {
            result = in.to ? reverser.ReverseOpenFileTo(source, dest, in.limit, view)
                           : reverser.ReverseOpenFile(source, dst, 0, in.limit, view);
        } else if (in.open_source) {
            result = in.to ? reverser.ReverseOpenFileTo(source, dest, in.limit, delimiter)
                           : reverser.ReverseOpenFile(source, dst, 0, in.limit, delimiter);
        } else if (counted) {
            result = in.to ? reverser.ReverseFileTo(src, dest, in.limit, view)
                           : reverser.ReverseFile(src, dst, 0, in.limit, view);
        } else {
            result = in.to ? reverser.ReverseFileTo(src, dest, in.limit, delimiter)
                           : reverser.ReverseFile(src, dst, 0, in.limit, delimiter);
        }
        if (faults) {
            fired = faults->Fired();
            struck = faults->FiredCall();
            faults.reset();
        }
        Check(!in.open_source || source.IsOpen(), "the caller's source was closed");
        Check(!in.to || dest.IsOpen(), "the caller's destination was closed");
    }
    Check(vandrel::testing::CountOpenDescriptors() == descriptors, "a descriptor stayed open");
    Check(vandrel::testing::CountMappingsOf(scratch.source()) == 0, "a view stayed mapped");

    const std::string output = vandrel::testing::ReadFile(scratch.dest());
    Check(vandrel::testing::ReadFile(scratch.source()) == in.source, "the source changed");
    const auto model = vandrel::testing::ModelReverse(
        in.source, in.delimiter, in.limit, static_cast<std::uint64_t>(c), layout, in.unbounded);
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::string fault;
            if (in.fault) {
                fault = std::string(vandrel::SystemCallName(in.call)) + " #" +
                        std::to_string(in.nth) + " " + vandrel::FaultModeName(in.mode) +
                        (fired ? " (struck " + std::string(vandrel::SystemCallName(struck)) + ")"
                               : " (never struck)") +
                        ", ";
            }
            const char* layout_name = layout == RecordLayout::kDelimiterBefore
                                          ? "delimiter before, "
                                      : layout == RecordLayout::kSeparator ? "separator, "
                                                                           : "";
            Fault(what, fault + layout_name + (in.unbounded ? "unbounded, " : "") + "chunk " +
                            std::to_string(c) + ", limit " + std::to_string(in.limit) +
                            ", delimiter " + Quoted(in.delimiter) + ", source " +
                            Quoted(in.source) + ", output " + Quoted(output) + ", expected " +
                            Quoted(model.output) + ", error " +
                            ReverseErrorText(reverser.LastError()));
        }
    };
    const bool harmless =
        in.mode == vandrel::FaultMode::kShortCount || in.mode == vandrel::FaultMode::kInterrupted;
    if (fired && !harmless && (result == 0 || model.result == 0)) {
        // The fault may end the run; what it leaves must be whole records of the output.
        expect(result == 0, "a run succeeded although its source is refused");
        expect(reverser.LastError() != ReverseError::kNone, "a failure without a reason");
        expect(model.result == 0 || reverser.LastErrno() == in.error,
               "a failure for another reason than the fault");
        // The output in the units that may only be kept whole: the records, then the notice.
        std::vector<std::string> units = model.records;
        std::size_t joined = 0;
        for (const std::string& r : model.records) {
            joined += r.size();
        }
        if (joined < model.output.size()) {
            units.push_back(model.output.substr(joined));
        }
        bool whole = output.empty();
        std::string prefix;
        for (const std::string& unit : units) {
            if (prefix.size() >= output.size()) {
                break;
            }
            prefix += unit;
            whole = whole || prefix == output;
        }
        const bool partial_allowed =
            struck == vandrel::SystemCall::kFtruncate || in.mode == vandrel::FaultMode::kFromThenOn;
        expect(whole || (partial_allowed && model.output.compare(0, output.size(), output) == 0),
               "a failed run leaves more than whole records of the output");
        return 0;
    }
    expect(result == model.result, "result differs from the model");
    expect(output == model.output, "output differs from the model");
    if (in.source.empty()) {
        expect(reverser.LastError() == ReverseError::kEmptySource, "empty source: wrong error");
    } else if (result == 0) {
        expect(reverser.LastError() == ReverseError::kRecordTooLong, "failure: wrong error");
    } else {
        expect(reverser.LastError() == ReverseError::kNone, "success with an error set");
    }
    for (std::size_t i = 0; i < progress.size(); ++i) {
        expect(progress[i] <= total && (i == 0 || progress[i] > progress[i - 1]),
               "progress does not grow within the source");
    }
    if (in.progress && result == 1 && in.limit == 0) {
        expect(!progress.empty() && progress.back() == total, "progress stops short");
    }
    return 0;
}
