/*
 * Carries a borrowed socket pointer; destroying the channel leaves the socket alone.
 */
#include "server/engine/rtp_channel.h"

rtp_channel::rtp_channel(const net_socket* channel_socket) : socket(channel_socket) {}

rtp_channel::~rtp_channel() = default;
