/*
 * Gives the receiver interface its trivial constructor and virtual destructor out of line.
 */
#include "server/engine/i_socket_receiver.h"

i_socket_receiver::i_socket_receiver() = default;

i_socket_receiver::~i_socket_receiver() = default;
