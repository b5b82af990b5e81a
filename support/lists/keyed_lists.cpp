#include "support/lists/keyed_lists.h"

TLimitStringList::TLimitStringList() {
    SetSorted(false);
    SetDuplicates(TDuplicates::dupAccept);
}

void TLimitStringList::DeleteAndFree(int index) {
    if (index > Count() - 1) {
        return;
    }
    std::unique_ptr<TObject> object(Objects(index));
    Delete(index);
}

// Only equality triggers: a list that already holds more than Limit entries evicts nothing.
void TLimitStringList::EvictFirstWhenFull() {
    if (IsLimited() && Count() == limit_) {
        DeleteFirst();
    }
}

int TLimitStringList::Add(const std::string& text) {
    EvictFirstWhenFull();
    return TStringList::Add(text);
}

// The base AddObject goes through Add again; by then the list is below its limit, so at
// most one entry is evicted.
int TLimitStringList::AddObject(const std::string& text, TObject* object) {
    EvictFirstWhenFull();
    return TStringList::AddObject(text, object);
}

TFStringList::~TFStringList() {
    for (int index = 0; index < Count(); ++index) {
        delete Objects(index);
    }
}

void TFStringList::PutObject(int index, TObject* object) {
    std::unique_ptr<TObject> replaced(Objects(index));
    if (replaced.get() == object) {
        replaced.release();
    }
    TLimitStringList::PutObject(index, object);
}

int TFStringList::AddObject(const std::string& text, std::unique_ptr<TObject> object) {
    const int index = AddObject(text, object.get());
    object.release(); // the list owns it now
    return index;
}

TFCStringList::~TFCStringList() = default;

void TFCStringList::Clear() {
    for (int index = 0; index < Count(); ++index) {
        delete Objects(index);
    }
    TLimitStringList::Clear();
}
