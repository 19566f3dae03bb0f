// Writes a benchmark input: text records of varied length, each ended by one delimiter.
//
//   vandrel-bench-generate [--delimiter=STR] [--min-record=N] [--max-record=N] [--seed=N]
//                          --size=BYTES OUTPUT
//
// The file is exactly BYTES long, ends with exactly one delimiter and its last record is
// non-empty, so `tac -s DELIM` and the reverser agree on it. Record bodies are word-like
// lowercase text with spaces, capitals and digits; they never hold CR, LF, NUL or any byte of
// the delimiter, so no record can hide a delimiter. The same arguments always give the same
// bytes. The output is written to OUTPUT.partial and renamed at the end, so an interrupted run
// never leaves a file that looks complete.
//
// BYTES may carry a K, M or G suffix (powers of 1024). The delimiter takes the escapes \r \n
// \t \\ and \xHH; the default is CR LF.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// xorshift64*: fast, deterministic, good enough to vary record lengths and words.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform enough in [lo, hi] for the small ranges used here.
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) {
        return lo + Next() % (hi - lo + 1);
    }

  private:
    std::uint64_t state_;
};

bool DecodeEscapes(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out->push_back(text[i]);
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 'r':
                out->push_back('\r');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 't':
                out->push_back('\t');
                break;
            case '\\':
                out->push_back('\\');
                break;
            case 'x': {
                if (i + 2 >= text.size()) {
                    return false;
                }
                const std::string hex(text.substr(i + 1, 2));
                char* end = nullptr;
                const long value = std::strtol(hex.c_str(), &end, 16);
                if (hex.size() != 2 || end != hex.c_str() + 2) {
                    return false;
                }
                out->push_back(static_cast<char>(value));
                i += 2;
                break;
            }
            default:
                out->push_back('\\');
                out->push_back(c);
                break;
        }
    }
    return true;
}

bool ParseSize(const char* text, std::uint64_t* size) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text) {
        return false;
    }
    std::uint64_t scale = 1;
    if (*end == 'K' || *end == 'k') {
        scale = 1ull << 10;
        ++end;
    } else if (*end == 'M' || *end == 'm') {
        scale = 1ull << 20;
        ++end;
    } else if (*end == 'G' || *end == 'g') {
        scale = 1ull << 30;
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    *size = value * scale;
    return true;
}

// A letter that may stand in a record body: not a byte of `forbidden`.
char FillerFor(const std::string& forbidden) {
    for (const char c : std::string_view("eqxzjk0123456789")) {
        if (forbidden.find(c) == std::string::npos) {
            return c;
        }
    }
    return '.';
}

