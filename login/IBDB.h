#pragma once

#include "exchange/ibn_operator.h"
#include "platform/app/data_module.h"
#include "platform/app/timer.h"
#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"

#include <cstdint>
#include <memory>
#include <string>

class QEvent;
class TIBNAbonent;
class TIBNConnection;

// The program's application code: the middle part of its participant address and the choice
// of its window tag. 0 until the startup gate sets it.
extern int32_t AppCode;

// Base and step per application code of the tag that marks a running copy of a program.
constexpr uint32_t WindowTagBase = 1597000000;
constexpr uint32_t WindowTagStep = 65535;
// WindowTagBase + AppCode * WindowTagStep + 65534, wrapping around in 32 bits.
int32_t WindowTag();

// The login-and-connection data module: the one connection of the process to the
// access-control database, the operator's start and stop, and the pump that carries fired
// database events to the message connection.
//   IBD  - the database: dialect 1, default transaction IBTS;
//   IBTS - read-write transaction, statement IBS (operator start and stop);
//   IBTR - read-write transaction, statement IBSR (message connection);
//   TmEvents - runs the event pump every 250 ms.
// Created once by the startup gate, owned by the application; sets the global dmMaster.
class TdmMaster : public TDataModule {
    Q_OBJECT
public:
    explicit TdmMaster(QObject* parent = nullptr);
    ~TdmMaster() override;

    TIBDatabase IBD;
    TIBTransaction IBTS{&IBD};
    TIBSQL IBS{&IBD, &IBTS};
    TIBTransaction IBTR{&IBD};
    TIBSQL IBSR{&IBD, &IBTR};
    TTimer TmEvents;

    // The message connection; none until a login attempt connects.
    std::unique_ptr<TIBNConnection> Connection;
    // The logged-in operator, copied from the participant at login; empty before.
    TIBNOperator Operator;
    // The program's own participant of the exchange, made by a successful login.
    std::unique_ptr<TIBNAbonent> Participant;

    // Connects IBD with the settings of IBN.ini unless it is connected already (then the
    // file is not read). True when IBD is connected afterwards; a failure shows nothing.
    bool ConnectDatabase();
    // IBD.TestConnected under StatementLock: false, with IBD closed, when the server dropped
    // the attachment.
    bool CheckConnected();

    // One login attempt: connects, registers the start with XSTART_APP (login in upper case,
    // password in lower case) and, when accepted, makes the participant and joins the
    // exchange. connectionOk tells whether the database is connected; abortLogin is set (never
    // cleared) when the registration failed in a way that must end the program.
    bool OperatorLogin(const std::string& login, const std::string& password, bool& connectionOk,
                       bool& abortLogin);
    // Registers the operator's stop with XSTOP_APP and frees the message connection; true when
    // nobody was logged in or the stop was registered. A statement failure propagates.
    bool OperatorLogout();
    // Frees the message connection and, when create is true, makes a new one.
    void RecreateConnection(bool create);

    void DataModuleCreate();
    void DataModuleDestroy();
    void IBDBeforeDisconnect();
    void TmEventsTimer();
    // The application's message hook: runs the event pump on WM_IBN_EVENTS.
    void MessageHook(QEvent* message, bool& handled);
    // Takes the fired events, queues the subscription again and lets the connection fetch.
    void EventPump();

private:
    bool RegisterStart(const std::string& login, const std::string& password, bool& abortLogin);
    void TakeOperator(const std::string& login, const std::string& password,
                      const std::string& address);
    bool RegisterStop();

    bool hookInstalled_ = false;
};

// The process's data module; null while none exists. Owned by whoever created it.
extern TdmMaster* dmMaster;
