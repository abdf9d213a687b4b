#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// What a host's GetProcAddress sees: every C function under its plain name, none under a
// decorated one, and a call through the plain C calling convention works.
TEST(exported_symbols, a_host_finds_the_c_functions_by_their_plain_names)
{
    // Found in the program's own folder, where the build puts every DLL.
    const HMODULE library = LoadLibraryW(L"varnel.voxsift.native.dll");
    ASSERT_NE(library, nullptr) << "error " << GetLastError();
    struct case_ {
        const char* name;
        bool exported;
    };
    const case_ cases[] = {
        {"analyze_mem_to_mem", true},           {"check_wav_file", true},
        {"load_wav_file_to_mem", true},         {"save_memory_to_wav", true},
        {"memory_free", true},                  {"create_voxsift_stream", true},
        {"voxsift_stream_start_collect", true}, {"voxsift_stream_add_collect", true},
        {"voxsift_stream_stop_collect", true},  {"voxsift_stream_get_collected", true},
        {"voxsift_stream_ping_remote", true},   {"_check_wav_file", false},
        {"check_wav_file@4", false},            {"_check_wav_file@4", false},
        {"fftw_execute", false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetProcAddress(library, c.name) != nullptr, c.exported);
    }

    using check_function = int(__cdecl*)(const char*);
    const auto check = reinterpret_cast<check_function>(
        reinterpret_cast<void*>(GetProcAddress(library, "check_wav_file")));
    ASSERT_NE(check, nullptr);
    const std::string fixtures = VARNEL_SOURCE_DIR "/tests/analysis/fixtures/wav/";
    EXPECT_EQ(check((fixtures + "wave_320.wav").c_str()), 0);
    EXPECT_EQ(check((fixtures + "rate_16000.wav").c_str()), 5);
    EXPECT_EQ(check(nullptr), 1);
    EXPECT_NE(FreeLibrary(library), 0);
}

}  // namespace
