#include "harness/test_file_generator.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "harness/failure_text.h"
#include "platform/colors.h"
#include "platform/file.h"

namespace vandrel {

namespace {

// The fixed pieces of a line take 35 bytes; a line number takes at most 11 ("-2147483648"),
// twice; the letters at most 78; then the terminator. 136 bytes plus the delimiter.
constexpr std::size_t kLineOverhead = 35 + 2 * 11 + kTestLettersLength + 1;
constexpr std::size_t kInitialLineBuffer = 256;

std::vector<char>& LineBuffer() {
    static std::vector<char> buffer(kInitialLineBuffer);
    return buffer;
}

}  // namespace

const char* MakeTestLine(int lineNumber, const char* delimiter) {
    if (delimiter == nullptr) {
        delimiter = "";
    }
    std::size_t letterCount = static_cast<std::size_t>(std::rand() & 0x3F);
    if (letterCount == 0) {
        letterCount = kTestLettersLength;
    }
    char letters[200];
    std::memcpy(letters, kTestLetters, letterCount);
    letters[letterCount] = '\0';

    std::vector<char>& buffer = LineBuffer();
    const std::size_t needed = kLineOverhead + std::strlen(delimiter);
    if (buffer.size() < needed) {
        buffer.resize(needed);
    }
    char* line = buffer.data();
    // Each piece goes where the previous ones ended; the buffer holds the longest line, so
    // none of the pieces is ever cut.
    int length = std::snprintf(line, buffer.size(), "BEGINNING OF LINE %d ", lineNumber);
    length += std::snprintf(line + length, buffer.size() - length, "<%s> ", letters);
    std::snprintf(line + length, buffer.size() - length, "END OF LINE %d %s", lineNumber,
                  delimiter);
    return line;
}

bool CreateTestFile(LogSink& log, const char* path, int lines, const char* delimiter,
                    OpenTarget target) {
    if (path == nullptr) {
        path = "";
    }
    log.Printf(Black, White, 0, "    Creating text file '%s' with %d lines", path, lines);
    File file = CreateGeneratedFile(path, target);
    if (!file) {
        const std::string reason = OpenFailureReason(path, errno);
        log.Printf(Red, White, 0, "    ERROR: cannot create '%s': %s", path, reason.c_str());
        return false;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    std::vector<char> block;
    block.reserve(kGeneratorWriteBlock);
    std::uint64_t total = 0;
    bool written = true;
    auto flush = [&] {
        if (block.empty()) {
            return true;
        }
        if (!file.Write(block.data(), block.size())) {
            return false;
        }
        total += block.size();
        block.clear();
        return true;
    };
    // A 64-bit counter, so that `lines` == INT_MAX ends the loop instead of overflowing it.
    for (std::int64_t i = 1; i <= lines && written; ++i) {
        const char* line = MakeTestLine(static_cast<int>(i), delimiter);
        const std::size_t length = std::strlen(line);
        if (block.size() + length > kGeneratorWriteBlock) {
            written = flush();
        }
        block.insert(block.end(), line, line + length);
    }
    if (written) {
        written = flush();
    }
    if (!written) {
        const std::string reason = ErrorText(errno);
        log.Printf(Red, White, 0, "    ERROR: file write failed");
        log.Printf(Red, White, 0, "    ERROR: cannot write '%s': %s", path, reason.c_str());
        file.Close();
        return false;
    }

    bool ok = true;
    std::uint64_t size = 0;
    const bool sized = file.GetSize(&size);
    const int sizeError = errno;
    if (sized && size == total) {
        log.Printf(Green, White, 0, "    File size matches size written ==> file write OK");
    } else {
        ok = false;
        log.Printf(Red, White, 0,
                   "    File size does not match size written ==> file write failed");
        if (!sized) {
            log.Printf(Red, White, 0, "    ERROR: cannot take the size of '%s': %s", path,
                       ErrorText(sizeError).c_str());
        } else {
            log.Printf(Red, White, 0, "    ERROR: '%s' holds %llu bytes, %llu were written", path,
                       static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(total));
        }
    }
    if (!file.Close()) {
        log.Printf(Red, White, 0, "    ERROR: cannot close '%s': %s", path,
                   ErrorText(errno).c_str());
        ok = false;
    }
    return ok;
}

}  // namespace vandrel
