#pragma once

#include <string>

// A library loaded as a host loads it at run time (LoadLibrary, dlopen), unloaded again
// when the object goes.
class loaded_module {
public:
    explicit loaded_module(const std::string& path);
    ~loaded_module();

    loaded_module(const loaded_module&) = delete;
    loaded_module& operator=(const loaded_module&) = delete;

    bool loaded() const { return handle != nullptr; }
    // The system's word when loading failed.
    const std::string& error() const { return why; }
    // An exported symbol by its name, as the export table spells it; null when absent.
    void* symbol(const char* name) const;

private:
    void* handle;
    std::string why;
};
