#include "login/IBDB.h"

#include "exchange/IBNEvents.h"
#include "exchange/message_connection.h"
#include "exchange/xch_cl.h"
#include "login/Crypt.h"
#include "login/database_name.h"
#include "login/participant_address.h"
#include "login/statement_lock.h"
#include "platform/app/application.h"
#include "platform/db/close_blob_entry.h"
#include "platform/db/ib_error.h"
#include "platform/system/profile.h"
#include "platform/system/sleep.h"
#include "platform/system/windows_directory.h"
#include "platform/text/cp1251.h"
#include "platform/ui/message_boxes.h"

#include <QEvent>

TdmMaster* dmMaster = nullptr;
int32_t AppCode = 0;

namespace {

const char* const SettingsFileName = "IBN.ini";

// Both lines padded with blanks to 45 characters.
const char* const StartLine1 = "Select ROP_NICKNAME, RRIGHT, RGRADE, OP_ID   ";
const char* const StartLine2 = "from XSTART_APP(:LGN,:PSW,:ADDRESS)          ";
const char* const StopText = "SELECT RVALUE FROM XSTOP_APP(:LGN,:PSW,:ADDRESS)";

const char* const RegistrationFailedText =
    "Ошибка регистрации старта программы.\r\nПроверьте наличие файла  ib_local.dll в каталоге "
    "UDF сервера Interbase\r\nзатем перзапустите сервер Interbase и программу.";
const char* const DatabaseAccessCaption = "Ошибка обращения к базе данных";

constexpr int EventPumpInterval = 250;
// The pause after the disconnect at the end, before the process goes on to end.
constexpr unsigned DestroyPause = 1000;
// The message connection registers for these kinds of requests.
constexpr int32_t ConnectionKinds = 3;

// Strips the characters of codes 0 to 32 from both ends.
std::string TrimControls(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string ReadCredential(const std::string& file, const char* section, const char* key) {
    return TrimControls(ScrambleText(ReadProfileString(file, section, key, ""), false));
}

void CloseQuietly(TIBSQL& statement) noexcept {
    try {
        if (statement.Open()) {
            statement.Close();
        }
    } catch (...) {
    }
}

} // namespace

int32_t WindowTag() {
    return static_cast<int32_t>(WindowTagBase + static_cast<uint32_t>(AppCode) * WindowTagStep +
                                65534u);
}

TdmMaster::TdmMaster(QObject* parent) : TDataModule(parent) {
    IBD.SQLDialect = 1;
    IBD.LoginPrompt = false;
    IBD.IdleTimer = 0;
    IBD.DefaultTransaction = &IBTS;
    IBD.BeforeDisconnect = [this] { IBDBeforeDisconnect(); };
    // Read-write: the exchange's procedures register, accept and post requests in the database.
    IBTR.Params = {"write"};
    TmEvents.SetInterval(EventPumpInterval);
    TmEvents.OnTimer = [this] { TmEventsTimer(); };
    OnCreate = [this] { DataModuleCreate(); };
    OnDestroy = [this] { DataModuleDestroy(); };
    dmMaster = this;
}

// The connection closes while every member still exists, so that its before-disconnect
// handler can cancel the subscription; the message connection goes before the participant
// its dispatcher speaks for.
TdmMaster::~TdmMaster() {
    TmEvents.SetEnabled(false);
    if (hookInstalled_ && Application != nullptr) {
        Application->OnMessage = nullptr;
    }
    IBD.Close();
    IBD.BeforeDisconnect = nullptr;
    Connection.reset();
    Participant.reset();
    if (dmMaster == this) {
        dmMaster = nullptr;
    }
}

bool TdmMaster::ConnectDatabase() {
    if (IBD.Connected()) {
        return true;
    }
    const std::string file = WindowsProfilePath(SettingsFileName);
    const std::string path = ReadProfileString(file, "IBN", "Path", "");
    const std::string location = ReadProfileString(file, "IBN", "Location", "");
    IBD.Params.clear();
    IBD.Params.push_back("user_name=" + ReadCredential(file, "LN", "L"));
    IBD.Params.push_back("password=" + ReadCredential(file, "LN", "P"));
    IBD.Params.push_back("lc_ctype=WIN1251");
    const int protocol = ProtocolCode(ReadProfileString(file, "IBN", "PROTOCOL", "TCP"));
    IBD.DatabaseName = BuildDatabaseName(location, path, protocol);
    try {
        IBD.Open();
        return true;
    } catch (...) {
        return false;
    }
}

bool TdmMaster::CheckConnected() {
    std::lock_guard<std::recursive_mutex> hold(StatementLock);
    return IBD.TestConnected();
}

bool TdmMaster::OperatorLogin(const std::string& login, const std::string& password,
                              bool& connectionOk, bool& abortLogin) {
    CloseBlobEntry = LookUpCloseBlobEntry();
    if (!ConnectDatabase()) {
        connectionOk = false;
        return false;
    }
    RecreateConnection(true);
    connectionOk = true;
    return RegisterStart(Cp1251Upper(login), Cp1251Lower(password), abortLogin);
}

// XSTART_APP accepts the operator by returning a row. Whatever it wrote is committed, also
// after a failure. A server error is the operator's to read; any other failure means the
// program cannot register itself and must end.
bool TdmMaster::RegisterStart(const std::string& login, const std::string& password,
                              bool& abortLogin) {
    const std::string computerName = LocalComputerName();
    bool result = false;
    BeginStatement(IBS);
    try {
        CloseQuietly(IBS);
        const std::string address = ParticipantAddress(0, AppCode, computerName);
        IBS.SQL().Clear();
        IBS.SQL().Add(StartLine1);
        IBS.SQL().Add(StartLine2);
        IBS.Prepare();
        IBS.Params()[0].SetAsString(login);
        IBS.Params()[1].SetAsString(password);
        IBS.Params()[2].SetAsString(address);
        bool executed = false;
        try {
            IBS.ExecQuery();
            executed = true;
        } catch (const EIBInterBaseError& error) {
            ShowMessage(Cp1251ToQString(error.what()));
        }
        if (executed && IBS.RecordCount() > 0) {
            TakeOperator(login, password, address);
            Connection->Setup(Participant.get(), ConnectionKinds, true);
            result = true;
        }
    } catch (...) {
        MessageBox(nullptr, QString::fromUtf8(RegistrationFailedText),
                   QString::fromUtf8(DatabaseAccessCaption), MB_OK | MB_ICONERROR);
        abortLogin = true;
    }
    CloseQuietly(IBS);
    EndStatement(IBS);
    return result;
}

// A new participant for the accepted operator, from the row of XSTART_APP on IBS. It posts
// through whichever message connection is current.
void TdmMaster::TakeOperator(const std::string& login, const std::string& password,
                             const std::string& address) {
    Participant.reset();
    Participant = std::make_unique<TIBNAbonent>(
        address, address,
        [this](const std::string& target, const uint8_t* buffer, uint32_t length) {
            return Connection ? Connection->PostRequest(target, buffer, length) : -1;
        });
    TIBNOperator& record = Participant->OperatorRecord();
    record.Login = login;
    record.Password = password;
    record.OpId = IBS.Fields(3).AsInteger();
    record.Nickname = IBS.Fields(0).AsString();
    record.Right = IBS.Fields(1).AsInteger();
    record.Grade = IBS.Fields(2).AsInteger();
    Operator = record;
}

bool TdmMaster::OperatorLogout() {
    EventsEnabled = 0;
    try {
        if (IBD.TestConnected()) {
            CancelEvents();
        }
    } catch (...) {
    }
    if (!Participant) {
        return true;
    }
    if (!CheckConnected()) {
        return false;
    }
    const bool result = RegisterStop();
    RecreateConnection(false);
    return result;
}

// XSTOP_APP; its failure goes to the caller once the statement has ended.
bool TdmMaster::RegisterStop() {
    bool result = false;
    BeginStatement(IBS);
    try {
        CloseQuietly(IBS);
        IBS.SQL().SetText(StopText);
        IBS.Params()[0].SetAsString(Operator.Login);
        IBS.Params()[1].SetAsString(Operator.Password);
        IBS.Params()[2].SetAsString(Participant->GetAddress());
        IBS.ExecQuery();
        if (IBS.RecordCount() > 0) {
            result = true;
            TIBNOperator& record = Participant->OperatorRecord();
            record.Login.clear();
            record.Password.clear();
            record.Nickname.clear();
        }
    } catch (...) {
        CloseQuietly(IBS);
        EndStatement(IBS);
        throw;
    }
    CloseQuietly(IBS);
    EndStatement(IBS);
    return result;
}

void TdmMaster::RecreateConnection(bool create) {
    Connection.reset();
    if (create) {
        Connection = std::make_unique<TIBNConnection>(IBSR);
    }
}

void TdmMaster::DataModuleCreate() {
    if (Application != nullptr) {
        Application->OnMessage = [this](QEvent* message, bool& handled) {
            MessageHook(message, handled);
        };
        hookInstalled_ = true;
    }
    RecreateConnection(false);
}

void TdmMaster::DataModuleDestroy() {
    OperatorLogout();
    for (int i = 0; i < IBD.TransactionCount(); ++i) {
        TIBTransaction* transaction = IBD.Transactions(i);
        if (transaction != nullptr && transaction->Active()) {
            transaction->Commit();
        }
    }
    IBD.Close();
    SleepMilliseconds(DestroyPause);
}

// Holds StatementLock so that no event callback runs while the subscription is cancelled.
void TdmMaster::IBDBeforeDisconnect() {
    std::lock_guard<std::recursive_mutex> hold(StatementLock);
    try {
        if (IBD.TestConnected()) {
            CancelEvents();
        }
    } catch (...) {
    }
}

void TdmMaster::TmEventsTimer() {
    EventPump();
}

void TdmMaster::MessageHook(QEvent* message, bool& handled) {
    if (message->type() != static_cast<QEvent::Type>(WM_IBN_EVENTS)) {
        return;
    }
    handled = true;
    try {
        EventPump();
    } catch (const std::exception& error) {
        if (Application != nullptr) {
            Application->HandleException(error);
        }
    }
}

// The callback delivers once per queueing, so the subscription is queued again here after
// every callback, as long as events are handled at all.
void TdmMaster::EventPump() {
    const uint32_t mask = TakeFiredEvents();
    if (mask != 0 && Connection) {
        Connection->DispatchEvents(mask);
    }
}
