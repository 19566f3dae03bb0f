#include "harness/test_file_generator.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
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

constexpr char kHead[] = "BEGINNING OF LINE ";  // then the number
constexpr char kOpen[] = " <";                  // then the letters
constexpr char kTail[] = "> END OF LINE ";      // then the number, a space, the delimiter
constexpr std::size_t kInitialLineBuffer = 256;

std::vector<char>& LineBuffer() {
    static std::vector<char> buffer(kInitialLineBuffer);
    return buffer;
}

// Copies the `N` - 1 characters of a literal to `out` and returns the end.
template <std::size_t kN>
char* Put(char* out, const char (&text)[kN]) {
    std::memcpy(out, text, kN - 1);
    return out + (kN - 1);
}

// The letter count of the next line: rand()'s low six bits, 0 standing for all 78 letters.
std::size_t NextLetterCount() {
    // The mask gives 0 to 63, so counts from 64 to 77 do not occur.
    const std::size_t count = static_cast<std::size_t>(std::rand() & 0x3F);
    return count == 0 ? kTestLettersLength : count;
}

}  // namespace

std::size_t FormatTestLine(char* out, int line_number, std::size_t letter_count,
                           const char* delimiter, std::size_t delimiter_length) {
    if (letter_count > kTestLettersLength) {
        letter_count = kTestLettersLength;
    }
    // The number's digits are made once and copied to both ends.
    char number[16];
    const std::size_t digits = static_cast<std::size_t>(
        std::to_chars(number, number + sizeof number, line_number).ptr - number);
    char* p = Put(out, kHead);
    std::memcpy(p, number, digits);
    p = Put(p + digits, kOpen);
    std::memcpy(p, kTestLetters, letter_count);
    p = Put(p + letter_count, kTail);
    std::memcpy(p, number, digits);
    p += digits;
    *p++ = ' ';
    if (delimiter_length > 0) {
        std::memcpy(p, delimiter, delimiter_length);
        p += delimiter_length;
    }
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

const char* MakeTestLine(int line_number, const char* delimiter) {
    if (delimiter == nullptr) {
        delimiter = "";
    }
    const std::size_t letter_count = NextLetterCount();
    const std::size_t delimiter_length = std::strlen(delimiter);
    std::vector<char>& buffer = LineBuffer();
    if (buffer.size() < kTestLineRoom + delimiter_length) {
        buffer.resize(kTestLineRoom + delimiter_length);
    }
    FormatTestLine(buffer.data(), line_number, letter_count, delimiter, delimiter_length);
    return buffer.data();
}

bool CreateTestFile(LogSink& log, const char* path, int lines, const char* delimiter,
                    OpenTarget target) {
    if (path == nullptr) {
        path = "";
    }
    log.Printf(Black, White, 0, "    Creating text file '%s' with %d lines", path, lines);
    // The file is written over from its start and then cut to the new length, instead of
    // being emptied first: on tmpfs, freeing the old pages and zeroing new ones was most of
    // the cost of writing the file. A write that fails cuts the file back to what was written,
    // so the file never holds old bytes behind the new ones once this returns.
    File file = RewriteGeneratedFile(path, target);
    if (!file) {
        const std::string reason = OpenFailureReason(path, errno);
        log.Printf(Red, White, 0, "    ERROR: cannot create '%s': %s", path, reason.c_str());
        return false;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // Lines are formatted straight into the block, exactly as MakeTestLine would give them;
    // the block is written out before a line of the longest possible length could overflow it.
    const char* text = delimiter != nullptr ? delimiter : "";
    const std::size_t delimiter_length = std::strlen(text);
    const std::size_t longest_line = kTestLineRoom + delimiter_length;
    std::vector<char> block(longest_line > kGeneratorWriteBlock ? longest_line
                                                                : kGeneratorWriteBlock);
    std::size_t used = 0;
    std::uint64_t total = 0;
    bool written = true;
    auto flush = [&] {
        if (used == 0) {
            return true;
        }
        std::size_t accepted = 0;
        const bool done = file.Write(block.data(), used, &accepted);
        total += accepted;
        if (!done) {
            return false;
        }
        used = 0;
        return true;
    };
    // A 64-bit counter, so that `lines` == INT_MAX ends the loop instead of overflowing it.
    for (std::int64_t i = 1; i <= lines && written; ++i) {
        if (used + longest_line > block.size()) {
            written = flush();
            if (!written) {
                break;
            }
        }
        used += FormatTestLine(block.data() + used, static_cast<int>(i), NextLetterCount(), text,
                               delimiter_length);
    }
    if (written) {
        written = flush();
    }
    // Only a regular file has old bytes to cut off (a device such as /dev/null has no length).
    const bool regular = file.IsRegular();
    if (!written) {
        const std::string reason = ErrorText(errno);
        if (regular) {
            file.Truncate(total);  // best effort: the write error is what gets told
        }
        log.Printf(Red, White, 0, "    ERROR: file write failed");
        log.Printf(Red, White, 0, "    ERROR: cannot write '%s': %s", path, reason.c_str());
        file.Close();
        return false;
    }

    bool ok = true;
    if (regular && !file.Truncate(total)) {
        ok = false;
        log.Printf(Red, White, 0, "    ERROR: cannot cut '%s' to the %llu bytes written: %s", path,
                   static_cast<unsigned long long>(total), ErrorText(errno).c_str());
    }
    std::uint64_t size = 0;
    const bool sized = file.GetSize(&size);
    const int size_error = errno;
    if (sized && size == total) {
        log.Printf(Green, White, 0, "    File size matches size written ==> file write OK");
    } else {
        ok = false;
        log.Printf(Red, White, 0,
                   "    File size does not match size written ==> file write failed");
        if (!sized) {
            log.Printf(Red, White, 0, "    ERROR: cannot take the size of '%s': %s", path,
                       ErrorText(size_error).c_str());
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
