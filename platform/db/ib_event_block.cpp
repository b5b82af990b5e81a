#include "platform/db/ib_event_block.h"

#include "platform/db/ib_error.h"

TIBEventBlock::TIBEventBlock(const std::vector<std::string>& names) {
    if (names.size() > MaxNames) {
        throw EIBClientError("too many event names");
    }
    std::array<const char*, MaxNames> slots{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() > MaxNameLength) {
            throw EIBClientError("event name too long: " + names[i]);
        }
        slots[i] = names[i].c_str();
    }
    // The library reads as many names as the count says; the unused slots are null.
    const ISC_LONG length = isc_event_block(
        &eventBuffer_, &resultBuffer_, static_cast<ISC_USHORT>(names.size()), slots[0], slots[1],
        slots[2], slots[3], slots[4], slots[5], slots[6], slots[7], slots[8], slots[9], slots[10],
        slots[11], slots[12], slots[13], slots[14]);
    if (length <= 0 || eventBuffer_ == nullptr || resultBuffer_ == nullptr) {
        throw EIBClientError("the client library built no event block");
    }
    length_ = static_cast<short>(length);
}

TIBEventBlock::~TIBEventBlock() {
    if (eventBuffer_ != nullptr) {
        isc_free(reinterpret_cast<ISC_SCHAR*>(eventBuffer_));
    }
    if (resultBuffer_ != nullptr) {
        isc_free(reinterpret_cast<ISC_SCHAR*>(resultBuffer_));
    }
}

bool TIBEventBlock::Queue(isc_db_handle& database, ISC_LONG& id, ISC_EVENT_CALLBACK callback,
                          void* argument) {
    ISC_STATUS_ARRAY status{};
    return isc_que_events(status, &database, &id, length_, eventBuffer_, callback, argument) == 0;
}

TIBEventBlock::Counts TIBEventBlock::TakeCounts(const ISC_UCHAR* updated) {
    Counts counts{};
    isc_event_counts(counts.data(), length_, eventBuffer_, updated);
    return counts;
}

bool CancelEventRequest(isc_db_handle& database, ISC_LONG& id) {
    ISC_STATUS_ARRAY status{};
    // The library forgets a request once its callback has run and answers 0 for its id. While
    // that clean-up runs on the library's thread, the same id is refused as invalid instead.
    return isc_cancel_events(status, &database, &id) == 0 || status[1] == isc_bad_events_handle;
}
