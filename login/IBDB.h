#pragma once

#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"

#include <QObject>

// The login-and-connection data module: the one connection of the process to the
// access-control database and the statements of the login module.
//   IBD  - the database: dialect 1, default transaction IBTS;
//   IBTS - read-write transaction, statement IBS (operator start and stop);
//   IBTR - read-only transaction ("read"), statement IBSR (message connection).
// Created once by the startup gate, owned by its Qt parent; sets the global dmMaster.
class TdmMaster : public QObject {
    Q_OBJECT
public:
    explicit TdmMaster(QObject* parent = nullptr);
    ~TdmMaster() override;

    TIBDatabase IBD;
    TIBTransaction IBTS{&IBD};
    TIBSQL IBS{&IBD, &IBTS};
    TIBTransaction IBTR{&IBD};
    TIBSQL IBSR{&IBD, &IBTR};

    // Connects IBD with the settings of IBN.ini unless it is connected already (then the
    // file is not read). True when IBD is connected afterwards; a failure shows nothing.
    bool ConnectDatabase();
    // IBD.TestConnected under StatementLock: false, with IBD closed, when the server dropped
    // the attachment.
    bool CheckConnected();

    // The operator start and stop (fields Connection, Operator, Participant), the event
    // timer TmEvents and the handlers DataModuleCreate / DataModuleDestroy /
    // IBDBeforeDisconnect / TmEventsTimer belong here and are added with the operator login.
};

// The process's data module; null while none exists. Owned by whoever created it.
extern TdmMaster* dmMaster;
