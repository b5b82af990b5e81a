#pragma once

#include "support/lists/keyed_lists.h"

#include <cstdint>

// The integer attached to an entry of a TIntStrList.
class TIntItem : public TObject {
public:
    explicit TIntItem(int32_t value = 0) : Value(value) {}
    int32_t Value;
};

// A sorted list of names, each owning one TIntItem; a name present under the list's
// comparison (case-insensitive) is not added twice.
class TIntStrList : public TFCStringList {
public:
    TIntStrList();

    // Attaches a new holder of value to name. When name is present, that entry keeps its
    // position and its text, its holder is replaced by the new one and the old one deleted.
    // Reports nothing: a failure leaves the list as it was.
    void AddValue(const std::string& name, int32_t value);
    // When name is present, sets its holder's Value in place; otherwise AddValue.
    void UpdateValue(const std::string& name, int32_t value);

    // The holder of the entry at index (index error outside the list); null only when
    // something other than AddValue/UpdateValue attached a non-TIntItem.
    TIntItem* Items(int index) const { return dynamic_cast<TIntItem*>(Objects(index)); }
};
