// Texts and roundings of Utils: durations, short numbers, ages, and the roundings behind them.
#include <charconv>
#include <cmath>

#include "core/geometry/Utils.h"

namespace {

// The shortest text that reads back as the same float ("12.3", "1000").
std::string shortestText(float v) {
    char buf[64];
    // The shorter of plain and exponent form is taken, so 12.3 gives "12.3" and 1000 gives "1000"
    // rather than "1e+03".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The default decimal text of a double: the shortest round-trip digits, plain below 1e15 and down to
// 1e-4, in exponent form ("1e+15", "1e-05") outside; only its length is used.
std::string defaultDoubleText(double v) {
    char buf[128];
    double a = std::fabs(v);
    // Zero is named on its own because it would fail the 1e-4 bound; infinities and NaN go the
    // plain way too and come out as words.
    bool plain = a == 0.0 || (a >= 1e-4 && a < 1e15) || !std::isfinite(v);
    auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string replacePlaceholder(std::string text, std::string_view placeholder, const std::string& value) {
    // The search goes on behind the inserted value, so a value that itself contains the
    // placeholder is not filled again and cannot loop forever.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace

// Shows the largest unit that is not zero and the one below it, cut off rather than rounded:
// 90,061,000 ms is 1d 1h 1m 1s and gives "1d 1h". A zero second unit is left out, so 3,605,000 ms
// gives "1h". Negative durations give "0s".
std::string Utils::formatTime(int64_t milliseconds) {
    if (milliseconds < 1000) return "0s";
    int64_t totalSeconds = milliseconds / 1000;
    int64_t d = totalSeconds / 86400;
    int64_t h = totalSeconds / 3600 % 24;
    int64_t m = totalSeconds / 60 % 60;
    int64_t s = totalSeconds % 60;
    auto two = [](int64_t big, const char* bigUnit, int64_t small, const char* smallUnit) {
        std::string out = std::to_string(big) + bigUnit;
        if (small > 0) out += " " + std::to_string(small) + smallUnit;
        return out;
    };
    if (d > 0) return two(d, "d", h, "h");
    if (h > 0) return two(h, "h", m, "m");
    if (m > 0) return two(m, "m", s, "s");
    return std::to_string(s) + "s";
}

// Anything below 1 gives "0", even when rounding up. From 10,000 on one decimal is kept: 12,345
// becomes 12.345 and then "12.3k", or "12.4k" with ceil.
std::string Utils::roundValue(float num, bool ceil) {
    if (std::isnan(num) || num < 1.0f) return "0";
    // The unit is chosen before rounding, so 9999.5 still takes this branch and gives "10000", not
    // "10k".
    if (num < 10000.0f) {
        double whole = ceil ? std::ceil(static_cast<double>(num)) : roundHalfEven(num);
        return std::to_string(static_cast<int64_t>(whole));
    }
    float q;
    const char* unit;
    if (num < 1e6f) {
        q = num / 1e3f, unit = "k";
    } else if (num < 1e9f) {
        q = num / 1e6f, unit = "m";
    } else if (num < 1e12f) {
        q = num / 1e9f, unit = "b";
    } else {
        q = num / 1e12f, unit = "t";
    }
    // The rounding may reach 1000 of a unit (999,960 gives 1000k); the unit never moves up.
    q = ceil ? roundUpToDigits(q, 1) : roundToDigits(q, 1);
    return shortestText(q) + unit;
}

std::string Utils::getDaysAgo(int64_t atMillis) {
    // Counts full spans of 24 hours, not calendar dates: something from late yesterday is still
    // "today" until 24 hours have passed.
    double days = std::floor(static_cast<double>(Now() - atMillis) / 86'400'000.0);
    if (days == 0.0) return languageText("today");
    // A year is a flat 365 days: 364 days are still told in days, 365 give 1 year and 800 give 2.
    double years = days / 365.0;
    if (years < 1.0) {
        return replacePlaceholder(languageText("daysago"), "{0}", std::to_string(static_cast<int64_t>(days)));
    }
    return replacePlaceholder(languageText("yearsago"), "{0}",
                              std::to_string(static_cast<int64_t>(std::floor(years))));
}

float Utils::roundToDigits(float number, int32_t digits) {
    float scale = static_cast<float>(std::pow(10.0, digits));
    // With one digit 2.25 becomes 22.5, which goes to the even 22 and so gives 2.2.
    float scaled = number * scale;
    return static_cast<float>(roundHalfEven(scaled)) / scale;
}

float Utils::roundUpToDigits(float number, int32_t digits) {
    float scale = static_cast<float>(std::pow(10.0, digits));
    // The product is rounded to float before ceil sees it, so 1.1 with one digit gives exactly 11
    // and stays 1.1 instead of rising to 1.2. Negative numbers move towards zero.
    return std::ceil(number * scale) / scale;
}

double Utils::roundNumber(double number, int32_t nonzeroDigit, bool roundUp) {
    // The scale follows from the length of the text: 12345 has five characters, so keeping two
    // digits divides by 10^3 and gives 12000, or 13000 when rounding up. A sign or a decimal point
    // counts as a character too.
    auto length = static_cast<int32_t>(defaultDoubleText(number).size());
    double scale = std::pow(10.0, length - nonzeroDigit);
    double q = number / scale;
    return (roundUp ? std::ceil(q) : roundHalfEven(q)) * scale;
}
