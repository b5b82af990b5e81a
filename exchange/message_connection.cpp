/*
 * Runs the exchange's stored procedures through one shared statement. Setup binds a participant
 * and builds a dispatcher whose post callback is PostRequest; ToggleRegistration registers the
 * participant and, on success, subscribes to its event names. When the event pump reports a "?"
 * event, DispatchEvents calls FetchRequests, which accepts one waiting request, reads its BLOB and
 * passes the bytes to the dispatcher. PostRequest writes a frame buffer into a new BLOB and posts
 * it to a target address. Each call brackets its statement with BeginStatement and EndStatement,
 * or AbortStatement when an accepted request could not be read.
 */
#include "exchange/message_connection.h"

#include "exchange/IBNEvents.h"
#include "login/statement_lock.h"
#include "platform/db/close_blob_entry.h"
#include "platform/db/ib_blob.h"
#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/text/cp1251.h"
#include "platform/ui/message_boxes.h"

#include <algorithm>
#include <vector>

// Only the first entry is set; the others are empty and skipped when subscribing.
const std::array<std::string_view, 12> ExtraEventNames = {"OW"};

namespace {

constexpr std::string_view RegistrationText =
    "Select RVALUE from IBN_REGISTRATION(NULL,NULL,:p1,:p2)";
constexpr std::string_view AcceptText =
    "Select RVALUE, RQ_DATA from IBN_ACCEPTREQUEST(:LGN,:PSW,:p1)";
constexpr std::string_view PostText = "Select RVALUE from IBN_POSTREQUEST(:LGN,:PSW,:p1,:p2)";

// Extra names longer than this are not subscribed.
constexpr std::size_t MaxEventNameLength = 15;
// A BLOB of 40000 bytes is read as 16384, 16384 and 7232 bytes.
constexpr int64_t BlobSegment = 16384;

// An open statement is closed before its text is replaced.
void SetText(TIBSQL& statement, std::string_view text) {
    if (statement.Open()) {
        statement.Close();
    }
    statement.SQL().Clear();
    statement.SQL().Add(text);
}

// The whole BLOB, read in segments; false when it cannot be read.
bool ReadWholeBlob(TIBBlob& blob, std::vector<uint8_t>& data) {
    try {
        const int64_t length = blob.TotalLength();
        // A read error leaves data empty and returns false.
        data.resize(static_cast<std::size_t>(length));
        for (int64_t done = 0; done < length; done += BlobSegment) {
            const int64_t segment = std::min(length - done, BlobSegment);
            blob.Read(reinterpret_cast<char*>(data.data() + done), segment);
        }
        return true;
    } catch (...) {
        data.clear();
        return false;
    }
}

} // namespace

// The default error display converts the code page 1251 text for the message dialog.
TIBNConnection::TIBNConnection(TIBSQL& statement)
    : ShowError([](const std::string& text) { ShowMessage(Cp1251ToQString(text)); }),
      IBSR(statement) {}

TIBNConnection::~TIBNConnection() = default;

void TIBNConnection::Setup(TIBNAbonent* participant, int32_t kinds, bool registerNow) {
    // The old dispatcher is destroyed before the new participant is bound.
    Dispatcher.reset();
    Abonent = participant;
    Kinds = kinds;
    Dispatcher = std::make_unique<TIBNInterface>(
        participant, [this](const std::string& target, const uint8_t* buffer, uint32_t length) {
            return PostRequest(target, buffer, length);
        });
    if (registerNow && participant != nullptr) {
        ToggleRegistration(true);
    }
}

void TIBNConnection::ToggleRegistration(bool doRegister) {
    // Registration happens only when at least one of the two low bits of Kinds is set.
    if (Abonent == nullptr || (Kinds & 3) == 0) {
        return;
    }
    // Mode 0 registers and mode 2 is passed for unregistering; event names are subscribed again
    // only when a registration number came back.
    if (RegisterAbonent(doRegister ? 0 : 2)) {
        RegisterEventNames();
    }
}

bool TIBNConnection::RegisterAbonent(int32_t mode) {
    // Reset first, so any failure, including no row, leaves -1 and returns false.
    RegNo = -1;
    if (Abonent == nullptr) {
        return false;
    }
    BeginStatement(IBSR);
    try {
        SetText(IBSR, RegistrationText);
        IBSR.Params()[0].SetAsInteger(mode);
        IBSR.Params()[1].SetAsString(Abonent->GetAddress());
        IBSR.ExecQuery();
        if (IBSR.RecordCount() > 0) {
            RegNo = IBSR.Fields(0).AsInteger();
        }
    } catch (...) {
        // The statement is ended before the error travels on.
        EndStatement(IBSR);
        throw;
    }
    EndStatement(IBSR);
    return RegNo >= 0;
}

