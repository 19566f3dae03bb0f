// Fuzz target: the option and escape parsing of vandrel-reverse (tools/reverse_options.h).
//
// The input is a command line: its NUL bytes separate the arguments (argv[0] is added). Besides
// running under ASan and UBSan, every input checks these properties:
//  - a parse is a pure function: parsing the same arguments twice gives the same result;
//  - a successful reverse parse holds a non-empty delimiter without NUL bytes, a limit of 0 or
//    more, a chunk size of at least 1 and at least the delimiter's length, and two non-empty
//    operands; written back as a canonical command line, it parses to the same options;
//  - a usage error is one non-empty line without control bytes;
//  - DecodeDelimiter refuses every text holding a NUL byte, never yields one, never lengthens
//    its text, leaves a text without backslashes as it is, and decodes EncodeDelimiter(x) back
//    to x for every x (each argument and the raw input, NULs dropped, stand in for x);
//  - QuoteForMessage gives a quoted text without control bytes, which reads back to the
//    original whenever that held a control byte (the escaped form).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/reverse_options.h"

namespace {

using vandrel::DecodeDelimiter;
using vandrel::ParseReverseOptions;
using vandrel::QuoteForMessage;
using vandrel::ReverseAction;
using vandrel::ReverseOptions;
using vandrel::ReverseOptionsResult;

[[noreturn]] void Fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "reverse_options_fuzz: %s: %s\n", what, QuoteForMessage(detail).c_str());
    std::abort();
}

void Check(bool ok, const char* what, std::string_view detail) {
    if (!ok) {
        Fault(what, detail);
    }
}

bool HasControlByte(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// A delimiter argument that DecodeDelimiter turns into `bytes` (which hold no NUL byte): every
// backslash and control byte escaped, every other byte as it is.
std::string EncodeDelimiter(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// The text QuoteForMessage quoted, read back from its escaped form.
std::string Unquote(std::string_view quoted) {
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            out += quoted[i];
            continue;
        }
        const char e = quoted[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 't') {
            out += '\t';
        } else if (e == '\\') {
            out += '\\';
        } else if (e == 'x' && i + 2 < quoted.size()) {
            out += static_cast<char>(std::stoi(std::string(quoted.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            Fault("unknown escape in a quoted text", quoted);
        }
    }
    return out;
}

bool SameOptions(const ReverseOptions& a, const ReverseOptions& b) {
    return a.action == b.action && a.delimiter == b.delimiter && a.limit == b.limit &&
           a.chunkSize == b.chunkSize && a.noClobber == b.noClobber && a.before == b.before &&
           a.progress == b.progress && a.source == b.source && a.dest == b.dest;
}

ReverseOptionsResult Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    argv.push_back("vandrel-reverse");
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    return ParseReverseOptions(static_cast<int>(argv.size() - 1), argv.data());
}

void CheckDecode(std::string_view text) {
    std::string decoded;
    const bool ok = DecodeDelimiter(text, &decoded);
    if (text.find('\0') != std::string_view::npos) {
        Check(!ok, "a text with a NUL byte was decoded", text);
    }
    if (ok) {
        Check(decoded.find('\0') == std::string::npos, "a decoded delimiter holds a NUL", text);
        Check(decoded.size() <= text.size(), "decoding lengthened the text", text);
        if (text.find('\\') == std::string_view::npos) {
            Check(decoded == text, "a text without escapes changed", text);
        }
    }
    // The round trip, on the text without its NUL bytes.
    std::string plain;
    for (const char c : text) {
        if (c != '\0') {
            plain += c;
        }
    }
    std::string back;
    Check(DecodeDelimiter(EncodeDelimiter(plain), &back) && back == plain,
          "an encoded delimiter does not decode to itself", plain);
}

void CheckQuote(std::string_view text) {
    const std::string quoted = QuoteForMessage(text);
    Check(quoted.size() >= 2 && quoted.front() == '\'' && quoted.back() == '\'',
          "a quoted text is not in quotes", text);
    Check(!HasControlByte(quoted), "a quoted text holds a control byte", text);
    if (HasControlByte(text)) {
        Check(Unquote(quoted) == text, "an escaped quoted text does not read back", text);
    } else {
        Check(quoted.substr(1, quoted.size() - 2) == text, "a plain text was changed", text);
    }
}

void CheckParse(const std::vector<std::string>& args) {
    const ReverseOptionsResult first = Parse(args);
    const ReverseOptionsResult second = Parse(args);
    Check(first.error == second.error && SameOptions(first.options, second.options),
          "two parses of one command line differ", first.error);
    if (!first.ok()) {
        Check(first.error.find('\n') == std::string::npos && !HasControlByte(first.error),
              "a usage error is not one clean line", first.error);
        return;
    }
    const ReverseOptions& o = first.options;
    if (o.action != ReverseAction::kReverse) {
        return;
    }
    Check(!o.delimiter.empty(), "an accepted delimiter is empty", o.delimiter);
    Check(o.delimiter.find('\0') == std::string::npos, "an accepted delimiter holds a NUL",
          o.delimiter);
    Check(o.limit >= 0, "an accepted limit is negative", std::to_string(o.limit));
    Check(o.chunkSize >= 1 && static_cast<std::size_t>(o.chunkSize) >= o.delimiter.size(),
          "an accepted chunk size is too small", std::to_string(o.chunkSize));
    Check(!o.source.empty() && !o.dest.empty(), "an accepted operand is empty", o.source);

    std::vector<std::string> canonical = {"--delimiter=" + EncodeDelimiter(o.delimiter),
                                          "--limit=" + std::to_string(o.limit),
                                          "--chunk-size=" + std::to_string(o.chunkSize)};
    if (o.noClobber) {
        canonical.push_back("-k");
    }
    if (o.before) {
        canonical.push_back("--before");
    }
    if (o.progress) {
        canonical.push_back("--progress");
    }
    canonical.insert(canonical.end(), {"--", o.source, o.dest});
    const ReverseOptionsResult again = Parse(canonical);
    Check(again.ok() && SameOptions(again.options, o),
          "the canonical command line parses differently", again.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t from = 0;
    while (from <= raw.size() && args.size() < 64) {
        const std::size_t nul = raw.find('\0', from);
        const std::size_t to = nul == std::string_view::npos ? raw.size() : nul;
        args.emplace_back(raw.substr(from, to - from));
        from = to + 1;
    }
    if (raw.empty()) {
        args.clear();
    }

    CheckParse(args);
    CheckDecode(raw);
    CheckQuote(raw);
    for (const std::string& a : args) {
        CheckDecode(a);
        CheckQuote(a);
    }
    return 0;
}
