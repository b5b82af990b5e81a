/*
 * Keeps one event registration with the client library and turns its callbacks into a bit mask for
 * the main thread. RegisterEvents cancels any earlier registration, builds the event block and
 * queues it. The library's thread then calls EventCallback, which ORs the fired bits into
 * PendingEventMask and posts WM_IBN_EVENTS. The pump calls TakeFiredEvents, which empties the mask
 * and queues again. Block, EventDbHandle and the counts are shared between the two threads under
 * StatementLock, while Registration and Cancelling are atomics the callback reads to tell a stale
 * or cancelling state.
 */
#include "exchange/IBNEvents.h"

#include "login/statement_lock.h"
#include "platform/db/ib_event_block.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

std::atomic<uint32_t> PendingEventMask{0};
std::atomic<int32_t> EventsEnabled{1};

namespace {

std::vector<std::string> EventNameList;
uint16_t RegisteredCount = 0;
std::unique_ptr<TIBEventBlock> Block; // changed only under StatementLock
isc_db_handle EventDbHandle = 0;
ISC_LONG EventId = 0;
std::atomic<bool> Registered{false};
std::atomic<bool> Queued{false};
// The number of the current registration; a callback carrying another one is stale.
std::atomic<uintptr_t> Registration{0};
// A cancel is waiting in the client library for the callback to return.
std::atomic<bool> Cancelling{false};

// One post plus up to ten retries, each after a yield.
constexpr int PostAttempts = 11;

// Takes StatementLock for the callback, unless a cancel is in progress: the cancelling thread
// may hold the lock while it waits for this callback.
bool LockForCallback() {
    // The first 100 failed tries only yield; after that each waits 200 microseconds. Only a cancel
    // in progress ends the loop without the lock.
    for (int tries = 0;; ++tries) {
        if (StatementLock.try_lock()) {
            return true;
        }
        if (Cancelling.load()) {
            return false;
        }
        if (tries < 100) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

// Bit i is set when the library reports a nonzero count for event i. For example, counts 0, 3, 0,
// 1 give bits 1 and 3, that is 10. RegisteredCount is at most 15, so every bit fits.
uint32_t FiredBits(const ISC_UCHAR* updated) {
    const TIBEventBlock::Counts counts = Block->TakeCounts(updated);
    uint32_t bits = 0;
    for (std::size_t i = 0; i < RegisteredCount; ++i) {
        if (counts[i] != 0) {
            bits |= uint32_t{1} << i;
        }
    }
    return bits;
}

void PostMask(uint32_t mask) {
    for (int attempt = 0; attempt < PostAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::yield();
        }
        // The whole accumulated mask is posted, not only this callback's bits.
        if (PostThreadMessage(WM_IBN_EVENTS, 0, static_cast<std::intptr_t>(mask))) {
            return;
        }
    }
    // The bits stay in PendingEventMask for the pump's next timer run.
}

} // namespace

uint32_t TakeFiredEvents() {
    if (!EventsRegistered()) {
        return 0;
    }
    // Taken and cleared in one atomic step, so a bit the callback sets meanwhile is kept for the
    // next call.
    const uint32_t mask = PendingEventMask.exchange(0);
    if (EventsEnabled != 0 && !EventsQueued()) {
        QueueEvents();
    }
    return mask;
}

bool EventsRegistered() {
    return Registered.load();
}
bool EventsQueued() {
    return Queued.load();
}
uint16_t EventCount() {
    return RegisteredCount;
}

std::string EventName(std::size_t index) {
    return index < EventNameList.size() ? EventNameList[index] : std::string();
}

bool CancelEvents() {
    if (!Registered.load()) {
        return true;
    }
    // Registered goes false first so that QueueEvents no longer queues, Cancelling is set before
    // the library call so the callback gives up instead of waiting for the lock, and the new
    // number marks any later callback stale.
    Registered = false;
    Cancelling = true;
    ++Registration;
    const bool cancelled = CancelEventRequest(EventDbHandle, EventId);
    {
        std::lock_guard lock(StatementLock);
        // The block is released only after the library's cancel has returned, so no running
        // callback still reads it.
        Block.reset();
    }
    Cancelling = false;
    return cancelled;
}

bool RegisterEvents(const std::vector<std::string>& names, isc_db_handle database) {
    if (!CancelEvents()) {
        return false;
    }
    // Names past the fifteenth are left out of the registration.
    const std::size_t count = std::min(names.size(), MaxEvents);
    const std::vector<std::string> registered(names.begin(),
                                              names.begin() + static_cast<long>(count));
    const bool fits = std::all_of(registered.begin(), registered.end(), [](const auto& name) {
        return name.size() <= TIBEventBlock::MaxNameLength;
    });
    {
        std::lock_guard lock(StatementLock);
        EventDbHandle = database;
        // The full list is kept, so EventName can return entries past the registered count.
        EventNameList = names;
        // One name that is too long leaves RegisteredCount 0 and nothing registered; an empty list
        // leaves no block and returns true.
        RegisteredCount = fits ? static_cast<uint16_t>(count) : 0;
        if (!fits || count == 0) {
            return fits;
        }
        Block = std::make_unique<TIBEventBlock>(registered);
        Registered = true;
    }
    QueueEvents();
    return true;
}

void QueueEvents() {
    std::lock_guard lock(StatementLock);
    if (!Registered.load()) {
        return;
    }
    try {
        // The registration number travels as the callback's argument and is compared on return.
        auto* registration = reinterpret_cast<void*>(Registration.load());
        Queued = Block->Queue(EventDbHandle, EventId, EventCallback, registration);
    } catch (...) {
        Queued = false;
    }
}

void EventCallback(void* registration, ISC_USHORT length, const ISC_UCHAR* updated) noexcept {
    if (updated == nullptr || length == 0) {
        return; // the request was cancelled
    }
    if (!LockForCallback()) {
        return;
    }
    std::lock_guard lock(StatementLock, std::adopt_lock);
    // A callback from before the last cancel or registration leaves every state untouched.
    if (reinterpret_cast<uintptr_t>(registration) != Registration.load() || !Block) {
        return; // an earlier registration
    }
    try {
        Queued = false;
        if (EventsEnabled.load() != 0) {
            const uint32_t bits = FiredBits(updated);
            // fetch_or returns the earlier bits; ORing the new ones gives the mask as it now
            // stands.
            PostMask(PendingEventMask.fetch_or(bits) | bits);
        }
    } catch (...) {
        Queued = false;
    }
}
