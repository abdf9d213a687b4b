#pragma once

#include <cstddef>
#include <cstdint>

// The system calls behind environment, defined in environment_<platform>.cpp.
// Internal to the common library.
class environment_impl {
public:
    // Writes the main program's file name, unterminated, and returns its length; false
    // plus the platform's error number when the system cannot tell.
    static bool read_program_file(char* buffer, std::size_t size, std::size_t& length, unsigned& error);
    // The name of the call read_program_file makes, as its failure message gives it.
    static const char* program_file_call();
    static std::uint32_t processor_count();  // 0 when unknown
};
