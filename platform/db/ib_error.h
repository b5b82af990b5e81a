#pragma once

#include <ibase.h>

#include <stdexcept>
#include <string>

// Failures of the database client layer. Every operation of the layer raises on failure:
// a status vector returned by the client library becomes EIBInterBaseError carrying the
// server's text; a misuse of the layer itself (unknown field name, statement without a
// database, ...) becomes EIBClientError.
class EIBError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed isc_* call: the message lines of the status vector joined by line breaks,
// the SQL code and the first error code of the vector.
class EIBInterBaseError : public EIBError {
public:
    EIBInterBaseError(const std::string& message, long sqlCode, ISC_STATUS ibErrorCode);

    // Builds the error from a failed call's status vector.
    static EIBInterBaseError FromStatus(const ISC_STATUS* status);

    long SQLCode() const { return sqlCode_; }
    ISC_STATUS IBErrorCode() const { return ibErrorCode_; }

private:
    long sqlCode_;
    ISC_STATUS ibErrorCode_;
};

class EIBClientError : public EIBError {
public:
    using EIBError::EIBError;
};

// Raises EIBInterBaseError when status holds a failure (a non-zero result of an isc_* call).
void CheckStatus(const ISC_STATUS* status);

// The first message of a status vector, as isc_interprete gives it (at most 255 bytes).
std::string InterpretStatus(const ISC_STATUS* status);
