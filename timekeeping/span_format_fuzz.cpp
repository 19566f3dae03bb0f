// Fuzz target: CTickTimeSpan::Format with any span and any format.
//
// Input layout (short inputs are padded with zero bytes):
//   bytes 0-7  the span's Ticks, little-endian
//   byte 8     its Status: b % 8 gives valid (0-5), invalid (6) or null (7)
//   rest       the format, up to its first NUL byte (the whole rest: a null format)
//
// Every input checks, besides running under ASan and UBSan: a null span or a null format gives
// "", an invalid span kInvalidSpanText; a result never exceeds 127 characters; a span and its
// negation give the same text; a format without '%' comes back as it is (when it fits). For a
// valid span the span-part specifiers and the calendar ones are checked against std::chrono's
// calendar, with the span's magnitude read as a time after 1601-01-01.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "timekeeping/tick_time.h"

namespace {

using vandrel::CTickTimeSpan;

[[noreturn]] void Fault(const char* what, std::int64_t ticks, const std::string& got,
                        const std::string& want) {
    std::fprintf(stderr, "span_format_fuzz: %s: ticks %lld, got '%s', expected '%s'\n", what,
                 static_cast<long long>(ticks), got.c_str(), want.c_str());
    std::abort();
}

void Expect(const CTickTimeSpan& span, const char* format, const std::string& want) {
    const std::string got = span.Format(format);
    if (got != want) {
        Fault(format, span.Ticks, got, want);
    }
}

std::string Printf(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The specifiers whose values std::chrono can tell, for the span's magnitude `m`.
void CheckAgainstChrono(const CTickTimeSpan& span, std::int64_t m) {
    using namespace std::chrono;
    using TickDuration = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const TickDuration magnitude{m};
    const days whole = floor<days>(magnitude);
    const hh_mm_ss<TickDuration> time{magnitude - whole};
    const sys_days date = sys_days{year{1601} / January / 1} + whole;
    const year_month_day ymd{date};

    Expect(span, "%D", std::to_string(whole.count()));
    Expect(span, "%#D", std::to_string(whole.count()));
    const long long fraction = time.subseconds().count();  // ticks within the second
    Expect(span, "%s", Printf("%03lld", fraction / 10'000));
    Expect(span, "%#s", Printf("%lld", fraction / 10'000));
    Expect(span, "%u", Printf("%03lld", fraction / 10 % 1000));
    Expect(span, "%#u", Printf("%lld", fraction / 10 % 1000));
    Expect(span, "%n", Printf("%03lld", fraction % 10 * 100));
    Expect(span, "%#n", Printf("%lld", fraction % 10 * 100));
    Expect(span, "%H:%M:%S",
           Printf("%02lld", time.hours().count()) + ":" + Printf("%02lld", time.minutes().count()) +
               ":" + Printf("%02lld", time.seconds().count()));
    // The date counted from 1601: tm_year is the year minus 1601, so %Y shows it plus 1900.
    Expect(span, "%m-%d",
           Printf("%02lld", static_cast<unsigned>(ymd.month())) + "-" +
               Printf("%02lld", static_cast<unsigned>(ymd.day())));
    Expect(span, "%Y", std::to_string(static_cast<int>(ymd.year()) - 1601 + 1900));
    const days into_year = date - sys_days{ymd.year() / January / 1};
    Expect(span, "%j", Printf("%03lld", into_year.count() + 1));
    Expect(span, "%w", std::to_string(weekday{date}.c_encoding()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    std::uint64_t raw = 0;
    for (int i = 7; i >= 0; --i) {
        raw = raw << 8 | at(static_cast<std::size_t>(i));
    }
    CTickTimeSpan span;
    span.Ticks = static_cast<std::int64_t>(raw);
    const int status = at(8) % 8;
    span.Status = status == 7 ? vandrel::null : status == 6 ? vandrel::invalid : vandrel::valid;
    const bool null_format = size <= 9;
    const std::string text =
        null_format ? "" : std::string(reinterpret_cast<const char*>(data) + 9, size - 9);
    const char* format = null_format ? nullptr : text.c_str();
    const std::string shown = text.substr(0, text.find('\0'));

    const std::string result = span.Format(format);
    if (format == nullptr || span.Status == vandrel::null) {
        if (!result.empty()) {
            Fault("a null span or format gave text", span.Ticks, result, "");
        }
        return 0;
    }
    if (span.Status == vandrel::invalid) {
        if (result != vandrel::kInvalidSpanText) {
            Fault("an invalid span", span.Ticks, result, vandrel::kInvalidSpanText);
        }
        return 0;
    }
    if (result.size() > 127) {
        Fault("a text longer than 127 characters", span.Ticks, result, shown);
    }
    if (shown.find('%') == std::string::npos) {
        const std::string want = shown.size() <= 127 ? shown : "";
        if (result != want) {
            Fault("a format without specifiers changed", span.Ticks, result, want);
        }
    }
    if (span.Ticks != std::numeric_limits<std::int64_t>::min()) {
        CTickTimeSpan negated = span;
        negated.Ticks = -span.Ticks;
        const std::string other = negated.Format(format);
        if (other != result) {
            Fault("a span and its negation differ", span.Ticks, result, other);
        }
        CheckAgainstChrono(span, span.Ticks < 0 ? -span.Ticks : span.Ticks);
    }
    return 0;
}
