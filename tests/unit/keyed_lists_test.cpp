/*
 * Tests the string lists, their owning and limited variants, and TIntStrList. It covers index
 * checks, case-insensitive sorting and search, duplicate policies, eviction by a limit, and which
 * list deletes attached objects and when. Cyrillic texts pass through W into CP1251 before they
 * enter a list, so each expected order is the order the lists give those bytes. Tracked and
 * TrackedIntItem record their own deletion, in a shared vector of names or in a counter, so each
 * test can compare actual deletions with the expected ones. ErrorText turns an EStringListError
 * into its message, so failing and succeeding calls can sit side by side in one case table.
 */
#include "platform/text/cp1251.h"
#include "support/lists/int_str_list.h"
#include "support/lists/keyed_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Converts a UTF-8 literal into the CP1251 bytes the lists store and compare.
std::string W(const char* utf8) {
    return QStringToCp1251(QString::fromUtf8(utf8));
}

// An attached object that writes its name into a shared log when it is deleted.
class Tracked : public TObject {
public:
    // freed is held by reference, so the vector must outlive every Tracked that writes into it.
    Tracked(std::string name, std::vector<std::string>& freed)
        : name_(std::move(name)), freed_(freed) {}
    // Each deletion appends the name at that moment, so the order of freed is the order of
    // deletion.
    ~Tracked() override { freed_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& freed_;
};

// A holder of TIntStrList whose deletion is seen.
class TrackedIntItem : public TIntItem {
public:
    // frees is held by reference and counts deletions of this holder only. The value goes to
    // TIntItem, where the tests read it back through Items(i)->Value.
    TrackedIntItem(int32_t value, int& frees) : TIntItem(value), frees_(frees) {}
    ~TrackedIntItem() override { ++frees_; }

private:
    int& frees_;
};

// Collects the texts in list position order, so a whole list can be compared in one expectation.
std::vector<std::string> Texts(const TStringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) {
        texts.push_back(list.Strings(i));
    }
    return texts;
}

// Catches only EStringListError, so any other exception still fails the test. A normal return
// gives "no error", which lets success rows be compared with the same string.
std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStringListError& error) {
        return error.what();
    }
    return "no error";
}

// Two entries make Count 2, so index 2 is the first position outside the list. Each message
// carries the index that was passed in. DeleteAndFree at Count is the one out-of-range call that
// does not throw.
TEST(StringList, PositionsOutsideTheListFailWithTheIndexError) {
    std::vector<std::string> freed;
    TFCStringList list;
    list.AddObject("a", std::make_unique<Tracked>("a", freed));
    list.AddObject("b", std::make_unique<Tracked>("b", freed));
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* error;
    };
    const Case cases[] = {
        {"Objects(-1)", [&] { list.Objects(-1); }, "List index out of bounds (-1)"},
        {"Objects(Count)", [&] { list.Objects(2); }, "List index out of bounds (2)"},
        {"Strings(Count)", [&] { list.Strings(2); }, "List index out of bounds (2)"},
        {"PutObject(7)", [&] { list.PutObject(7, nullptr); }, "List index out of bounds (7)"},
        {"Delete(-3)", [&] { list.Delete(-3); }, "List index out of bounds (-3)"},
        {"DeleteAndFree(-1)", [&] { list.DeleteAndFree(-1); }, "List index out of bounds (-1)"},
        {"DeleteAndFree(Count)", [&] { list.DeleteAndFree(2); }, "no error"},
    };
    // The case name is streamed into the failure output, so a failing row can be identified.
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorText(c.action), c.error) << c.what;
    }
    // None of the failing calls removed or deleted anything.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(freed.empty());
}

