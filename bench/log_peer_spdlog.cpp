// The file log's peer in log_bench: spdlog's basic_file_sink_mt, flushed on every line.
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

#include "bench/log_peer.h"

double spdlog_leg(const std::string& file, int threads, unsigned lines)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
    spdlog::logger log("bench", sink);
    log.set_pattern("%H:%M:%S.%e  0x%t   %v");
    log.flush_on(spdlog::level::trace);
    return seconds_of_threads(threads, lines, [&](unsigned i, int t) { log.info(VARNEL_LOG_BENCH_MESSAGE "{} ({})", i, t); });
}
