// Helpers for the engine's tests: scratch folders, whole-file reads and writes, counts of the
// process's open descriptors and mappings, running an outside program, and the reference
// model of a reversal.

#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/file_reverser.h"
#include "platform/file_test_support.h"

extern char** environ;

// With the platform's file helpers (scratch folders, file contents, descriptor and mapping
// counts), in the one namespace of the tree's test helpers.
namespace vandrel::testing {

// Every record layout, for tests that run each one.
inline constexpr RecordLayout kLayouts[] = {
    RecordLayout::kDelimiterAfter, RecordLayout::kDelimiterBefore, RecordLayout::kSeparator};

// The notice that follows the limit-th record when the delimiter is CR LF.
inline std::string LimitNotice(int limit) {
    return "\r\n[lines skipped - output limited to " + std::to_string(limit) + " lines]\r\n";
}

// Replaces every '|' of `pattern` by `delimiter`.
inline std::string WithDelimiter(const std::string& pattern, const std::string& delimiter) {
    std::string out;
    for (char c : pattern) {
        out += c == '|' ? delimiter : std::string(1, c);
    }
    return out;
}

// Runs `argv` (argv[0] looked up on PATH) with standard output to `stdout_path` (or inherited
// when empty; appended to with `append_stdout`) and standard error to `stderr_path` (or
// inherited). Returns the exit status, or -1 when the program could not run or did not exit
// normally.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& stdout_path,
                      const std::string& stderr_path = "", bool append_stdout = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdout_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | (append_stdout ? O_APPEND : O_TRUNC),
                                         0644);
    }
    if (!stderr_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// What a reversal should produce, computed on the whole source at once.
struct ModelResult {
    int result = 1;
    std::string output;
    // The output's records in order, each with its delimiter; the notice is not among them.
    std::vector<std::string> records;
};

// The reference model of ReverseFile, for any source and any delimiter, NUL bytes included
// (an empty delimiter stands for CR LF). `chunk` decides where the record-length limit
// strikes; pass 0 for a source read in one piece (no limit). With `unbounded` the limit never
// strikes and `chunk` makes no difference.
//
// Split: a backward scan of the whole source; from the unconsumed end, the occurrence of the
// delimiter that starts furthest right and ends within the unconsumed part is the next one.
// The records found (last of the source first, the first record last) are handed to the
// emission rules of the layout:
// - kDelimiterAfter: empty records before the first non-empty one are dropped, each record is
//   followed by the delimiter;
// - kDelimiterBefore: the pieces D R (R1 alone), an empty R1 left out;
// - kSeparator: the first record handed out (the source's last) as it is, left out when
//   empty; every other one followed by the delimiter.
// The line limit counts written records and stops at the call after the limit-th; the CR LF
// notice follows the limit-th record, except in the separator layout. NUL bytes are ordinary.
//
// Windows, on positions only: the window of chunk j holds [j*C, (j+1)*C) and then the bytes
// carried out of the window of chunk j+1, which are that window's part in front of its
// leftmost occurrence. The records whose occurrence starts in chunk j are handed out in that
// window; the rightmost of them ends where the window ends.
//
// Record-length limit: the window of chunk j >= 1 fails when its part in front of its
// leftmost occurrence (all of it when it has none) exceeds C bytes; the records of the
// windows up to and including that one have been handed out by then. The line limit wins:
// a run whose limit is reached by those records succeeds.
inline ModelResult ModelReverse(const std::string& source, std::string delimiter,
                                std::int32_t limit, std::uint64_t chunk,
                                RecordLayout layout = RecordLayout::kDelimiterAfter,
                                bool unbounded = false) {
    if (delimiter.empty()) {
        delimiter = "\r\n";
    }
    ModelResult model;
    if (source.empty()) {
        model.result = 0;
        return model;
    }
    const std::size_t d = delimiter.size();
    // Occurrence starts found by the backward scan, rightmost first.
    std::vector<std::size_t> starts;
    {
        std::size_t end = source.size();  // one past the unconsumed part
        std::size_t p = source.size();
        while (p > 0) {
            --p;
            if (p + d <= end && source.compare(p, d, delimiter) == 0) {
                starts.push_back(p);
                end = p;
            }
        }
    }
    // Records in the order ReverseFile hands them out, up to the record-length limit; all
    // but the last one handed out by the window of chunk 0 (R1) follow an occurrence.
    std::vector<std::string> calls;
    bool reached_first = false;
    bool fails = false;
    {
        const std::uint64_t c =
            chunk > 0 && !unbounded && source.size() > chunk ? chunk : source.size();
        const std::uint64_t last_chunk = (source.size() - 1) / c;
        std::size_t next = 0;  // the next entry of `starts`
        std::uint64_t end = source.size();
        for (std::uint64_t j = last_chunk + 1; j-- > 0;) {
            const std::uint64_t chunk_start = j * c;
            while (next < starts.size() && starts[next] >= chunk_start) {
                const std::size_t s = starts[next++];
                calls.push_back(source.substr(s + d, end - (s + d)));
                end = s;
            }
            if (j == 0) {
                calls.push_back(source.substr(0, end));
                reached_first = true;
                break;
            }
            if (end - chunk_start > c) {
                fails = true;
                break;
            }
        }
    }
    std::int64_t next_line = 1;
    bool non_empty = false;
    bool first_call = true;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& record = calls[i];
        if (limit != 0 && next_line > limit) {
            return model;  // stopped by the line limit: success
        }
        const bool first = reached_first && i + 1 == calls.size();  // R1
        std::string written;
        if (layout == RecordLayout::kSeparator) {
            written = first_call ? record : record + delimiter;
            first_call = false;
            if (written.empty()) {
                continue;
            }
        } else if (layout == RecordLayout::kDelimiterBefore) {
            if (record.empty() && first) {
                continue;
            }
            written = first ? record : delimiter + record;
        } else {
            if (record.empty() && !non_empty) {
                continue;
            }
            non_empty = true;
            written = record + delimiter;
        }
        model.records.push_back(written);
        model.output += written;
        ++next_line;
        if (limit != 0 && next_line > limit && delimiter == "\r\n" &&
            layout != RecordLayout::kSeparator) {
            model.output += LimitNotice(limit);
        }
    }
    if (fails && !(limit != 0 && next_line > limit)) {
        model.result = 0;
    }
    return model;
}

// True when `output` is the first of `records` (concatenated in order), each of them whole:
// what a destination holds after a run that failed part-way.
inline bool IsWholeRecordPrefix(const std::string& output,
                                const std::vector<std::string>& records) {
    std::string prefix;
    for (const std::string& record : records) {
        if (prefix == output) {
            return true;
        }
        prefix += record;
    }
    return prefix == output;
}

}  // namespace vandrel::testing