TEST(StringList, SortedListOrdersCaseInsensitivelyAndFindsByHalving) {
    TStringList list;
    list.SetSorted(true);
    // Texts are compared as text, not as numbers, so "10" sorts before "2", and "2" before "9".
    for (const char* text : {"9", "10", "2", "Петров", "иванов", "Ёлкин", "Яшин", "Ежов"}) {
        list.Add(W(text));
    }
    // Digits come before letters. The names are ordered regardless of case, with Ё placed after Е
    // and before И.
    const std::vector<std::string> expected = {"10",       "2",         W("9"),      W("Ежов"),
                                               W("Ёлкин"), W("иванов"), W("Петров"), W("Яшин")};
    EXPECT_EQ(Texts(list), expected);

    int index = -1;
    // The search ignores case, so "ПЕТРОВ" is found at position 6, where "Петров" is stored.
    EXPECT_TRUE(list.Find(W("ПЕТРОВ"), index));
    EXPECT_EQ(index, 6);
    // On a miss, Find returns false and still sets index to the place the text would go. "Жуков"
    // falls after "Ёлкин" at 4, so the index is 5.
    EXPECT_FALSE(list.Find(W("Жуков"), index));
    EXPECT_EQ(index, 5); // between Ёлкин and иванов
    // IndexOf also ignores case. A text that is missing gives -1.
    EXPECT_EQ(list.IndexOf(W("ёлкин")), 4);
    EXPECT_EQ(list.IndexOf("11"), -1);
}

// The entries are added as b, C, a. SetSorted(true) reorders them to a, b, C, and the object of
// "b" moves with its text to position 1.
TEST(StringList, SwitchingToSortedSortsTheEntriesHeld) {
    TStringList list;
    std::vector<std::string> freed;
    Tracked b("b", freed);
    list.AddObject("b", &b);
    list.Add("C");
    list.Add("a");
    list.SetSorted(true);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(list.Objects(1), &b);
    // "B0" compares above "b" and below "C" when case is ignored, so it lands at position 2.
    EXPECT_EQ(list.Add("B0"), 2);
}

// In a sorted list, "иВАНОВ" equals "Иванов" when case is ignored. Under dupIgnore, Add returns
// the present entry's position 0 and the count stays 2. Under dupAccept, a third entry is inserted
// at 0. Under dupError, Add throws.
TEST(StringList, DuplicatePolicyDecidesAboutAnEqualText) {
    struct Case {
        TDuplicates policy;
        int count;
        int position;
        const char* error;
        const char* first; // text at position 0 afterwards
    };
    const Case cases[] = {
        {TDuplicates::dupIgnore, 2, 0, "no error", "Иванов"},
        {TDuplicates::dupAccept, 3, 0, "no error", "иВАНОВ"},
        {TDuplicates::dupError, 2, -1, "String list does not allow duplicates", "Иванов"},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.policy);
        list.Add(W("Иванов"));
        list.Add(W("Петров"));
        int position = -1;
        // position is assigned only if Add returns, so under dupError it stays -1.
        EXPECT_EQ(ErrorText([&] { position = list.Add(W("иВАНОВ")); }), c.error);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(position, c.position);
        // Under dupAccept, the new equal text goes before the present one, so position 0 holds
        // "иВАНОВ".
        EXPECT_EQ(list.Strings(0), W(c.first));
    }
}

// A list whose own Add marks every text, to see that AddObject goes through it.
class MarkingList : public TStringList {
public:
    // Prefixes every text with "*" before calling the base Add, so a stored "*" shows that this
    // Add was used.
    int Add(const std::string& text) override { return TStringList::Add("*" + text); }
};

// AddObject must route through the overridable Add. The stored text becomes "*x", and the object
// lands at the index Add returned.
TEST(StringList, AddObjectGoesThroughTheVirtualAdd) {
    std::vector<std::string> freed;
    Tracked object("x", freed);
    MarkingList list;
    EXPECT_EQ(list.AddObject("x", &object), 0);
    EXPECT_EQ(list.Strings(0), "*x");
    EXPECT_EQ(list.Objects(0), &object);
}

TEST(StringList, AssignCopiesTextsAndObjectsInOrder) {
    std::vector<std::string> freed;
    TIntStrList groups;
    groups.AddValue(W("Охрана"), 3);
    groups.AddValue(W("администрация"), 1);
    groups.AddValue(W("Бухгалтерия"), 2);

    TStringList items;
    items.Add("stale");
    // Assign replaces the earlier content ("stale" is gone) and copies the texts and object
    // pointers position by position.
    items.Assign(groups);
    ASSERT_EQ(items.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items.Strings(i), groups.Strings(i));
        EXPECT_EQ(items.Objects(i), groups.Objects(i));
    }
    // Items(0) holds value 1, the value added with "администрация". So TIntStrList keeps its names
    // sorted regardless of case: а, Б, О.
    EXPECT_EQ(groups.Items(0)->Value, 1);
}

