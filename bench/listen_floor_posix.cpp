// The floor of `voxsift listen`'s latency: a blocking UDP socket, the mu-law decode of each
// 20 ms packet, one analysis of each whole frame (the kit's analyzer, as listen's) and its
// line written at once. No source rule, no collector, no threads: what a frame's line costs
// at least. bench/listen_latency.py runs it beside the tool.
//
//     listen_floor FEATURES FRAME_MS     (prints "listening on 127.0.0.1:PORT" on stderr)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/kit/frame_analyzer.h"
#include "server/engine/g711_ulaw_codec.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const unsigned int features = static_cast<unsigned int>(std::atoi(argv[1]));
    const unsigned int frame_ms = static_cast<unsigned int>(std::atoi(argv[2]));
    const std::size_t frame_bytes = 16 * frame_ms;
    frame_analyzer analyzer(features, frame_ms);

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 1;
    std::fprintf(stderr, "listening on 127.0.0.1:%u\n", ntohs(local.sin_port));
    std::fflush(stderr);

    std::vector<unsigned char> pcm;
    std::vector<double> values(features);
    std::string line;
    unsigned char packet[2048];
    for (;;) {
        const ssize_t got = recv(fd, packet, sizeof packet, 0);
        if (got <= 12) continue;
        for (ssize_t i = 12; i < got; ++i) {
            const auto sample = static_cast<std::uint16_t>(g711_ulaw_codec::decode_sample(packet[i]));
            pcm.push_back(static_cast<unsigned char>(sample & 0xFF));
            pcm.push_back(static_cast<unsigned char>(sample >> 8));
        }
        while (pcm.size() >= frame_bytes) {
            analyzer.analyze(pcm.data(), 1, values.data());
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(frame_bytes));
            line.resize(features * 32 + 1);
            char* at = line.data();
            for (unsigned int j = 0; j < features; ++j) {
                if (j != 0) *at++ = ',';
                at = std::to_chars(at, line.data() + line.size(), values[j], std::chars_format::general, 17).ptr;
            }
            *at++ = '\n';
            if (write(1, line.data(), static_cast<std::size_t>(at - line.data())) < 0) return 0;
        }
    }
}
