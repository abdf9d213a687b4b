/*
 * Carries FFTW's planning results from one run to the next in a per-user file. The text last known
 * to be in the file stays in loaded, and save writes only when the current export differs from it,
 * so load belongs before the planning and save after it. The planner lock is held round the FFTW
 * calls alone, not during file work.
 */
#include "analysis/kit/wisdom_cache.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "analysis/features/fourier_transformation.h"
#include "common/threading/scoped_lock.h"

std::string wisdom_cache::from_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string wisdom_cache::path()
{
    std::filesystem::path folder;
    const std::string xdg = from_environment("XDG_CACHE_HOME");
    if (!xdg.empty() && std::filesystem::path(xdg).is_absolute()) {
        folder = xdg;
    } else if (const std::string user = user_cache_folder(); !user.empty()) {
        folder = user;
    } else {
        return "";
    }
    return (folder / "voxsift" / "fftw-wisdom").string();
}

std::string wisdom_cache::read_file(const std::string& file)
{
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return "";
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set without end of file.
    if (!in && !in.eof()) return "";
    return text.str();
}

bool wisdom_cache::load()
{
    loaded.clear();
    const std::string wisdom = read_file(path());
    // The import takes a C string and would stop at the first NUL, so such a text is refused
    // before the present plans are dropped.
    if (wisdom.empty() || wisdom.find('\0') != std::string::npos) return false;
    scoped_lock planner(g_fftw_mutex);
    fftw_forget_wisdom();
    if (fftw_import_wisdom_from_string(wisdom.c_str()) == 0) {
        // A damaged file may have left part of itself behind.
        fftw_forget_wisdom();
        return false;
    }
    loaded = wisdom;
    return true;
}

bool wisdom_cache::exported(std::string& wisdom)
{
    char* text = nullptr;
    {
        scoped_lock planner(g_fftw_mutex);
        text = fftw_export_wisdom_to_string();
    }
    if (text == nullptr) return false;
    wisdom = text;
    // FFTW makes this string with malloc and leaves it to free(). fftw_free releases only
    // its own aligned blocks: where FFTW keeps an allocator of its own, as the Windows
    // build does, it would hand the heap a pointer read from before the string.
    std::free(text);
    return true;
}

void wisdom_cache::save()
{
    const std::string file = path();
    if (file.empty()) return;
    std::string wisdom;
    if (!exported(wisdom) || wisdom == loaded) return;

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(file);
    // A failure here is not checked: opening the temporary file then fails and save ends there.
    fs::create_directories(target.parent_path(), ec);
    std::random_device seed;
    // Being in the target's folder keeps the rename on one file system; the random numbers keep
    // parallel runs off each other's file.
    const fs::path temporary = target.string() + ".tmp-" + std::to_string(seed()) + std::to_string(seed());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << wisdom;
        // Closing flushes the last bytes, so a full disk may show only in the check after it.
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) fs::remove(temporary, ec);
    else loaded = wisdom;
}

bool wisdom_cache::save_unless_kept()
{
    const std::string file = path();
    if (file.empty()) return false;
    // Makes save compare with what the file holds now.
    loaded = read_file(file);
    save();
    std::string wisdom;
    // If the write failed, loaded still has the old text and this gives false.
    return exported(wisdom) && wisdom == loaded;
}
