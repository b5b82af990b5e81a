#pragma once

#include "platform/text/locale_compare.h"
#include "support/lists/list_error.h"
#include "support/lists/object.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a sorted list does with a text that is already present.
enum class TDuplicates {
    dupIgnore, // nothing is inserted; the result is the existing entry's position
    dupAccept, // the new entry is inserted beside the equal one
    dupError,  // the call fails with "String list does not allow duplicates"
};

// An ordered list of texts (code page 1251), each with one attached object reference (null
// when it has none), at positions 0..Count()-1. A sorted list keeps its texts in ascending
// order of LocaleCompareText (case-insensitive, Russian) and finds them by halving; inserting
// shifts the later entries.
//
// This list does not own its objects: Delete and Clear leave them alone. The owning lists
// derive from it (keyed_lists.h).
class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    virtual ~TStringList();

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Strings(int index) const;
    TObject* Objects(int index) const;
    // Attaches object to the entry at index in place of its current one.
    virtual void PutObject(int index, TObject* object);

    // Unsorted: appends. Sorted: inserts at the place Find gives, or applies the duplicate
    // policy when an equal text is present. Returns the entry's position.
    virtual int Add(const std::string& text);
    // Add of the text through the Add of the actual class, then PutObject at the position
    // it returned: with dupIgnore an existing entry keeps its text and gets the new object.
    virtual int AddObject(const std::string& text, TObject* object);
    // Removes the entry; its object is not touched.
    void Delete(int index);
    // Removes all entries; their objects are not touched.
    virtual void Clear();

    // Halving search of a sorted list: true and the position of an equal entry, or false and
    // the position where text would be inserted.
    bool Find(const std::string& text, int& index) const;
    // Position of the first entry equal to text, -1 when there is none.
    int IndexOf(const std::string& text) const;

    bool Sorted() const { return sorted_; }
    // Switching to sorted sorts the entries already held.
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

    // Makes this list a copy of source: its texts and object references in the same order,
    // added one by one through AddObject. The objects stay owned where they were, so assign
    // into a plain TStringList (such as the items of a drop-down list), not an owning one.
    void Assign(const TStringList& source);

private:
    struct Entry {
        std::string text;
        TObject* object = nullptr;      // owned only by the owning lists (keyed_lists.h)
        std::optional<TextSortKey> key; // kept while the list is sorted
    };

    void CheckIndex(int index) const;
    bool FindKey(const TextSortKey& key, int& index) const;
    void InsertEntry(int index, const std::string& text, std::optional<TextSortKey> key);

    // Entries are held by pointer so that shifting them on insertion moves one word each.
    std::vector<std::unique_ptr<Entry>> entries_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
};
