#pragma once

#include <string>

// FFTW's wisdom kept between runs in a per-user file: $XDG_CACHE_HOME/voxsift/fftw-wisdom
// when that is an absolute path, else the user's cache folder of the platform
// (~/.cache/voxsift/fftw-wisdom when the home folder exists, on Windows
// %LOCALAPPDATA%\voxsift\fftw-wisdom). With the plans
// of an earlier run a new run skips the measuring and gets the same plans, so the same bytes.
// Both calls hold the kit's planner lock, so they wait for its analyses while those plan; a
// process that plans through the library's exports calls them while it does not. A
// missing, unreadable or damaged file (one holding a NUL, or wisdom FFTW refuses) is
// ignored. The tool and the Python package keep the file by these rules alike.
class wisdom_cache {
public:
    // Replaces the process's plans with the file's, when there is one it can use: true
    // then. Plans measured before would win over the file's, so they go first.
    bool load();
    // Writes the wisdom back when it has grown, through a temporary file and a rename,
    // so that a parallel run never reads half a file. Failures are silent: the cache only saves time.
    void save();
    // For a process that did not load the file through this object: writes the wisdom when
    // the file does not hold it already, as save does; true when the file holds it afterwards.
    bool save_unless_kept();

    // The file's path; empty when no cache folder is known.
    static std::string path();

private:
    static std::string from_environment(const char* name);  // empty when unset
    static std::string user_cache_folder();                 // empty when unknown or under no home
    // The file's text; empty when there is none it can read.
    static std::string read_file(const std::string& file);
    // The process's wisdom as FFTW exports it, under the planner lock; false when FFTW gives none.
    static bool exported(std::string& wisdom);

    std::string loaded;  // the wisdom as imported, to tell whether new plans were made
};
