// Rows held until the end of an input, the first in memory, the rest in a scratch file.
#include "analysis/kit/row_store.h"

#include <algorithm>
#include <cstdio>

// A width of 0 counts as 1, and at least one row may stay in memory. With the default 8 MiB and a
// width of 20, 8388608 / 8 / 20 gives 52428 rows.
row_store::row_store(std::size_t width, std::size_t memory_bytes)
    : width(std::max<std::size_t>(width, 1)),
      memory_rows(std::max<std::size_t>(1, memory_bytes / sizeof(double) / std::max<std::size_t>(width, 1)))
{
}

bool row_store::add(const double* rows, std::size_t count, std::string& why)
{
    const std::size_t in_memory = held_rows - spilled_rows;
    // The inner min keeps the subtraction from wrapping below zero. With room for 10 rows, 8 of
    // them taken and 5 added, 2 go to memory and 3 to the scratch file.
    const std::size_t here = std::min(count, memory_rows - std::min(memory_rows, in_memory));
    if (here != 0) memory.insert(memory.end(), rows, rows + here * width);
    held_rows += here;
    if (here == count) return true;
    return spill(rows + here * width, count - here, why);
}

bool row_store::spill(const double* rows, std::size_t count, std::string& why)
{
    if (spilled_rows == 0 && scratch.get() == nullptr && !scratch.open_scratch(why)) return false;
    if (!scratch.write(rows, count * width * sizeof(double))) {
        why = scratch.write_failure();
        return false;
    }
    // Counted only once written, and in both totals, so that held_rows - spilled_rows stays the
    // number of rows in memory.
    held_rows += count;
    spilled_rows += count;
    return true;
}

long long row_store::read(std::vector<double>& out, std::size_t most, std::string& why)
{
    // A return of 0 means the end, so a call must ask for at least one row.
    most = std::max<std::size_t>(most, 1);
    const std::size_t in_memory = held_rows - spilled_rows;
    if (read_rows < in_memory) {
        // A read stops where the memory part ends: it may give fewer than `most` rows while the
        // file still holds more.
        const std::size_t count = std::min(most, in_memory - read_rows);
        out.assign(memory.begin() + static_cast<std::ptrdiff_t>(read_rows * width),
                   memory.begin() + static_cast<std::ptrdiff_t>((read_rows + count) * width));
        read_rows += count;
        // The memory part is read once: it goes once it is all read.
        if (read_rows == in_memory) std::vector<double>().swap(memory);
        return static_cast<long long>(count);
    }
    if (read_rows == held_rows) {
        out.clear();
        return 0;
    }
    std::FILE* file = scratch.get();
    if (!reading) {
        reading = true;
        // The same stream was just written to: it must be flushed and repositioned before it may
        // be read.
        if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            why = "could not read back the rows kept in a temporary file";
            return -1;
        }
    }
    const std::size_t count = std::min(most, held_rows - read_rows);
    out.resize(count * width);
    if (std::fread(out.data(), sizeof(double) * width, count, file) != count) {
        why = "could not read back the rows kept in a temporary file";
        return -1;
    }
    read_rows += count;
    return static_cast<long long>(count);
}
