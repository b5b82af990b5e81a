#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Header words 4 to 20, which the exchange carries without interpreting them.
using FrameExtraWords = std::array<uint32_t, 5>;

// A well-formed frame: FrameLength is 40 plus the four padded parts; padding is zero.
std::vector<uint8_t> BuildFrame(std::string_view sender, std::string_view receiver,
                                std::string_view command, std::string_view data,
                                const FrameExtraWords& extra = {});
