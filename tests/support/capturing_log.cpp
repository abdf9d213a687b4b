/*
 * Keeps formatted log messages in memory for tests to compare, and swaps the global log and flags
 * for a test's own. The three variadic methods share one routine that formats the text, then
 * escapes and appends it under the lock. Readers take the same lock and return by value, so a
 * result stays valid while other threads go on logging.
 */
#include "tests/support/capturing_log.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

#include "common/log/global_log.h"
#include "common/log/log_escape.h"

// The texts read as the real logs write them: control characters shown escaped (the
// formats of the libraries hold none of their own).
std::string capturing_log::escaped(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        char escape[log_escape::MAX_LENGTH];
        if (log_escape::is_control(c))
            result.append(escape, log_escape::write(c, escape));
        else
            result += c;
    }
    return result;
}

void capturing_log::record(kind type, const char* format, va_list args)
{
    if (format == nullptr) return;
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the second
    // pass.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative result, a formatting error, still records an entry, with empty text.
    std::string text(needed > 0 ? static_cast<std::size_t>(needed) : 0, '\0');
    // For "id 7" needed is 4 and the limit 5: the terminator lands on the string's own.
    if (needed > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back({type, escaped(text)});
}

// A macro because va_start must run in the variadic function itself.
#define VARNEL_CAPTURE(type)            \
    va_list args;                       \
    va_start(args, format);             \
    record(type, format, args);         \
    va_end(args)

void capturing_log::write(const char* format, ...) { VARNEL_CAPTURE(kind_write); }
void capturing_log::warning(const char* format, ...) { VARNEL_CAPTURE(kind_warning); }
void capturing_log::error(const char* format, ...) { VARNEL_CAPTURE(kind_error); }

std::vector<capturing_log::entry> capturing_log::entries() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

std::vector<std::string> capturing_log::texts(kind type) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> result;
    for (const entry& e : entries_)
        if (e.type == type) result.push_back(e.text);
    return result;
}

std::size_t capturing_log::size() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

void capturing_log::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
}

// Saves both globals before the body overwrites them; nested objects must end in reverse order.
installed_log::installed_log(i_log* log, std::uint32_t flags) : saved_log_(g_global_log), saved_flags_(g_log_flags)
{
    g_global_log = log;
    g_log_flags = flags;
}

installed_log::~installed_log()
{
    g_global_log = saved_log_;
    g_log_flags = saved_flags_;
}

std::ostream& operator<<(std::ostream& out, const capturing_log::entry& e)
{
    // Indexed by kind, so the order must match the enum's values.
    static const char* const names[] = {"write", "warning", "error"};
    return out << names[e.type] << ": \"" << e.text << '"';
}
