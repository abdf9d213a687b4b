#include "analysis/stream/vs_rtp_media_stream.h"

#include <string>

#include "common/log/log_guard.h"
#include "common/threading/thread.h"
#include "server/engine/audio_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/media_packet.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"

namespace {

constexpr std::uint32_t COLLECTED_CLOCKRATE = 8000;
// At or beyond half the sequence space a number counts as behind the reference.
constexpr std::uint16_t LATE_GAP = 32767;

// 20 ms of 16-bit silence at 8000 Hz, and room for it encoded and for the whole packet.
constexpr std::uint32_t PING_SILENCE_BYTES = 320;
constexpr std::uint32_t PING_BUFFER_SIZE = 4096;

}  // namespace

vs_rtp_media_stream::vs_rtp_media_stream(const char* name, i_log* log)
    : rtp_media_stream(name, log), collector(), sequence_started(false), last_sequence_number(0)
{
}

vs_rtp_media_stream::~vs_rtp_media_stream()
{
    // Detach from the io service first: its thread may be inside send_packet_to_environment,
    // which uses the collector that is destroyed before the base.
    destroy();
}

bool vs_rtp_media_stream::start_collect(unsigned char* buffer, std::uint32_t capacity)
{
    // The next collected packet becomes the new reference, so numbers that passed while nobody was
    // recording are not filled in as a loss. On failure the running sequence is left alone.
    if (!collector.add_block(buffer, capacity)) return false;
    sequence_started = false;
    return true;
}

bool vs_rtp_media_stream::add_collect(unsigned char* buffer, std::uint32_t capacity)
{
    // A buffer joining others keeps the sequence going, since a reset here would hide a loss from
    // the buffers already recording.
    if (collector.is_empty()) return start_collect(buffer, capacity);
    return collector.add_block(buffer, capacity);
}

void vs_rtp_media_stream::stop_collect(std::uint32_t index) { collector.stop_block(index); }

std::uint32_t vs_rtp_media_stream::get_collected(std::uint32_t index) { return collector.get_filled(index); }

void vs_rtp_media_stream::send_packet_to_environment(const media_packet* packet)
{
    if (packet != nullptr && collector.has_collecting_block()) collect(packet);
    rtp_media_stream::send_packet_to_environment(packet);
}

void vs_rtp_media_stream::collect(const media_packet* packet)
{
    const media_format* format = packet->get_binded_media_format();
    const audio_codec* codec = packet->get_binded_audio_codec();
    const rtp_packet* rtp = packet->get_binded_rtp_packet();
    if (format == nullptr || format->get_media_type() != media_type_audio || format->get_channels() != 1 ||
        format->get_clockrate() != COLLECTED_CLOCKRATE || codec == nullptr || rtp == nullptr)
        return;

    const std::uint16_t s = rtp->get_sequence_number();
    if (!sequence_started) {
        sequence_started = true;
        last_sequence_number = static_cast<std::uint16_t>(s - 1);
    }
    if (s != static_cast<std::uint16_t>(last_sequence_number + 1)) {
        if (i_log* log = media_log(own_log))
            log->warning("('%s') rtp_media_stream.send_packet_to_environment -- unexpected sequence number",
                         get_name());
        const auto gap = static_cast<std::uint16_t>(s - last_sequence_number);
        // A repeated number brings audio collected already: a second copy would corrupt the
        // recording (the call would grow by it and everything after would shift).
        if (gap == 0) return;
        if (gap >= LATE_GAP) return;  // late or out of order: the reference stays
        collector.fill_gap(gap);
    }
    last_sequence_number = s;

    unsigned char decoded[DECODE_BUFFER_SIZE];
    const std::uint32_t length = codec->decode(packet->get_data(), packet->get_data_length(), decoded,
                                               DECODE_BUFFER_SIZE);
    if (length != 0) collector.append(decoded, length);
}

// False means nothing was sent. Once the packet is built the result is true, even for a count of 0
// or when a send falls short, which is only logged.
bool vs_rtp_media_stream::ping_remote(const socket_address& remote, std::uint32_t count, std::uint32_t sleep)
{
    if (i_log* log = media_log(own_log))
        log->write("('%s') vs_rtp_media_stream.ping_remote -- remote = %s, count = %u, sleep = %u", get_name(),
                   remote.to_string().c_str(), count, sleep);
    const media_format* format = out_media_format;
    const audio_codec* codec = out_audio_codec;
    if (format == nullptr) {
        if (i_log* log = media_log(own_log))
            log->warning("('%s') vs_rtp_media_stream.ping_remote -- out media format is not set", get_name());
        return false;
    }
    if (codec == nullptr) {
        if (i_log* log = media_log(own_log))
            log->warning("('%s') vs_rtp_media_stream.ping_remote -- out audio codec is not set", get_name());
        return false;
    }

    const unsigned char silence[PING_SILENCE_BYTES] = {};
    unsigned char buffer[PING_BUFFER_SIZE] = {};
    const std::uint32_t encoded = codec->encode(silence, PING_SILENCE_BYTES, buffer, PING_BUFFER_SIZE);
    if (encoded == 0) {
        if (i_log* log = media_log(own_log))
            log->warning("('%s') vs_rtp_media_stream.ping_remote -- out_audio_codec.encode() failed", get_name());
        return false;
    }

    rtp_packet packet;
    packet.set_payload(buffer, encoded);
    packet.set_payload_type(format->get_payload_type());
    packet.set_sequence_number(1);
    packet.set_ssrc(1);
    packet.set_timestamp(1);
    packet.set_version(2);
    const std::uint32_t length = packet.write_packet(buffer, PING_BUFFER_SIZE);
    if (length == 0) {
        if (i_log* log = media_log(own_log))
            log->warning("('%s') vs_rtp_media_stream.ping_remote -- rtp_packet.write_packet() failed", get_name());
        return false;
    }

    const net_socket* socket = get_socket();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i_log* log = media_log(own_log))
            log->write("('%s') vs_rtp_media_stream.ping_remote -- sending %u bytes", get_name(), length);
        const std::uint32_t sent = socket->send_to(buffer, length, &remote);
        if (sent < length) {
            if (i_log* log = media_log(own_log))
                log->warning("('%s') vs_rtp_media_stream.ping_remote -- sent %u bytes instead %u", get_name(), sent,
                             length);
        }
        // No wait follows the last packet: a count of 3 with a sleep of 20 makes two waits, 40 ms
        // in all.
        if (sleep != 0 && i + 1 < count) thread::sleep(sleep);
    }
    return true;
}
