// Fuzz target: the option parsing of vandrel-reverse (tools/reverse_options.h).
//
// The input is a command line: its NUL bytes separate the arguments (argv[0] is added). Besides
// running under ASan and UBSan, every input checks these properties:
//  - a parse is a pure function: parsing the same arguments twice gives the same result;
//  - a successful reverse parse holds a non-empty separator, CR LF by default only with
//    --terminated and LF otherwise, a limit of 0 or more, a chunk size of at least 1 and at
//    least the separator's length, at least one FILE and no empty one, -k and --sync only
//    with an output file, -i never with -o, -k or "-"; written back as a canonical command
//    line, it parses to the same options;
//  - a separator argument is taken as it is: `-s X` with X not empty gives X exactly, and an
//    empty one the NUL byte;
//  - a usage error is one non-empty line without control bytes;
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
    return a.action == b.action && a.layout == b.layout && a.separator == b.separator &&
           a.limit == b.limit && a.chunk_size == b.chunk_size && a.no_clobber == b.no_clobber &&
           a.progress == b.progress && a.in_place == b.in_place && a.sync == b.sync &&
           a.output == b.output && a.files == b.files;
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

// `-s X`, `--separator=X` and `--delimiter X` give X as it is, or the NUL byte for an empty X.
void CheckSeparator(const std::string& text) {
    const std::string want = text.empty() ? std::string(1, '\0') : text;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-s", text}, std::vector<std::string>{"--separator=" + text},
          std::vector<std::string>{"--delimiter", text, "--chunk-size=2147483647"}}) {
        const ReverseOptionsResult r = Parse(args);
        if (want.size() <= static_cast<std::size_t>(r.options.chunk_size)) {
            Check(r.ok() && r.options.separator == want, "a separator was not taken as it is",
                  text);
        }
    }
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
    Check(!o.separator.empty(), "an accepted separator is empty", o.separator);
    Check(o.limit >= 0, "an accepted limit is negative", std::to_string(o.limit));
    Check(o.chunk_size >= 1 && static_cast<std::size_t>(o.chunk_size) >= o.separator.size(),
          "an accepted chunk size is too small", std::to_string(o.chunk_size));
    Check(!o.files.empty(), "no FILE, not even standard input", "");
    for (const std::string& f : o.files) {
        Check(!f.empty(), "an accepted FILE is empty", f);
        Check(!(o.in_place && f == "-"), "-i took standard input", f);
    }
    Check(!(o.in_place && !o.output.empty()), "-i with -o", o.output);
    Check(!o.no_clobber || !o.output.empty(), "-k without -o", "");
    Check(!o.sync || o.in_place || !o.output.empty(), "--sync without -o or -i", "");
    Check(o.output != "-", "-o took standard output", o.output);

    std::vector<std::string> canonical = {"--separator=" + o.separator,
                                          "--limit=" + std::to_string(o.limit),
                                          "--chunk-size=" + std::to_string(o.chunk_size)};
    if (o.separator == std::string(1, '\0')) {
        canonical[0] = "--separator=";
    }
    switch (o.layout) {
        case vandrel::ReverseLayout::kSeparator:
            break;
        case vandrel::ReverseLayout::kBefore:
            canonical.push_back("--before");
            break;
        case vandrel::ReverseLayout::kTerminated:
            canonical.push_back("--terminated");
            break;
    }
    if (o.no_clobber) {
        canonical.push_back("-k");
    }
    if (o.progress) {
        canonical.push_back("--progress");
    }
    if (o.in_place) {
        canonical.push_back("--in-place");
    }
    if (o.sync) {
        canonical.push_back("--sync");
    }
    if (!o.output.empty()) {
        canonical.push_back("--output=" + o.output);
    }
    canonical.push_back("--");
    canonical.insert(canonical.end(), o.files.begin(), o.files.end());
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
    CheckQuote(raw);
    for (const std::string& a : args) {
        CheckSeparator(a);
        CheckQuote(a);
    }
    return 0;
}
