#pragma once

#include <random>
#include <string>

// A plausible Russian full name, in code page 1251, each part at most 20 characters.
struct RussianName {
    std::string last;
    std::string first;
    std::string middle;
};

RussianName PickRussianName(std::mt19937& random);
