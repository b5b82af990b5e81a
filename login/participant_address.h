#pragma once

#include <cstdint>
#include <string>

// The text that names a participant of the message exchange: the leading number, the
// application code and the computer name (stripped of characters 0 to 32 at both ends, upper
// case in code page 1251) joined by colons, e.g. "0:0:WORKSTATION".
std::string ParticipantAddress(int32_t leadingNumber, int32_t appCode,
                               const std::string& computerName);

// The name of this computer, at most 15 characters; empty when it cannot be read.
std::string LocalComputerName();
