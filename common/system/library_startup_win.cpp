#include <windows.h>

#include "common/system/library_startup.h"

// The loader calls this by its C name; under any other name the runtime's empty
// default would be linked in its place and the library would start without its clocks.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) common_library_start();
    if (reason == DLL_PROCESS_DETACH) common_library_stop();
    return TRUE;
}