void TIBNConnection::RegisterEventNames() {
    // The own event comes first, so it is event 0: registration number 42 gives "?42".
    std::vector<std::string> names{"?" + std::to_string(RegNo)};
    for (std::string_view extra : ExtraEventNames) {
        if (!extra.empty() && extra.size() <= MaxEventNameLength) {
            names.emplace_back(extra);
        }
    }
    RegisterEvents(names, IBSR.Database()->Handle());
}

// Requests that were accepted but could not be read are not committed as delivered: the
// transaction is rolled back and they wait for the next fetch.
void TIBNConnection::FetchRequests() {
    if (Abonent == nullptr) {
        return;
    }
    std::vector<uint8_t> data;
    bool fetched = false;
    bool unread = false;
    TIBBlob blob;
    BeginStatement(IBSR);
    try {
        SetText(IBSR, AcceptText);
        const TIBNOperator& op = Abonent->OperatorRecord();
        IBSR.Params()[0].SetAsString(op.Login);
        IBSR.Params()[1].SetAsString(op.Password);
        IBSR.Params()[2].SetAsString(Abonent->GetAddress());
        IBSR.ExecQuery();
        // Only a positive RVALUE counts as an accepted request with a BLOB in the second field.
        if (IBSR.RecordCount() > 0 && IBSR.Fields(0).AsInteger() > 0) {
            const TISC_Quad id = IBSR.Fields(1).AsQuad();
            if (blob.Open(*IBSR.Database(), *IBSR.Transaction(), id)) {
                fetched = ReadWholeBlob(blob, data);
                blob.Close();
            }
            // Accepted but not opened or not read: the request stays unread and the transaction is
            // rolled back.
            unread = !fetched;
        }
    } catch (...) {
        CloseBlobThroughEntry(blob.Handle());
        EndStatement(IBSR);
        throw;
    }
    // The BLOB handle goes through the entry on the normal path too, before the statement ends.
    CloseBlobThroughEntry(blob.Handle());
    if (unread) {
        AbortStatement(IBSR);
    } else {
        EndStatement(IBSR);
    }
    // Frames are dispatched after the statement ended, so a handler that posts replies can run its
    // own statements.
    if (fetched && !data.empty() && Dispatcher) {
        Dispatcher->DispatchFrames(data.data(), data.size());
    }
}

int32_t TIBNConnection::PostRequest(const std::string& target, const uint8_t* buffer,
                                    uint32_t length) {
    // Stays -1 when there is no participant, the BLOB cannot be created, or the procedure returns
    // no row.
    int32_t result = -1;
    if (Abonent == nullptr) {
        return result;
    }
    TIBBlob blob;
    BeginStatement(IBSR);
    try {
        SetText(IBSR, PostText);
        const TIBNOperator& op = Abonent->OperatorRecord();
        IBSR.Params()[0].SetAsString(op.Login);
        IBSR.Params()[1].SetAsString(op.Password);
        IBSR.Params()[2].SetAsString(target);
        if (blob.Create(*IBSR.Database(), *IBSR.Transaction())) {
            try {
                // A failed write is not reported; the BLOB is closed and posted with what was
                // written.
                blob.Write(reinterpret_cast<const char*>(buffer), length);
            } catch (...) {
                // the BLOB holds what was written
            }
            blob.Close();
            // The BLOB id is passed only after the BLOB is closed.
            IBSR.Params()[3].SetAsQuad(blob.Id());
            IBSR.ExecQuery();
            if (IBSR.RecordCount() > 0) {
                result = IBSR.Fields(0).AsInteger();
            }
        } else {
            if (ShowError) {
                ShowError(blob.ErrorText());
            }
        }
    } catch (...) {
        CloseBlobThroughEntry(blob.Handle());
        EndStatement(IBSR);
        throw;
    }
    CloseBlobThroughEntry(blob.Handle());
    EndStatement(IBSR);
    return result;
}

void TIBNConnection::DispatchEvents(uint32_t mask) {
    const uint16_t count = EventCount();
    for (uint16_t i = 0; i < count; ++i) {
        // Extra names such as "OW" never trigger a fetch; each fired "?" event fetches one
        // request.
        if ((mask & (uint32_t{1} << i)) != 0 && EventName(i).starts_with('?')) {
            FetchRequests();
        }
    }
}
