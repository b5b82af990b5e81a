/*
 * Turns client-library status vectors into exceptions or text. FromStatus gathers every message
 * line that fb_interpret yields, and CheckStatus raises with that error for a failed vector.
 * InterpretStatus returns only the first line, for callers that keep the text instead of raising.
 */
#include "platform/db/ib_error.h"

EIBInterBaseError::EIBInterBaseError(const std::string& message, long sqlCode,
                                     ISC_STATUS ibErrorCode)
    : EIBError(message), sqlCode_(sqlCode), ibErrorCode_(ibErrorCode) {}

EIBInterBaseError EIBInterBaseError::FromStatus(const ISC_STATUS* status) {
    std::string message;
    char line[1024];
    const ISC_STATUS* cursor = status;
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!message.empty()) {
            message += '\n';
        }
        message += line;
    }
    // A vector that yields no text still gives a non-empty message.
    if (message.empty()) {
        message = "unknown database error";
    }
    return EIBInterBaseError(message, isc_sqlcode(status), status[1]);
}

void CheckStatus(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0) {
        throw EIBInterBaseError::FromStatus(status);
    }
}

std::string InterpretStatus(const ISC_STATUS* status) {
    char text[256] = {};
    const ISC_STATUS* cursor = status;
    if (fb_interpret(text, sizeof text, &cursor) <= 0) {
        return {};
    }
    return text;
}
