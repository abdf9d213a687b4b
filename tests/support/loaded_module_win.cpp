/*
 * Ties a LoadLibrary handle to the object's life; a failed load leaves it null, with the error
 * number kept as text, and symbol lookups then give null.
 */
#include "tests/support/loaded_module.h"

#include <windows.h>

loaded_module::loaded_module(const std::string& path) : handle(LoadLibraryA(path.c_str()))
{
    if (handle == nullptr) why = "LoadLibrary failed. error = " + std::to_string(GetLastError());
}

loaded_module::~loaded_module()
{
    if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
}

void* loaded_module::symbol(const char* name) const
{
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
