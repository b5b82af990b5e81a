/*
 * Wraps one client-library BLOB handle. Open or Create attaches the handle to a database and
 * transaction. TotalLength, Read, ReadAll and Write move data through it in segments, and Close or
 * the destructor releases it. Open, Create and Close report failure as false with the text in
 * errorText_, while the data calls raise through CheckStatus. A non-zero handle_ is the open state
 * every method relies on, so Open or Create must come before any read or write.
 */
#include "platform/db/ib_blob.h"

#include "platform/db/ib_database.h"
#include "platform/db/ib_error.h"
#include "platform/db/ib_transaction.h"

#include <algorithm>

namespace {

// A status vector holds a failure when its first element is 1 and its second, the first error
// code, is non-zero; a zeroed vector counts as success.
bool Failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

} // namespace

// An open handle is cancelled, not closed, and the status is ignored, so the destructor never
// throws.
TIBBlob::~TIBBlob() {
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status = {};
        isc_cancel_blob(status, &handle_);
    }
}

bool TIBBlob::Open(TIBDatabase& database, TIBTransaction& transaction, const TISC_Quad& id) {
    if (IsOpen()) {
        Close();
    }
    // id_ is set before the call because isc_open_blob2 takes the id through it.
    id_ = id;
    errorText_.clear();
    ISC_STATUS_ARRAY status = {};
    isc_open_blob2(status, &database.Handle(), &transaction.Handle(), &handle_, &id_, 0, nullptr);
    if (Failed(status)) {
        // A failed call must leave handle_ zero so IsOpen stays false.
        handle_ = 0;
        errorText_ = InterpretStatus(status);
        return false;
    }
    return true;
}

bool TIBBlob::Create(TIBDatabase& database, TIBTransaction& transaction) {
    if (IsOpen()) {
        Close();
    }
    // The id is zeroed first; the library writes the new BLOB's id into id_, which Id returns
    // after Close.
    id_ = TISC_Quad{};
    errorText_.clear();
    ISC_STATUS_ARRAY status = {};
    isc_create_blob2(status, &database.Handle(), &transaction.Handle(), &handle_, &id_, 0, nullptr);
    if (Failed(status)) {
        handle_ = 0;
        errorText_ = InterpretStatus(status);
        return false;
    }
    return true;
}

int64_t TIBBlob::TotalLength() {
    static const char items[] = {isc_info_blob_total_length};
    char result[32] = {};
    ISC_STATUS_ARRAY status = {};
    isc_blob_info(status, &handle_, sizeof items, items, sizeof result, result);
    CheckStatus(status);
    if (result[0] != isc_info_blob_total_length) {
        throw EIBClientError("the server did not give the BLOB length");
    }
    // The info reply is the item byte, a two-byte little-endian length, then that many value
    // bytes, so the value starts at result + 3.
    const short length = static_cast<short>(isc_vax_integer(result + 1, 2));
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(result + 3), length);
}

void TIBBlob::Read(char* buffer, int64_t length) {
    int64_t done = 0;
    while (done < length) {
        // Each request asks for at most 32768 bytes so the count fits the unsigned short the call
        // takes; isc_segment only means the segment continues and is not a failure.
        const auto wanted = static_cast<unsigned short>(std::min<int64_t>(length - done, 32768));
        unsigned short got = 0;
        ISC_STATUS_ARRAY status = {};
        const ISC_STATUS result = isc_get_segment(status, &handle_, &got, wanted, buffer + done);
        if (result == isc_segstr_eof) {
            break;
        }
        if (result != 0 && result != isc_segment) {
            CheckStatus(status);
        }
        done += got;
    }
    // Reaching the end before length bytes raises, so callers get exactly length bytes or an
    // exception.
    if (done < length) {
        throw EIBClientError("the BLOB is shorter than its length");
    }
}

std::string TIBBlob::ReadAll() {
    std::string data(static_cast<size_t>(TotalLength()), '\0');
    Read(data.data(), static_cast<int64_t>(data.size()));
    return data;
}

void TIBBlob::Write(const char* data, int64_t length) {
    int64_t done = 0;
    while (done < length) {
        const auto segment =
            static_cast<unsigned short>(std::min<int64_t>(length - done, MaxSegment));
        ISC_STATUS_ARRAY status = {};
        isc_put_segment(status, &handle_, segment, data + done);
        CheckStatus(status);
        done += segment;
    }
}

bool TIBBlob::Close() {
    if (handle_ == 0) {
        return true;
    }
    ISC_STATUS_ARRAY status = {};
    isc_close_blob(status, &handle_);
    if (Failed(status)) {
        errorText_ = InterpretStatus(status);
        return false;
    }
    handle_ = 0;
    return true;
}
