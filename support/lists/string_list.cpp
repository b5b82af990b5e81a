/*
 * Stores each entry as a heap-held record of text, object pointer and optional sort key. While
 * sorted, entries added or re-sorted carry a precomputed key, so Add and Find compare keys by
 * halving. While unsorted, entries are appended keyless and IndexOf scans them with
 * LocaleCompareText. Strings, Objects, PutObject and Delete check the index before touching the
 * vector.
 */
#include "support/lists/string_list.h"

#include <algorithm>

TStringList::~TStringList() = default;

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        ThrowListIndexError(index);
    }
}

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return entries_[static_cast<size_t>(index)]->text;
}

TObject* TStringList::Objects(int index) const {
    CheckIndex(index);
    return entries_[static_cast<size_t>(index)]->object;
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    entries_[static_cast<size_t>(index)]->object = object;
}

int TStringList::Add(const std::string& text) {
    if (!sorted_) {
        InsertEntry(Count(), text, std::nullopt);
        return Count() - 1;
    }
    TextSortKey key(text);
    int index = 0;
    // With dupAccept the new entry goes at the lower bound, that is before the equal entries
    // already held.
    if (FindKey(key, index)) {
        switch (duplicates_) {
        case TDuplicates::dupIgnore:
            return index;
        case TDuplicates::dupError:
            ThrowListDuplicateError();
        case TDuplicates::dupAccept:
            break;
        }
    }
    InsertEntry(index, text, std::move(key));
    return index;
}

int TStringList::AddObject(const std::string& text, TObject* object) {
    const int index = Add(text);
    // Both calls are virtual: an owning list's PutObject deletes the object it replaces, which
    // under dupIgnore is the existing entry's object.
    PutObject(index, object);
    return index;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    entries_.erase(entries_.begin() + index);
}

void TStringList::Clear() {
    entries_.clear();
}

bool TStringList::Find(const std::string& text, int& index) const {
    return FindKey(TextSortKey(text), index);
}

// Lower bound by halving: index ends at the first entry not below key.
bool TStringList::FindKey(const TextSortKey& key, int& index) const {
    // Example: keys a, b, b, c searched for b. Middle 2 is equal, so high is 2. Middle 1 is equal,
    // so high is 1. Middle 0 is below, so low is 1. The result is true with index 1, the first
    // equal entry.
    int low = 0;
    int high = Count();
    bool found = false;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const Entry& entry = *entries_[static_cast<size_t>(middle)];
        // Entries added while unsorted carry no key, so one is built from their text for this
        // comparison.
        const int order =
            entry.key ? entry.key->Compare(key) : TextSortKey(entry.text).Compare(key);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
            found = found || order == 0;
        }
    }
    index = low;
    return found;
}

int TStringList::IndexOf(const std::string& text) const {
    if (sorted_) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int index = 0; index < Count(); ++index) {
        if (LocaleCompareText(entries_[static_cast<size_t>(index)]->text, text) == 0) {
            return index;
        }
    }
    return -1;
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) {
        return;
    }
    sorted_ = sorted;
    if (!sorted_) {
        return;
    }
    // Keys kept from an earlier sorted period stay valid, since an entry's text never changes.
    // stable_sort keeps equal texts in their previous relative order.
    for (auto& entry : entries_) {
        if (!entry->key) {
            entry->key.emplace(entry->text);
        }
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a->key->Compare(*b->key) < 0; });
}

void TStringList::Assign(const TStringList& source) {
    // Without this check, Clear would empty the source before it is read.
    if (&source == this) {
        return;
    }
    Clear();
    for (const auto& entry : source.entries_) {
        AddObject(entry->text, entry->object);
    }
}

void TStringList::InsertEntry(int index, const std::string& text, std::optional<TextSortKey> key) {
    auto entry = std::make_unique<Entry>();
    entry->text = text;
    entry->key = std::move(key);
    entries_.insert(entries_.begin() + index, std::move(entry));
}
