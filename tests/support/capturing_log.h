#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/i_log.h"

// Test double for i_log: records the type and the formatted text of every message.
class capturing_log : public i_log {
public:
    enum kind { kind_write = 0, kind_warning = 1, kind_error = 2 };
    struct entry {
        kind type;
        std::string text;
        bool operator==(const entry& other) const { return type == other.type && text == other.text; }
    };

    void write(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void warning(const char* format, ...) override VARNEL_PRINTF(2, 3);
    void error(const char* format, ...) override VARNEL_PRINTF(2, 3);

    std::vector<entry> entries() const;
    std::vector<std::string> texts(kind type) const;  // texts of one type, in order
    std::vector<std::string> errors() const { return texts(kind_error); }
    std::size_t size() const;
    void clear();

private:
    static std::string escaped(const std::string& text);
    void record(kind type, const char* format, va_list args);

    mutable std::mutex lock_;
    std::vector<entry> entries_;
};

// Installs a log and flags for the life of a test and puts back what was there.
class installed_log {
public:
    explicit installed_log(i_log* log, std::uint32_t flags = 7);
    ~installed_log();
    installed_log(const installed_log&) = delete;
    installed_log& operator=(const installed_log&) = delete;

private:
    i_log* saved_log_;
    std::uint32_t saved_flags_;
};

std::ostream& operator<<(std::ostream& out, const capturing_log::entry& e);
