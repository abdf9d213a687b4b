#pragma once

#include <string>

// FFTW's wisdom kept between runs in a per-user file: $XDG_CACHE_HOME/voxsift/fftw-wisdom
// when that is an absolute path, else the user's cache folder of the platform
// (~/.cache/voxsift/fftw-wisdom when the home folder exists, on Windows
// %LOCALAPPDATA%\voxsift\fftw-wisdom). With the plans
// of an earlier run a new run skips the measuring and gets the same plans, so the same bytes.
// Neither call may run while another thread plans a transform. A missing, unreadable or
// damaged file is ignored.
class wisdom_cache {
public:
    // Imports the file, when there is one it can use.
    void load();
    // Writes the wisdom back when it has grown, through a temporary file and a rename,
    // so that a parallel run never reads half a file. Failures are silent: the cache only saves time.
    void save();

    // The file's path; empty when no cache folder is known.
    static std::string path();

private:
    static std::string from_environment(const char* name);  // empty when unset
    static std::string user_cache_folder();                 // empty when unknown or under no home

    std::string loaded;  // the wisdom as imported, to tell whether new plans were made
};
