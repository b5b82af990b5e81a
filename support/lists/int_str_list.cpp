/*
 * Maps case-insensitive names to integers in a sorted list whose entries own TIntItem holders.
 * UpdateValue changes an existing holder in place and otherwise falls back to AddValue.
 */
#include "support/lists/int_str_list.h"

#include <exception>

TIntStrList::TIntStrList() {
    SetSorted(true);
    SetDuplicates(TDuplicates::dupIgnore);
}

void TIntStrList::AddValue(const std::string& name, int32_t value) {
    try {
        AddObject(name, std::make_unique<TIntItem>(value));
    } catch (const std::exception&) {
        // Nothing is added; the new holder has been deleted by its unique_ptr.
    }
}

void TIntStrList::UpdateValue(const std::string& name, int32_t value) {
    int index = 0;
    if (Find(name, index)) {
        // Items is null when the entry holds a non-TIntItem; AddValue then replaces that object.
        if (TIntItem* holder = Items(index)) {
            holder->Value = value;
            return;
        }
    }
    AddValue(name, value);
}
