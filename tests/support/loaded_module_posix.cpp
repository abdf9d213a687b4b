/*
 * Ties a dlopen handle to the object's life; a failed load leaves it null, which both lookup and
 * destruction check.
 */
#include "tests/support/loaded_module.h"

#include <dlfcn.h>

loaded_module::loaded_module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr) why = dlerror();
}

loaded_module::~loaded_module()
{
    if (handle != nullptr) dlclose(handle);
}

void* loaded_module::symbol(const char* name) const { return handle == nullptr ? nullptr : dlsym(handle, name); }
