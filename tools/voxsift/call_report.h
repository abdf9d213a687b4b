#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class live_call;
class rtp_media_stream;

// One line for each reason datagrams of a call were not recorded ("dropped 3 datagrams from
// another address", "ignored 102 packets of payload type 9: ..."), each after `prefix`; none
// when all were.
void report_dropped(std::FILE* report, const rtp_media_stream& counters, const std::string& prefix = "");

// "received N packets (L lost), B bytes (S s of audio) in T s, REASON; F frames" after
// `prefix`, then the call's dropped datagrams as report_dropped says them, to standard error.
void report_totals(const live_call& call, double elapsed, const std::string& prefix = "");

// "voxsift: listening on ADDR:PORT for S s", and the file its audio grows in until the end.
void report_listening(const live_call& call, std::uint32_t seconds);
