#pragma once

#include "exchange/message_connection.h"
#include "exchange/xch_cl.h"
#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Where and as whom a peer joins the exchange. The database credentials and the operator's
// password come from the caller (the tool reads them from the environment), never from a
// command line.
struct TPeerSettings {
    std::string Database; // host:path
    std::string DatabaseUser;
    std::string DatabasePassword;
    std::string Login;
    std::string Password;
    std::string Address;
};

// A participant of the message exchange built from the program's own parts: the operator's
// start (XSTART_APP binds the address to the operator), the message connection with its
// dispatcher, and an event pump that carries fired events to the connection.
class TExchangePeer : public QObject {
public:
    explicit TExchangePeer(TPeerSettings settings);
    ~TExchangePeer() override;

    // Connects, starts the operator at the address and registers it; false with Error set.
    bool Join();
    const std::string& Error() const { return error_; }
    const std::string& Address() const { return settings_.Address; }
    int32_t RegNo() const { return connection_.RegNo; }
    TIBNConnection& Connection() { return connection_; }

    // Posts a frame buffer to target; the procedure's result (< 0: refused or unknown target).
    int32_t Post(const std::string& target, const std::vector<uint8_t>& frame);
    // Sends a probe and runs the message loop until it comes back or timeoutMs passes;
    // the round trip in milliseconds, or nothing when it did not come back.
    std::optional<double> Probe(const std::string& target, int timeoutMs);
    // Runs the message loop for ms milliseconds (until Stop when ms is negative).
    void RunFor(int ms);
    void Stop() { stopped_ = true; }
    // Holds StatementLock for ms milliseconds, as a long statement does.
    void RunLongStatement(int ms);

    // Called with every frame fetched for this peer.
    std::function<void(const FrameView&)> OnFrame;
    // Called with the text of a database failure while fetching or answering.
    std::function<void(const std::string&)> OnError;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Pump();
    void SeeFrame(const FrameView& view);

    TPeerSettings settings_;
    TIBDatabase database_;
    TIBTransaction transaction_{&database_};
    TIBSQL statement_{&database_, &transaction_};
    TIBTransaction exchangeTransaction_{&database_};
    TIBSQL exchangeStatement_{&database_, &exchangeTransaction_};
    TIBNAbonent participant_;
    TIBNConnection connection_{exchangeStatement_};
    QTimer pumpTimer_;
    bool started_ = false;
    bool stopped_ = false;
    uint32_t probeSequence_ = 0;
    std::string awaitedProbe_;
    bool probeReturned_ = false;
    std::string error_;
};
