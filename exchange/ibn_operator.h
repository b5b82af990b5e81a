#pragma once

#include <cstdint>
#include <string>

// The record of an operator that a participant speaks for, as the operator's start returned it.
struct TIBNOperator {
    std::string Login;    // upper case, as sent at login
    std::string Password; // lower case, as sent at login
    int32_t OpId = 0;
    std::string Nickname;
    int32_t Right = 0;
    int32_t Grade = 0;
};
