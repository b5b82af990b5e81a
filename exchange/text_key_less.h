#pragma once

#include <string_view>

// Orders keys of code page 1251 text ignoring letter case (Latin and Cyrillic), so that a
// lookup finds a key written in other letter case.
struct TextKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
