#include "common/log/file_log.h"

#include <cstdio>
#include <cstring>

#include "common/io/file_stream.h"
#include "common/system/date_time_provider.h"
#include "common/system/filesystem.h"
#include "common/system/path.h"
#include "common/threading/scoped_lock.h"

namespace {

constexpr std::size_t BANNER_RULE_LENGTH = 120;
constexpr std::size_t BANNER_INDENT = 41;

date_time provider_now()
{
    date_time_provider* provider = g_date_time_provider;
    return provider != nullptr ? provider->now() : date_time();
}

// Three lines: a rule of dashes, the indented text with the time, the rule again.
void write_banner(file_stream& stream, const char* word, const date_time& when)
{
    char buffer[4096];
    std::size_t end = 0;
    const auto rule = [&] {
        std::memset(buffer + end, '-', BANNER_RULE_LENGTH);
        end += BANNER_RULE_LENGTH;
        buffer[end++] = '\r';
        buffer[end++] = '\n';
    };
    rule();
    std::memset(buffer + end, ' ', BANNER_INDENT);
    end += BANNER_INDENT;
    const int printed = std::snprintf(buffer + end, sizeof buffer - end, "Log %s at %04u-%02u-%02u %02u:%02u:%02u.%03u\r\n",
                                      word, when.get_year(), when.get_month(), when.get_day(), when.get_hour(),
                                      when.get_minute(), when.get_second(), when.get_millisecond());
    // The fields are unsigned 32-bit: the text is far below the buffer even at their widest.
    if (printed > 0) end += static_cast<std::size_t>(printed);
    rule();
    stream.write(buffer, static_cast<std::uint32_t>(end));
}

// A process killed during a write may leave the file's last line cut short (the kernel
// stops a write at a page boundary when the process is being killed); the next banner
// then starts on a line of its own instead of being glued to the remains.
bool ends_mid_line(const std::string& file)
{
    file_stream reader;
    if (!reader.open(file) || reader.get_length() == 0) return false;
    char last = '\n';
    reader.seek_position(seek_end, -1);
    return reader.read(&last, 1) == 1 && last != '\n';
}

bool same_day(const date_time& a, const date_time& b)
{
    return a.get_day() == b.get_day() && a.get_month() == b.get_month() && a.get_year() == b.get_year();
}

}  // namespace

file_log::file_log() : stream(nullptr) {}

file_log::~file_log() { close(); }

bool file_log::create(const char* directory_name, const char* base)
{
    if (directory_name == nullptr || *directory_name == '\0' || base == nullptr || *base == '\0') return false;
    scoped_lock guard(lock);
    if (stream != nullptr) return false;
    file_date = provider_now();
    directory = directory_name;
    if (!filesystem::directory_exists(directory) && !filesystem::directory_create(directory)) return false;
    base_name = base;
    return create_file_stream();
}

void file_log::close()
{
    scoped_lock guard(lock);
    close_file_stream();
    directory.clear();
    base_name.clear();
}

bool file_log::create_file_stream()
{
    char name[4096];
    std::snprintf(name, sizeof name, "%s_%04u-%02u-%02u.log", base_name.c_str(), file_date.get_year(),
                  file_date.get_month(), file_date.get_day());
    name[sizeof name - 1] = '\0';
    const std::string full_path = path::combine(directory, name);
    const bool cut_short = ends_mid_line(full_path);
    stream = new file_stream;
    if (!stream->create_or_append(full_path)) {
        close_file_stream();
        return false;
    }
    if (cut_short) stream->write("\r\n", 2);
    write_banner(*stream, "started", file_date);
    return true;
}

void file_log::close_file_stream()
{
    if (stream == nullptr) return;
    // On a stream that never opened, the banner write does nothing.
    write_banner(*stream, "closed", provider_now());
    stream->close();
    delete stream;
    stream = nullptr;
}

void file_log::check_date()
{
    if (same_day(stamp, file_date)) return;
    file_date.copy_from(&stamp);
    close_file_stream();
    create_file_stream();
}

void file_log::write_out()
{
    if (stream == nullptr) return;
    check_date();
    if (stream != nullptr) stream->write(line_buffer, line_length);
}
