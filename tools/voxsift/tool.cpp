#include "tools/voxsift/tool.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

int tool_fail(const std::string& sentence)
{
    std::fprintf(stderr, "voxsift: %s\n", sentence.c_str());
    return 1;
}

int tool_usage_fail(const std::string& sentence)
{
    tool_fail(sentence);
    return USAGE_EXIT;
}

// Only std::bad_alloc is handled; any other exception passes through to the caller.
int run_guarded(const std::string& doing, const std::function<int()>& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return tool_fail("out of memory while " + doing);
    }
}

void tool_warn(const std::string& sentence) { std::fprintf(stderr, "voxsift: warning: %s\n", sentence.c_str()); }

CLI::Validator whole_number(unsigned long long low, unsigned long long high)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            // The limit of 19 digits keeps value from overflowing: 9999999999999999999 is still
            // below 2^64, about 1.8e19.
            bool digits = !text.empty() && text.size() <= 19;
            unsigned long long value = 0;
            for (char c : text) {
                if (c < '0' || c > '9') digits = false;
                if (digits) value = value * 10 + static_cast<unsigned long long>(c - '0');
            }
            if (!digits) return "'" + text + "' is not a whole number (" + range + " is needed)";
            if (value < low || value > high) return "'" + text + "' is not from " + range;
            return "";
        },
        "");
}

CLI::Validator whole_number(const option_range& range) { return whole_number(range.lowest, range.highest); }

CLI::Validator seconds_value()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // Text after the number, as in "5s", leaves end short of the terminator. Writing
            // !(value >= 0) also refuses NaN, which strtod accepts, and the upper limit refuses
            // infinity.
            if (text.empty() || end == nullptr || *end != '\0' || !(value >= 0) || value > 1e12)
                return "'" + text + "' is not a number of seconds";
            return "";
        },
        "");
}

CLI::Validator non_negative_number()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end == nullptr || *end != '\0' || !(value >= 0) || value > 1e300)
                return "'" + text + "' is not a number, 0 or more";
            return "";
        },
        "");
}
