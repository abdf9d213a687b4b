/*
 * Supplies the base defaults for receivers that name no state to prefetch.
 */
#include "server/engine/i_socket_receiver.h"

i_socket_receiver::i_socket_receiver() = default;

i_socket_receiver::~i_socket_receiver() = default;

std::uint32_t i_socket_receiver::get_hot_addresses(const void** /*addresses*/, std::uint32_t /*capacity*/) const
{
    // The array stays unwritten.
    return 0;
}
