#pragma once

// What the feature tests share: rows of log-mel-like values, and the same rows computed
// by numpy from the definitions (tests/analysis/kit/features/reference.py) where the build
// found a Python with numpy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

// `count` rows of `width` values as the analysis gives them: logs of energies, mostly
// between 0 and 30, some columns at 0 (a filter that caught no bin).
inline std::vector<double> log_mel_rows(std::size_t count, std::size_t width, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(0.0, 30.0);
    std::vector<double> rows(count * width);
    for (std::size_t r = 0; r < count; ++r)
        for (std::size_t c = 0; c < width; ++c) rows[r * width + c] = c == 1 ? 0.0 : value(gen);
    return rows;
}

inline std::string rows_as_csv(const std::vector<double>& rows, std::size_t width)
{
    std::string text;
    char value[32];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::snprintf(value, sizeof value, "%.17g", rows[i]);
        text += value;
        text += (i + 1) % width == 0 ? "\n" : ",";
    }
    return text;
}

// numpy's rows for `arguments` (reference.py's), or false with the reason in why.
inline bool numpy_reference(const std::vector<double>& rows, std::size_t width, const std::string& arguments,
                            std::vector<double>& out, std::string& why)
{
#ifdef VARNEL_PYTHON3
    const std::string script = std::string(VARNEL_SOURCE_DIR) + "/tests/analysis/kit/features/reference.py";
    const command_result r =
        run_command(std::string("'") + VARNEL_PYTHON3 + "' '" + script + "' " + arguments, rows_as_csv(rows, width));
    if (r.exit_code != 0) {
        why = "reference.py failed: " + r.err;
        return false;
    }
    out.clear();
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) out.push_back(std::strtod(cell.c_str(), nullptr));
    }
    return true;
#else
    (void)rows, (void)width, (void)arguments, (void)out;
    why = "no Python with numpy in this build";
    return false;
#endif
}

inline void expect_near_rows(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], tolerance) << "value " << i;
    }
}

// The rows a step gives when the input comes in runs of the given sizes, in turn.
template <class Step>
std::vector<double> in_runs(Step& step, const std::vector<double>& rows, const std::vector<std::size_t>& sizes)
{
    std::vector<double> out;
    const std::size_t width = step.in_width();
    const std::size_t count = rows.size() / width;
    std::size_t at = 0;
    for (std::size_t i = 0; at < count; ++i) {
        const std::size_t take = std::min(sizes[i % sizes.size()], count - at);
        step.push(rows.data() + at * width, take, out);
        at += take;
    }
    step.finish(out);
    return out;
}
