/*
 * Defines the handler interface's trivial constructor and virtual destructor out of line.
 */
#include "server/engine/i_rtp_channel_event_handler.h"

i_rtp_channel_event_handler::i_rtp_channel_event_handler() = default;

i_rtp_channel_event_handler::~i_rtp_channel_event_handler() = default;
