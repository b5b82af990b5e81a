/*
 * Builds the two string-list error messages and throws them as EStringListError.
 */
#include "support/lists/list_error.h"

void ThrowListIndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void ThrowListDuplicateError() {
    throw EStringListError("String list does not allow duplicates");
}
