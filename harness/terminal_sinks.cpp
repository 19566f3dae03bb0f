#include "harness/terminal_sinks.h"

#include <string>

#include "platform/colors.h"

namespace vandrel {

namespace {

// The carriage return goes to the start of the line and the escape clears to its end, so a shorter
// text leaves no remains of a longer one.
constexpr char kEraseLine[] = "\r\x1b[K";
constexpr char kResetColor[] = "\x1b[0m";

}  // namespace

const char* TerminalColorEscape(unsigned text_color) {
    // The sixteen log colours by ColorIndex: the dark ones on the standard eight terminal
    // colours, the bright ones on their bright counterparts.
    static const char* const kEscapes[kColorCount] = {
        "",          // Black: the terminal's own foreground
        "\x1b[97m",  // White
        "\x1b[31m",  // Maroon
        "\x1b[32m",  // Green
        "\x1b[33m",  // Olive
        "\x1b[34m",  // Navy
        "\x1b[35m",  // Purple
        "\x1b[36m",  // Teal
        "\x1b[37m",  // Silver
        "\x1b[90m",  // Gray
        "\x1b[91m",  // Red
        "\x1b[92m",  // Lime
        "\x1b[93m",  // Yellow
        "\x1b[94m",  // Blue
        "\x1b[95m",  // Fuchsia
        "\x1b[96m",  // Aqua
    };
    return text_color < kColorCount ? kEscapes[text_color] : "";
}

void TerminalStatusLine::ShowProgress(const char* time_text, const char* count_text) {
    time_ = time_text != nullptr ? time_text : "";
    while (!time_.empty() && (time_.back() == '\n' || time_.back() == '\r')) {
        time_.pop_back();
    }
    count_ = count_text != nullptr ? count_text : "";
    shown_ = true;
    Redraw();
}

std::string TerminalStatusLine::Text() const {
    return "elapsed " + time_ + "  passes " + count_;
}

void TerminalStatusLine::Hide() {
    if (!enabled_ || !drawn_) {
        return;
    }
    std::fputs(kEraseLine, out_);
    std::fflush(out_);
    // shown_ stays set, which is what lets Redraw bring the same text back.
    drawn_ = false;
}

void TerminalStatusLine::Redraw() {
    if (!enabled_ || !shown_ || finished_) {
        return;
    }
    std::fputs(kEraseLine, out_);
    std::fputs(Text().c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
}

void TerminalStatusLine::Finish() {
    if (!enabled_ || finished_) {
        return;
    }
    // With nothing on screen no line feed is written, so no blank line appears.
    if (drawn_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        drawn_ = false;
    }
    finished_ = true;
}

void TerminalLogSink::AddLine(unsigned text_color, unsigned char /*bkColor*/, const char* text) {
    std::string line = text != nullptr ? text : "";
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    const char* escape = color_ ? TerminalColorEscape(text_color) : "";
    if (status_ != nullptr) {
        status_->Hide();
    }
    if (*escape != '\0' && !line.empty()) {
        std::fputs(escape, out_);
        std::fputs(line.c_str(), out_);
        std::fputs(kResetColor, out_);
    } else {
        std::fputs(line.c_str(), out_);
    }
    std::fputc('\n', out_);
    std::fflush(out_);
    if (status_ != nullptr) {
        status_->Redraw();
    }
}

void TerminalLogSink::VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                              const char* format, va_list args) {
    char text[kLogBufferSize];
    FormatLogText(text, resource_id, format, args, nullptr);
    AddLine(text_color, bk_color, text);
}

}  // namespace vandrel
