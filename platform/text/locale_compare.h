#pragma once

#include <QCollatorSortKey>
#include <string>

// Locale-aware, case-insensitive comparison of code page 1251 texts, the order in which a
// Russian user expects names sorted: letter case is ignored (also for Cyrillic), ё sorts with
// е (so Ё never lands after я), and digits compare one by one, so "10" sorts before "9".
// Result: negative, 0 or positive, like strcmp.
int LocaleCompareText(const std::string& a, const std::string& b);

// A text prepared once for many comparisons: comparing two keys gives the sign that
// LocaleCompareText gives for their texts, at the cost of a byte compare. Sorted lists keep
// one per entry so that inserting into a long list does not convert and collate every
// neighbour again.
class TextSortKey {
public:
    explicit TextSortKey(const std::string& text);
    int Compare(const TextSortKey& other) const { return key_.compare(other.key_); }

private:
    QCollatorSortKey key_;
};
