#pragma once

#include "platform/db/ib_sql.h"

#include <ibase.h>

#include <cstdint>
#include <string>

class TIBDatabase;
class TIBTransaction;

// One BLOB opened for reading or created for writing in a transaction.
// Open and Create report failure as false and keep the client library's text in ErrorText
// (the first message of the status vector, as isc_interprete gives it); the reads and writes
// raise EIBInterBaseError. The destructor closes a BLOB left open and never throws.
class TIBBlob {
public:
    // Largest segment written in one call.
    static constexpr int MaxSegment = 16384;

    TIBBlob() = default;
    ~TIBBlob();
    TIBBlob(const TIBBlob&) = delete;
    TIBBlob& operator=(const TIBBlob&) = delete;

    bool Open(TIBDatabase& database, TIBTransaction& transaction, const TISC_Quad& id);
    bool Create(TIBDatabase& database, TIBTransaction& transaction);
    bool IsOpen() const { return handle_ != 0; }
    // The id of the opened BLOB, or of the created one (valid after Close).
    const TISC_Quad& Id() const { return id_; }

    // Total length in bytes of an opened BLOB.
    int64_t TotalLength();
    // Reads exactly length bytes; raises when the BLOB holds fewer.
    void Read(char* buffer, int64_t length);
    std::string ReadAll();
    // Writes in segments of at most MaxSegment bytes.
    void Write(const char* data, int64_t length);
    // Closes the BLOB; true when closed or nothing was open; a failure is kept in ErrorText.
    bool Close();

    const std::string& ErrorText() const { return errorText_; }
    isc_blob_handle& Handle() { return handle_; }

private:
    isc_blob_handle handle_ = 0;
    TISC_Quad id_{};
    std::string errorText_;
};
