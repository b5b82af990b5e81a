/*
 * Builds participant addresses from two numbers and a trimmed, upper-cased computer name, and
 * reads this computer's name through the platform layer.
 */
#include "login/participant_address.h"

#include "platform/system/computer_name.h"
#include "platform/text/cp1251.h"
#include "platform/text/trim.h"

std::string ParticipantAddress(int32_t leadingNumber, int32_t appCode,
                               const std::string& computerName) {
    return std::to_string(leadingNumber) + ":" + std::to_string(appCode) + ":" +
           Cp1251Upper(Trim(computerName));
}

std::string LocalComputerName() {
    return ReadComputerName();
}
