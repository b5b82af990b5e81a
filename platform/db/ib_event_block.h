#pragma once

#include <ibase.h>

#include <array>
#include <string>
#include <vector>

// The client library's event interface for one set of event names: the event parameter
// block and the result block that isc_event_block allocates, released with isc_free when the
// object goes. Event i is the i-th name given.
class TIBEventBlock {
public:
    static constexpr std::size_t MaxNames = 15;
    // Longest name the client library takes.
    static constexpr std::size_t MaxNameLength = 63;
    using Counts = std::array<ISC_ULONG, 20>;

    // Raises EIBClientError for more than MaxNames names, a name longer than MaxNameLength,
    // or when the library builds no block.
    explicit TIBEventBlock(const std::vector<std::string>& names);
    ~TIBEventBlock();
    TIBEventBlock(const TIBEventBlock&) = delete;
    TIBEventBlock& operator=(const TIBEventBlock&) = delete;

    // Asks the server to report the next posting of any of the events. The library then calls
    // callback(argument, length, updated block) once, on a thread of its own; `id` names the
    // request for CancelEventRequest. False when the library refuses.
    bool Queue(isc_db_handle& database, ISC_LONG& id, ISC_EVENT_CALLBACK callback, void* argument);
    // How often each event was posted since the counts held in this block (entry i for event
    // i); the block takes the new counts from `updated`.
    Counts TakeCounts(const ISC_UCHAR* updated);

private:
    ISC_UCHAR* eventBuffer_ = nullptr;
    ISC_UCHAR* resultBuffer_ = nullptr;
    short length_ = 0;
};

// Cancels a queued event request. The library calls the request's callback once more with a
// null block and waits for a callback that is running. A request that has already fired is
// over: cancelling it succeeds, also when the library's own clean-up of it is under way.
// False when the library refuses.
bool CancelEventRequest(isc_db_handle& database, ISC_LONG& id);