// Without a SetLimit call, the list grows to 1000 entries and deletes none of the objects.
TEST(LimitStringList, LimitZeroNeverEvicts) {
    std::vector<std::string> freed;
    TFCStringList list;
    for (int i = 0; i < 1000; ++i) {
        list.AddObject(std::to_string(i), std::make_unique<Tracked>(std::to_string(i), freed));
    }
    EXPECT_EQ(list.Count(), 1000);
    EXPECT_TRUE(freed.empty());
}

// With limit 2, the third add evicts position 0, "first", and deletes its object. That is why
// "first" is released from its unique_ptr, while "second" and "third" stay owned by the test.
TEST(LimitStringList, UnsortedListEvictsTheFirstEntryAndDeletesItsObject) {
    std::vector<std::string> freed;
    auto first = std::make_unique<Tracked>("first", freed);
    auto second = std::make_unique<Tracked>("second", freed);
    auto third = std::make_unique<Tracked>("third", freed);
    TLimitStringList list; // does not own, but eviction deletes
    list.SetLimit(2);
    list.AddObject("first", first.release());
    list.AddObject("second", second.get());
    list.AddObject("third", third.get());
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"second", "third"}));
    EXPECT_EQ(freed, std::vector<std::string>{"first"});
}

// With b, c, d at limit 3, adding "a" evicts the smallest entry, "b", and then inserts "a" at 0.
// The new text is not the one evicted.
TEST(LimitStringList, SortedListEvictsTheSmallestBeforePlacingTheNewText) {
    std::vector<std::string> freed;
    TFCStringList list;
    list.SetSorted(true);
    list.SetLimit(3);
    for (const char* text : {"b", "c", "d"}) {
        list.AddObject(text, std::make_unique<Tracked>(text, freed));
    }
    EXPECT_EQ(list.AddObject("a", std::make_unique<Tracked>("a", freed)), 0);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(freed, std::vector<std::string>{"b"});
}

// Eviction comes before the duplicate check. "a" is evicted and deleted, and then "B" matches "b"
// under dupIgnore. The entry keeps the text "b" but takes the object made for "B", so the old "b"
// object is deleted. Add returns b's position, 0, in the shrunk list.
TEST(LimitStringList, PresentTextWithIgnorePolicyStillEvictsSoTheListShrinks) {
    std::vector<std::string> freed;
    TFCStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupIgnore);
    list.SetLimit(3);
    for (const char* text : {"a", "b", "c"}) {
        list.AddObject(text, std::make_unique<Tracked>(text, freed));
    }
    EXPECT_EQ(list.AddObject("B", std::make_unique<Tracked>("B", freed)), 0);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(freed, (std::vector<std::string>{"a", "b"})) << "evicted, then replaced";
}

TEST(LimitStringList, ListAlreadyAboveItsLimitEvictsNothing) {
    std::vector<std::string> freed;
    TFCStringList list;
    for (const char* text : {"a", "b", "c"}) {
        list.AddObject(text, std::make_unique<Tracked>(text, freed));
    }
    // Lowering the limit below Count removes nothing. As the count of 4 shows, a later Add does
    // not evict either when the list is already above the limit.
    list.SetLimit(2);
    list.Add("d");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(freed.empty());
}

// TFStringList leaves objects alone on Clear and Delete. Its destructor deletes the objects still
// attached. The local unique_ptrs are destroyed before the list, in reverse declaration order:
// taken ("b") goes first, then kept ("cleared"), and then the list deletes "a" and "c".
TEST(OwningLists, WhoDeletesTheObjectsAndWhen) {
    std::vector<std::string> freed;
    {
        TFStringList list;
        auto kept = std::make_unique<Tracked>("cleared", freed);
        list.AddObject("x", kept.get());
        list.Clear(); // TFStringList: Clear leaves the object to whoever removed it
        EXPECT_TRUE(freed.empty());

        list.AddObject("b", std::make_unique<Tracked>("b", freed));
        list.AddObject("a", std::make_unique<Tracked>("a", freed));
        // The list is unsorted, so position 0 is "b". Taking it into a unique_ptr before Delete
        // gives the object an owner.
        auto taken = std::unique_ptr<TObject>(list.Objects(0));
        list.Delete(0); // Delete does not free either; "b" is the test's now
        EXPECT_TRUE(freed.empty());
        list.AddObject("c", std::make_unique<Tracked>("c", freed));
    }
    EXPECT_EQ(freed, (std::vector<std::string>{"b", "cleared", "a", "c"}))
        << "the test's own objects, then the list's in position order";
}

