#pragma once

#include <string>

// The text without its leading and trailing characters of code 32 or below (blanks, tabs,
// line breaks, other control characters).
std::string Trim(const std::string& text);
