#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <random>
#include <vector>

// What the benchmark programs share: the same random audio, and timing of legs run in turn.

// Random bytes, the same for every program and run: PCM without structure, so no shortcut
// of the analysis applies.
inline std::vector<unsigned char> random_audio(std::size_t bytes)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> pcm(bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(byte(gen));
    return pcm;
}

template <typename Work>
double seconds_of(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
