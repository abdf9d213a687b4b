#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// What the file log and its peer share in log_bench: the message, and the timing of
// one leg, so both are measured alike.

// The message of every line of both legs, in each logger's own syntax.
#define VARNEL_LOG_BENCH_MESSAGE "voxsift_engine.analyze_memory -- ok, total feature count = "

// Seconds from the moment all threads may start until the last has written its lines:
// line(i, thread) is called lines times on each of threads threads. Starting the
// threads is not timed.
template <typename Line>
double seconds_of_threads(int threads, unsigned lines, Line line)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (unsigned i = 0; i < lines; ++i) line(i, t);
        });
    while (ready.load() < threads) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true);
    for (std::thread& w : workers) w.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// spdlog's basic file sink into a new file, flushed after every line (one write per
// line, as the file log makes), with the file log's line layout: seconds of one leg.
double spdlog_leg(const std::string& file, int threads, unsigned lines);
