// A live progress line for a terminal: how many bytes are done, of how many, the percentage
// and the rate, rewritten in place a few times a second and erased at the end.
//
// The line is redrawn with a carriage return and an erase-to-end-of-line escape, so it needs a
// terminal; the caller decides whether there is one (ProgressLine's `enabled`). Times come from
// the caller, so the drawing rules can be checked with made-up times.

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace vandrel {

// A total that is not known (a stream still being read).
inline constexpr std::uint64_t kUnknownTotal = std::numeric_limits<std::uint64_t>::max();

// A byte count for people: "0 B" to "1023 B", then one decimal in KiB, MiB, GiB or TiB, the
// decimal cut off rather than rounded, so the figure never runs ahead ("1.9 KiB" for 2047).
std::string FormatBytes(std::uint64_t bytes);

// The text of the line, for example "reversing 12.5 MiB of 100.0 MiB (12%), 41.6 MiB/s", or
// with kUnknownTotal "reading standard input: 12.5 MiB, 41.6 MiB/s". The percentage is cut
// off (100% only when done equals total); the rate is done / seconds and is left out when
// seconds is not positive.
std::string FormatProgress(const std::string& label, std::uint64_t done, std::uint64_t total,
                           double seconds);

// `text` cut to at most `columns` - 1 bytes (all of it when `columns` is 0), never inside a
// UTF-8 character.
std::string FitToColumns(const std::string& text, std::size_t columns);

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;
    // The least time between two drawings, and between the start of a phase and its first
    // drawing: a run shorter than that shows no line at all.
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(250);

    // A line on `out` (normally standard error). Disabled, it writes nothing at all. With
    // `columns` above 0 (the terminal's width), the text is cut to columns - 1 bytes, back to
    // the start of a UTF-8 character, so that it never wraps: a wrapped line could not be
    // redrawn in place.
    ProgressLine(std::FILE* out, bool enabled, std::size_t columns = 0)
        : out_(out), enabled_(enabled), columns_(columns) {}
    // Erases the line if it is drawn.
    ~ProgressLine() { Clear(); }

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Begins a phase named `label` ("reversing"): the rate counts from `now`. A line drawn in
    // an earlier phase stays until this phase draws its own.
    void Start(const std::string& label, Clock::time_point now);

    // Takes the latest figures and redraws the line when kInterval has passed since the last
    // drawing (or since the phase began, before its first drawing).
    void Update(std::uint64_t done, std::uint64_t total, Clock::time_point now);

    // Erases the line if it is drawn; the next Update may draw it again.
    void Clear();

    bool Drawn() const { return drawn_; }

  private:
    std::FILE* out_;
    bool enabled_;
    std::size_t columns_;
    bool drawn_ = false;
    std::string label_;
    Clock::time_point start_{};
    Clock::time_point last_{};  // the last drawing, or the phase's start before it
};

}  // namespace vandrel