// A pool of word-like text: records are slices of it, which keeps generation at memory speed
// while every record still reads as text. Bytes listed in `forbidden` are never used.
std::string MakeTextPool(Random& random, std::size_t size, const std::string& forbidden) {
    static const char* const kWords[] = {
        "alpha",   "engine", "record", "reverse", "window", "chunk",   "buffer", "delimiter",
        "line",    "file",   "offset", "mapping", "view",   "carry",   "limit",  "notice",
        "the",     "of",     "and",    "to",      "in",     "is",      "for",    "with",
        "vandrel", "test",   "pass",   "output",  "input",  "segment", "colour", "display",
        "time",    "span",   "tick",   "label",   "link",   "dialog",  "button", "harness"};
    constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
    std::string pool;
    pool.reserve(size + 32);
    while (pool.size() < size) {
        std::string word = kWords[random.Next() % kWordCount];
        const std::uint64_t roll = random.Next() % 16;
        if (roll == 0) {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        } else if (roll == 1) {
            word = std::to_string(random.Next() % 100000);
        }
        pool += word;
        pool += (random.Next() % 12 == 0) ? ", " : " ";
    }
    pool.resize(size);
    for (char& c : pool) {
        if (forbidden.find(c) != std::string::npos) {
            c = ' ';
        }
    }
    // A space may itself be forbidden (a delimiter holding one); fall back to a letter.
    if (forbidden.find(' ') != std::string::npos) {
        const char filler = FillerFor(forbidden);
        for (char& c : pool) {
            if (c == ' ') {
                c = filler;
            }
        }
    }
    return pool;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vandrel-bench-generate [--delimiter=STR] [--min-record=N] "
                 "[--max-record=N] [--seed=N] --size=BYTES OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string delimiter = "\r\n";
    std::uint64_t size = 0;
    std::uint64_t min_record = 20;
    std::uint64_t max_record = 120;
    std::uint64_t seed = 1;
    const char* output = nullptr;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value_of = [&](std::string_view name) -> const char* {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                return argv[i] + name.size() + 1;
            }
            return nullptr;
        };
        if (const char* v = value_of("--delimiter")) {
            if (!DecodeEscapes(v, &delimiter) || delimiter.empty()) {
                std::fprintf(stderr, "vandrel-bench-generate: bad delimiter '%s'\n", v);
                return 2;
            }
        } else if (const char* v = value_of("--size")) {
            if (!ParseSize(v, &size)) {
                return Usage();
            }
        } else if (const char* v = value_of("--min-record")) {
            if (!ParseSize(v, &min_record)) {
                return Usage();
            }
        } else if (const char* v = value_of("--max-record")) {
            if (!ParseSize(v, &max_record)) {
                return Usage();
            }
        } else if (const char* v = value_of("--seed")) {
            if (!ParseSize(v, &seed)) {
                return Usage();
            }
        } else if (output == nullptr && (arg.empty() || arg[0] != '-')) {
            output = argv[i];
        } else {
            return Usage();  // an unknown option, or a second output
        }
    }
    if (output == nullptr || min_record == 0 || max_record < min_record ||
        size < max_record + delimiter.size()) {
        return Usage();
    }

    std::string forbidden = delimiter;
    forbidden += std::string("\r\n", 2);
    forbidden.push_back('\0');

    Random random(seed);
    const std::size_t kPoolSize = 1 << 20;
    // A record slice starts anywhere in the first kPoolSize bytes; the last record may run up
    // to max + min + delimiter bytes, so the pool reaches well past that.
    const std::string pool = MakeTextPool(
        random, kPoolSize + 2 * (max_record + min_record + delimiter.size()) + 64, forbidden);
    const char end_mark = forbidden.find('.') == std::string::npos ? '.' : FillerFor(forbidden);

    const std::string partial = std::string(output) + ".partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "vandrel-bench-generate: cannot create '%s': %s\n", partial.c_str(),
                     std::strerror(errno));
        return 1;
    }

    std::vector<char> block;
    const std::size_t kBlock = 4 << 20;
    block.reserve(kBlock + max_record * 2 + delimiter.size());
    std::uint64_t remaining = size;
    bool ok = true;
    while (remaining > 0 && ok) {
        std::uint64_t body = random.Between(min_record, max_record);
        // Keep room for at least one more whole record; otherwise this record takes the rest.
        if (remaining < body + delimiter.size() + min_record + delimiter.size()) {
            body = remaining - delimiter.size();
        }
        // A body starts at a word and never ends with a space, so records read like lines.
        std::size_t start = static_cast<std::size_t>(random.Next() % kPoolSize);
        while (start < kPoolSize && start > 0 && pool[start - 1] != ' ') {
            ++start;
        }
        while (start < kPoolSize && (pool[start] == ' ' || pool[start] == ',')) {
            ++start;
        }
        const char* text = pool.data() + start;
        block.insert(block.end(), text, text + body);
        if (block.back() == ' ') {
            block.back() = end_mark;
        }
        block.insert(block.end(), delimiter.begin(), delimiter.end());
        remaining -= body + delimiter.size();
        if (block.size() >= kBlock || remaining == 0) {
            ok = WriteAll(fd, block.data(), block.size());
            block.clear();
        }
    }
    if (!ok || ::close(fd) != 0) {
        std::fprintf(stderr, "vandrel-bench-generate: cannot write '%s': %s\n", partial.c_str(),
                     std::strerror(errno));
        ::unlink(partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), output) != 0) {
        std::fprintf(stderr, "vandrel-bench-generate: cannot rename to '%s': %s\n", output,
                     std::strerror(errno));
        ::unlink(partial.c_str());
        return 1;
    }
    return 0;
}
