#pragma once

#include <string>

#include "common/log/base_log.h"
#include "common/system/date_time.h"

class file_stream;

// Writes its lines to one file per calendar day, "<base>_YYYY-MM-DD.log" in its
// directory, opened for appending. The day comes from each line's own stamp: the
// first line of another day closes the old file and opens the new one, all under
// the log's one lock, so no line lands in the old file after its closing banner.
// Each line is one write to the file: a line whose call has returned survives a crash.
class VARNEL_COMMON_API file_log : public base_log {
public:
    file_log();
    ~file_log() override;  // closes the file, with its closing banner

    // Opens today's file, creating the directory when missing. False for a missing or
    // empty argument, while a file is open, or when the directory or file cannot be had.
    bool create(const char* directory, const char* base_name);
    // Closes the file and forgets directory and base name; later lines are dropped.
    void close();

private:
    bool create_file_stream();
    void close_file_stream();
    void check_date();
    void write_out() override;

    file_stream* stream;  // null when no file is open
    date_time file_date;  // the day the open file belongs to
    std::string directory;
    std::string base_name;
};
