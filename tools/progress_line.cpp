/*
 * Turns byte counts and elapsed time into one line of text and keeps that line current on a
 * stream. Update builds the text with FormatProgress, which uses FormatBytes for its byte figures,
 * cuts it with FitToColumns and puts the redraw sequence in front. Start comes before the first
 * Update, since it sets the label and the time the rate counts from. drawn_ tells whether a line
 * is showing, so that Clear writes only when there is something to erase.
 */
#include "tools/progress_line.h"

#include <cstdint>
#include <iterator>

namespace vandrel {

namespace {

constexpr char kRedraw[] = "\r\x1b[K";

}  // namespace

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    // Whole units and tenths in integers: exact for every 64-bit count.
    std::size_t unit = 0;
    std::uint64_t scale = 1024;
    // Stops at TiB, the last unit, so scale is at most 2^40 and the remainder times 10 below
    // cannot overflow.
    while (unit + 1 < std::size(kUnits) && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    const std::uint64_t whole = bytes / scale;
    const std::uint64_t tenths = (bytes % scale) * 10 / scale;
    return std::to_string(whole) + "." + std::to_string(tenths) + " " + kUnits[unit];
}

std::string FormatProgress(const std::string& label, std::uint64_t done, std::uint64_t total,
                           double seconds) {
    std::string text = label;
    if (total == kUnknownTotal) {
        text += ": " + FormatBytes(done);
    } else {
        unsigned percent = 100;
        if (done < total) {
            // In double: no overflow; the cut-off never shows 100% before the end.
            percent = static_cast<unsigned>(100.0 * static_cast<double>(done) /
                                            static_cast<double>(total));
            // Near 2^64, done and total can round to the same double, which gives 100 although
            // done is smaller.
            percent = percent > 99 ? 99 : percent;
        }
        text += " " + FormatBytes(done) + " of " + FormatBytes(total) + " (" +
                std::to_string(percent) + "%)";
    }
    if (seconds > 0) {
        const double rate = static_cast<double>(done) / seconds;
        // A double of 2^64 or more cannot be converted to the integer type, so the rate is capped
        // just below that.
        text += ", " + FormatBytes(rate >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(rate)) +
                "/s";
    }
    return text;
}

std::string FitToColumns(const std::string& text, std::size_t columns) {
    if (columns == 0 || text.size() < columns) {
        return text;
    }
    std::size_t end = columns - 1;
    // Back over continuation bytes (10xxxxxx) to the first byte of the character cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

void ProgressLine::Start(const std::string& label, Clock::time_point now) {
    label_ = label;
    start_ = now;
    last_ = now;
}

void ProgressLine::Update(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
    if (!enabled_ || now - last_ < kInterval) {
        return;
    }
    // Moves only on a drawing: updates that come too early do not put off the next one.
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string text =
        kRedraw + FitToColumns(FormatProgress(label_, done, total, seconds), columns_);
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
}

void ProgressLine::Clear() {
    if (!drawn_) {
        return;
    }
    std::fputs(kRedraw, out_);
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace vandrel
