#pragma once

#include <cstdarg>
#include <cstdint>

#include "common/log/i_log.h"
#include "common/system/date_time.h"
#include "common/threading/mutex.h"

// Turns each message into one time-stamped text line and hands it to the derived
// class under the log's lock, so lines from many threads never mix:
//   hh:mm:ss.mmm  0x<tid>   [WARNING   |ERROR   ]<message>\r\n
// The control characters that arguments bring into the message show escaped (\r, \n,
// \t, \xNN), so text from outside can never end the line or add one.
class VARNEL_COMMON_API base_log : public i_log {
public:
    static constexpr std::uint32_t LINE_BUFFER_SIZE = 4096;

    base_log();
    ~base_log() override;

    base_log(const base_log&) = delete;
    base_log& operator=(const base_log&) = delete;

    void write(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void warning(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void error(const char* format, ...) override VARNEL_PRINTF(2, 3);

protected:
    // Held around clock, format and write_out; derived classes take it for their own state.
    mutex lock;
    char line_buffer[LINE_BUFFER_SIZE];
    std::uint32_t line_length;  // CR LF included, NUL excluded
    date_time stamp;            // time of the current (last) line

private:
    // What a line says of its message after the thread field: nothing, WARNING or ERROR.
    enum e_line_type { line_write = 0, line_warning = 1, line_error = 2 };

    // Called with the lock held, once per line. Must not log through this object.
    virtual void write_out() = 0;

    void write_line(e_line_type type, const char* format, va_list args);
    static std::uint32_t format_line(const date_time& stamp, char* buffer, std::uint32_t size, e_line_type type,
                                     const char* message, std::uint32_t length);
};
