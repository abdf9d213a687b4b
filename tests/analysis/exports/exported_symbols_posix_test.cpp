#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"

namespace {

// What the host's loader sees: the C functions by their plain names, nothing of C++,
// nothing of FFTW or of the libraries it links.
TEST(exported_symbols, the_analysis_library_exports_exactly_its_c_functions)
{
    const command_result r =
        run_command("nm -D --defined-only '" + built_program("libvarnel.voxsift.native.so") + "'");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::set<std::string> exported;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
        // The loader's own entry points and a sanitizer's runtime hooks are not ours.
        if (name == "_init" || name == "_fini" || name.rfind("__", 0) == 0) continue;
        exported.insert(name);
    }
    const std::set<std::string> expected = {
        "analyze_mem_to_mem",         "check_wav_file",
        "create_voxsift_stream",      "load_wav_file_to_mem",
        "memory_free",                "save_memory_to_wav",
        "voxsift_stream_add_collect", "voxsift_stream_get_collected",
        "voxsift_stream_ping_remote", "voxsift_stream_start_collect",
        "voxsift_stream_stop_collect",
    };
    EXPECT_EQ(exported, expected);
}

}  // namespace
