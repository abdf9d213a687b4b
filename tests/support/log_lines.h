#pragma once

#include <string>

// Splits one text log line, "hh:mm:ss.mmm  0x<8 hex>   <rest>\r\n", into its parts.
// False when the line does not have that shape; rest excludes the CR LF.
bool split_log_line(const std::string& line, std::string& time, std::string& tid, std::string& rest);

// Whether the text is made of digits only (and not empty).
bool all_digits(const std::string& text);
