#pragma once

#include "platform/app/thread_message.h"

#include <ibase.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Database event notifications: one registration of at most MaxEvents event names at a time.
// When one of the events is posted in the database, the client library calls EventCallback on
// a thread of its own; the callback ORs bit i for each fired event i into PendingEventMask and
// posts WM_IBN_EVENTS to the main thread. Everything else runs on the main thread.
//
// Threads. The callback takes StatementLock, like every statement, so it never runs during
// one. Cancelling makes the client library call the callback once more and wait for a running
// callback, while a caller may hold StatementLock (the before-disconnect hook does). So the
// callback never waits for the lock while a cancel is in progress: it gives up and touches
// nothing. The event block is released only under StatementLock after the cancel returned;
// each registration has its own number, passed to the library as the callback's argument, and
// a callback of an earlier registration does nothing.

constexpr unsigned WM_IBN_EVENTS = WM_USER + 2000;
constexpr std::size_t MaxEvents = 15;

// Bit i set: event i fired and the event pump has not yet taken it. Changed only atomically.
extern std::atomic<uint32_t> PendingEventMask;
// Nonzero while fired events are handled; the logout sets it to 0.
extern std::atomic<int32_t> EventsEnabled;

// Cancels the previous registration, then registers names 0..14 of `names` on the attachment
// and queues them. False when the cancel failed (nothing is registered then) or a name is
// longer than 63 characters. An empty list registers nothing and returns true.
bool RegisterEvents(const std::vector<std::string>& names, isc_db_handle database);
// Queues the registered events with the client library, under StatementLock.
void QueueEvents();
// Cancels the registration and releases its blocks; true when nothing was registered or the
// library cancelled. Takes no lock of its own and may be called with StatementLock held.
bool CancelEvents();

// What the event pump does first: takes the events fired since the last call out of
// PendingEventMask and, while fired events are handled, queues the registration again (the
// library calls back once per queueing). 0, and nothing done, when nothing is registered.
uint32_t TakeFiredEvents();

bool EventsRegistered();
// The events are queued and no callback has come since.
bool EventsQueued();
uint16_t EventCount();
// Entry `index` of the list given to the last RegisterEvents; empty outside it.
std::string EventName(std::size_t index);

// The client library's callback; `updated` null means the request was cancelled.
void EventCallback(void* registration, ISC_USHORT length, const ISC_UCHAR* updated) noexcept;