// The list is sorted, so the positions are a, b, c, and Clear deletes in that order. The
// destructor then finds no entries, so the total stays at three.
TEST(OwningLists, ClearDeletesInPositionOrderAndDestructionDeletesNothingTwice) {
    std::vector<std::string> freed;
    {
        TFCStringList list;
        list.SetSorted(true);
        for (const char* text : {"c", "a", "b"}) {
            list.AddObject(text, std::make_unique<Tracked>(text, freed));
        }
        list.Clear();
        EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(list.Count(), 0);
    }
    EXPECT_EQ(freed.size(), 3u);
}

// Putting the same pointer back keeps the object. Putting a different pointer deletes the old
// object, and the list holds the new one afterwards.
TEST(OwningLists, ReplacingAnObjectDeletesTheOldOneOnly) {
    std::vector<std::string> freed;
    TFCStringList list;
    list.AddObject("x", std::make_unique<Tracked>("old", freed));
    TObject* current = list.Objects(0);
    list.PutObject(0, current);
    EXPECT_TRUE(freed.empty()) << "the same object again is kept";
    list.PutObject(0, std::make_unique<Tracked>("new", freed).release());
    EXPECT_EQ(freed, std::vector<std::string>{"old"});
}

// Under dupError, the second AddObject throws. The object made for it is deleted, and the list
// still holds only "first".
TEST(OwningLists, FailedAddLeavesTheObjectWithTheCaller) {
    std::vector<std::string> freed;
    TFCStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupError);
    list.AddObject("1", std::make_unique<Tracked>("first", freed));
    EXPECT_THROW(list.AddObject("1", std::make_unique<Tracked>("second", freed)), EStringListError);
    EXPECT_EQ(freed, std::vector<std::string>{"second"});
    EXPECT_EQ(list.Count(), 1);
}

// Adding a value under a name equal regardless of case keeps the stored text "Охрана" and takes
// value 7. The old holder is deleted, so frees is 1.
TEST(IntStrList, AddValueOfAPresentNameKeepsTheFirstTextAndTheLastValue) {
    int frees = 0;
    TIntStrList list;
    list.AddObject(W("Охрана"), std::make_unique<TrackedIntItem>(5, frees));
    list.AddValue(W("ОХРАНА"), 7);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), W("Охрана"));
    EXPECT_EQ(list.Items(0)->Value, 7);
    EXPECT_EQ(frees, 1) << "the replaced holder is deleted";
}

// UpdateValue adds a missing name in sorted place, so "a" goes before "b". For a present name, it
// changes the value in the same holder: the pointer and the text "a" both stay.
TEST(IntStrList, UpdateValueChangesThePresentHolderInPlaceOrAdds) {
    TIntStrList list;
    list.UpdateValue("b", 2);
    list.UpdateValue("a", 1);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.Items(1)->Value, 2);

    TIntItem* holder = list.Items(0);
    list.UpdateValue("A", 10);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), holder);
    EXPECT_EQ(holder->Value, 10);
    EXPECT_EQ(list.Strings(0), "a");
}

// Clear deletes both holders once. Destroying the list afterwards deletes nothing more. Items
// still checks bounds on the empty list.
TEST(IntStrList, ClearDeletesEveryHolderOnce) {
    int frees = 0;
    {
        TIntStrList list;
        list.AddObject("x", std::make_unique<TrackedIntItem>(1, frees));
        list.AddObject("y", std::make_unique<TrackedIntItem>(2, frees));
        list.Clear();
        EXPECT_EQ(frees, 2);
        EXPECT_EQ(ErrorText([&] { list.Items(-1); }), "List index out of bounds (-1)");
    }
    EXPECT_EQ(frees, 2);
}

} // namespace
