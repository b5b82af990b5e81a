#pragma once

#include <string>
#include <string_view>

// The scrambler of the credentials kept in IBN.ini: every byte is chained to the one before
// it and written as three decimal digits. scramble true scrambles a plain text, false
// unscrambles a scrambled one. Never fails: stray characters are tolerated.
std::string ScrambleText(std::string_view text, bool scramble);
