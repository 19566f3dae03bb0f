// CTickTimeSpan::Format: the span-part specifiers, then strftime in the C locale.
#include <locale.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "timekeeping/tick_time.h"

namespace vandrel {
namespace {

// The output limit of strftime, the terminating NUL included.
constexpr std::size_t kFormatBufferSize = 128;

// The C locale, made once; the process locale may have been changed (a GUI toolkit adopts the
// user's), and the span text must not depend on it.
locale_t CLocale() {
    static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return kCLocale;
}

// Replaces every occurrence of `pattern` in `text`, scanning left to right; the inserted text
// is not scanned again.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
    std::size_t at = text.find(pattern);
    while (at != std::string::npos) {
        text.replace(at, pattern.size(), replacement);
        at = text.find(pattern, at + replacement.size());
    }
}

std::string ThreeDigits(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", value);
    return digits;
}

}  // namespace

std::string CTickTimeSpan::Format(const char* format) const {
    if (format == nullptr || Status == null) {
        return {};
    }
    if (Status != valid) {
        return kInvalidSpanText;
    }

    TickTimeFields fields{};
    FieldsFromTicks(Ticks, fields);

    // The parts are below 2^24 in magnitude, so the absolute values cannot overflow.
    const std::string days = std::to_string(std::llabs(GetDays()));
    const int milliseconds = std::abs(GetMilliseconds());
    const int microseconds = std::abs(GetMicroseconds());
    const int nanoseconds = std::abs(GetNanoseconds());
    const struct {
        const char* specifier;
        std::string text;
    } parts[] = {
        {"%D", days},
        {"%#D", days},
        {"%s", ThreeDigits(milliseconds)},
        {"%#s", std::to_string(milliseconds)},
        {"%u", ThreeDigits(microseconds)},
        {"%#u", std::to_string(microseconds)},
        {"%n", ThreeDigits(nanoseconds)},
        {"%#n", std::to_string(nanoseconds)},
    };
    std::string working = format;
    for (const auto& part : parts) {
        ReplaceAll(working, part.specifier, part.text);
    }

    tm calendar{};
    calendar.tm_year = fields.Year - 1601;
    calendar.tm_mon = fields.Month - 1;
    calendar.tm_mday = fields.Day;
    calendar.tm_hour = fields.Hour;
    calendar.tm_min = fields.Minute;
    calendar.tm_sec = fields.Second;
    calendar.tm_wday = fields.DayOfWeek - 1;
    calendar.tm_yday = fields.DayOfYear - 1;
    calendar.tm_isdst = 0;

    char buffer[kFormatBufferSize];
    const locale_t c_locale = CLocale();
    // strftime returns 0, leaving the buffer's contents unspecified, when the text and its NUL
    // do not fit; that case yields "" (as does a text that is empty in its own right).
    const std::size_t length =
        c_locale != static_cast<locale_t>(nullptr)
            ? strftime_l(buffer, sizeof buffer, working.c_str(), &calendar, c_locale)
            : strftime(buffer, sizeof buffer, working.c_str(), &calendar);
    return std::string(buffer, length);
}

}  // namespace vandrel
