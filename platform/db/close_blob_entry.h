#pragma once

#include <ibase.h>

// The client library's isc_close_blob, looked up by name in the already loaded library.
using TCloseBlobEntry = ISC_STATUS (*)(ISC_STATUS*, isc_blob_handle*);

// Null until set from LookUpCloseBlobEntry (the login does so at every attempt).
extern TCloseBlobEntry CloseBlobEntry;

// The entry isc_close_blob of the loaded client library; null when the library is not loaded
// or has no such entry. Never loads a library.
TCloseBlobEntry LookUpCloseBlobEntry();

// Closes the BLOB handle through CloseBlobEntry, ignoring the result; nothing when the entry
// is not set.
void CloseBlobThroughEntry(isc_blob_handle& handle) noexcept;
