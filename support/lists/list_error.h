#pragma once

#include <stdexcept>
#include <string>

// The one error of the string lists: a position outside the list ("List index out of bounds
// (%d)") or a duplicate text refused by a sorted list ("String list does not allow
// duplicates").
class EStringListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowListIndexError(int index);
[[noreturn]] void ThrowListDuplicateError();
