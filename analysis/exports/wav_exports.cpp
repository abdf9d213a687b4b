/*
 * Screens the arguments of the WAV functions and returns what wav_services answers without
 * changing it. A buffer obtained from load_wav_file_to_mem comes back through memory_free, which
 * releases it as an array of unsigned char. run_export turns an exception into a failure value
 * chosen for each function.
 */
#include <memory>

#include "analysis/exports/export_guard.h"
#include "analysis/exports/voxsift.h"
#include "analysis/wav/wav_services.h"

// The WAV services' exports: the argument checks in their fixed order, then the service.
// What could throw below is the copy of the path when memory runs out, or a host's log.

extern "C" VOXSIFT_API int VOXSIFT_CALL check_wav_file(const char* filename)
{
    // The failure value is 1 here, not 0, because 0 tells the host that the file is acceptable. It
    // equals VOXSIFT_WAV_UNREADABLE, the code a null name gets.
    return run_export(1, [&] {
        if (filename == nullptr) {
            report_error("voxsift_engine.check_wav_file -- invalid parameter 'filename'");
            return 1;
        }
        return wav_services::check(filename);
    });
}

extern "C" VOXSIFT_API void* VOXSIFT_CALL load_wav_file_to_mem(const char* filename, unsigned int* size)
{
    return run_export<void*>(nullptr, [&]() -> void* {
        if (filename == nullptr) {
            report_error("voxsift_engine.load_wav_file_to_mem -- invalid parameter 'filename'");
            return nullptr;
        }
        if (size == nullptr) {
            report_error("voxsift_engine.load_wav_file_to_mem -- invalid parameter 'size'");
            return nullptr;
        }
        return wav_services::load(filename, size);
    });
}

extern "C" VOXSIFT_API int VOXSIFT_CALL save_memory_to_wav(const void* buf, unsigned int buflen, const char* filename)
{
    return run_export(0, [&] {
        // The chain keeps the first failure: if filename and buf are both null, only filename is
        // reported, and no file is touched.
        const char* invalid = nullptr;
        if (filename == nullptr)
            invalid = "voxsift_engine.save_memory_to_wav -- invalid parameter 'filename'";
        else if (buf == nullptr)
            invalid = "voxsift_engine.save_memory_to_wav -- invalid parameter 'buf'";
        else if (buflen == 0)
            invalid = "voxsift_engine.save_memory_to_wav -- invalid parameter 'buflen'";
        if (invalid != nullptr) {
            report_error(invalid);
            return 0;
        }
        return wav_services::save(buf, buflen, filename);
    });
}

extern "C" VOXSIFT_API void VOXSIFT_CALL memory_free(void* pointer)
{
    // run_export has to return something, so the body yields a 0 that is dropped.
    run_export(0, [&] {
        if (pointer == nullptr) {
            report_error("voxsift_engine.memory_free -- invalid pointer");
            return 0;
        }
        // Released on the way out, whatever the log does.
        const std::unique_ptr<unsigned char[]> buffer(static_cast<unsigned char*>(pointer));
        if (i_log* log = general_log()) log->write("voxsift_engine.memory_free -- ptr = 0x%p", pointer);
        return 0;
    });
}
