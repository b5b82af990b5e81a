#pragma once

#include "support/lists/string_list.h"

#include <cstdint>
#include <memory>

// A string list with an optional capacity: when Limit is not 0 and the list already holds
// Limit entries, Add and AddObject first evict the entry at position 0 and delete its object.
// Created unsorted, with duplicates accepted and Limit 0 (no limit).
//
// Apart from eviction and DeleteAndFree, which delete the object they remove, this list does
// not own its objects.
class TLimitStringList : public TStringList {
public:
    TLimitStringList();

    int32_t Limit() const { return limit_; }
    void SetLimit(int32_t limit) { limit_ = limit; }
    bool IsLimited() const { return limit_ != 0; }

    // Removes the entry at index and then deletes its object. An index beyond the last entry
    // does nothing; a negative one fails with the index error.
    void DeleteAndFree(int index);
    void DeleteFirst() { DeleteAndFree(0); }

    int Add(const std::string& text) override;
    int AddObject(const std::string& text, TObject* object) override;

private:
    void EvictFirstWhenFull();

    int32_t limit_ = 0;
};

// Owns its objects: deletes each of them, in position order, when the list is destroyed, and
// deletes an object that another one replaces at the same entry (PutObject, or AddObject of a
// text already present under dupIgnore). Clear and Delete leave objects alone: whoever
// removes an entry that way takes over its object (DeleteAndFree deletes it).
class TFStringList : public TLimitStringList {
public:
    TFStringList() = default;
    ~TFStringList() override;

    void PutObject(int index, TObject* object) override;

    using TLimitStringList::AddObject;
    // Hands object over to the list: on success the list owns it; when the add fails (an
    // exception), the object is still the caller's and unique_ptr deletes it.
    int AddObject(const std::string& text, std::unique_ptr<TObject> object);
};

// An owning list that also deletes its objects, in position order, on Clear.
class TFCStringList : public TFStringList {
public:
    TFCStringList() = default;
    ~TFCStringList() override;

    void Clear() override;
};
