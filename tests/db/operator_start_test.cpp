// The operator's start and stop by the data module dmMaster against the real server: the
// login attempt with its conversions, messages and message connection, the stop at destroy,
// and the event pump with its message hook.

#include "exchange/IBNEvents.h"
#include "exchange/message_connection.h"
#include "exchange/xch_cl.h"
#include "login/IBDB.h"
#include "login/participant_address.h"
#include "login/statement_lock.h"
#include "platform/app/application.h"
#include "platform/app/thread_message.h"
#include "platform/text/cp1251.h"
#include "tests/kit/ibnpeer_process.h"
#include "tests/kit/test_kit.h"
#include "tests/kit_ui/modal_answer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

namespace {

const QString Title = QStringLiteral("Омелта->Сирмента");

class OperatorStartStop : public testing::Test {
protected:
    OperatorStartStop() {
        EventsEnabled = 1;
        app.SetTitle(Title);
        dm = app.CreateForm<TdmMaster>();
    }
    ~OperatorStartStop() override {
        CancelEvents(); // a registration left on a dropped attachment
    }

    bool Login(const std::string& login, const std::string& password) {
        return dm->OperatorLogin(login, password, connectionOk, abortLogin);
    }
    std::vector<std::string> Journal(const std::string& kind) const {
        return db.Column("SELECT J_LOGIN || '|' || COALESCE(J_ADDRESS, '') FROM "
                         "OPERATOR_JOURNAL WHERE J_KIND = '" +
                         kind + "' ORDER BY J_ID");
    }
    // Frees dmMaster as the application does at exit.
    void FreeModule() {
        app.Free(dm);
        dm = nullptr;
    }

    TestDatabase db{true};
    TempFolder folder;
    TestSettings settings{folder, db};
    TApplication app;
    TdmMaster* dm = nullptr;
    bool connectionOk = false;
    bool abortLogin = false;
};

const std::string Address = "0:0:" + Cp1251Upper(LocalComputerName());

TEST(ParticipantAddressText, JoinsNumberCodeAndUpperCaseTrimmedName) {
    EXPECT_EQ(ParticipantAddress(0, 0, "ws-01"), "0:0:WS-01");
    EXPECT_EQ(ParticipantAddress(0, 12, " \t\xEF\xEA-7\n"), "0:12:\xCF\xCA-7"); // "пк-7" -> "ПК-7"
    EXPECT_EQ(ParticipantAddress(0, -3, ""), "0:-3:");
    EXPECT_LE(LocalComputerName().size(), 15u);
}

TEST_F(OperatorStartStop, LoginIsSentUpperAndPasswordLowerAndTheParticipantJoins) {
    ASSERT_TRUE(Login("demo", "DEMO"));
    EXPECT_TRUE(connectionOk);
    EXPECT_FALSE(abortLogin);
    EXPECT_EQ(dm->Operator.Login, "DEMO");
    EXPECT_EQ(dm->Operator.Password, "demo");
    EXPECT_EQ(dm->Operator.Nickname, "\xC4\xE5\xEC\xEE\xED\xF1\xF2\xF0\xE0\xF6\xE8\xEE\xED\xED\xFB"
                                     "\xE9 \xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0");
    EXPECT_EQ(dm->Operator.Right, 1);
    EXPECT_EQ(dm->Operator.Grade, 1);
    EXPECT_GT(dm->Operator.OpId, 0);
    ASSERT_NE(dm->Participant, nullptr);
    EXPECT_EQ(dm->Participant->GetAddress(), Address);
    EXPECT_EQ(dm->Participant->OwnAddress, Address);
    EXPECT_EQ(dm->Participant->OperatorRecord().Password, "demo");
    ASSERT_NE(dm->Connection, nullptr);
    EXPECT_GE(dm->Connection->RegNo, 0);
    EXPECT_EQ(dm->Connection->Abonent, dm->Participant.get());
    EXPECT_TRUE(EventsRegistered());
    EXPECT_EQ(EventName(0), "?" + std::to_string(dm->Connection->RegNo));
    EXPECT_EQ(Journal("START"), std::vector<std::string>{"DEMO|" + Address});
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
}

TEST_F(OperatorStartStop, CyrillicLoginAndPasswordAreConvertedToo) {
    const std::string upperLogin = "\xC8\xC2\xC0\xCD\xCE\xC2";    // ИВАНОВ
    const std::string lowerLogin = "\xE8\xE2\xE0\xED\xEE\xE2";    // иванов
    const std::string lowerPassword = "\xEF\xE0\xF0\xEE\xEB\xFC"; // пароль
    const std::string upperPassword = "\xCF\xC0\xD0\xCE\xCB\xDC"; // ПАРОЛЬ
    db.Execute("EXECUTE PROCEDURE XSET_OPERATOR('" + upperLogin + "', '" + lowerPassword +
               "', 'Ivanov', 2, 3)");
    ASSERT_TRUE(Login(lowerLogin, upperPassword));
    EXPECT_EQ(dm->Operator.Login, upperLogin);
    EXPECT_EQ(dm->Operator.Password, lowerPassword);
    EXPECT_EQ(dm->Operator.Right, 2);
    EXPECT_EQ(dm->Operator.Grade, 3);
}

TEST_F(OperatorStartStop, RefusedLoginLeavesNoParticipantAndTheNextAttemptReusesTheConnection) {
    EXPECT_FALSE(Login("DEMO", "wrong"));
    EXPECT_TRUE(connectionOk);
    EXPECT_FALSE(abortLogin);
    EXPECT_EQ(dm->Participant, nullptr);
    EXPECT_TRUE(dm->Operator.Login.empty());
    ASSERT_NE(dm->Connection, nullptr);
    EXPECT_FALSE(EventsRegistered());
    dm->Connection->RegNo = -777; // marks this message connection object

    // A settings file that would lead nowhere is not read again while connected.
    std::filesystem::remove(settings.IniPath());
    std::ofstream(settings.IniPath()) << "[IBN]\nPath=/nowhere.fdb\nLocation=elsewhere\n";
    EXPECT_TRUE(Login("DEMO", "demo"));
    ASSERT_NE(dm->Connection, nullptr);
    EXPECT_NE(dm->Connection->RegNo, -777);
    EXPECT_NE(dm->Participant, nullptr);
    EXPECT_EQ(Journal("REFUSED").size(), 1u);
}

TEST_F(OperatorStartStop, FailedConnectLeavesEverythingUntouchedAndShowsNothing) {
    TempFolder otherFolder;
    TestSettings wrong(otherFolder, db, db.Server().User, "not-the-password");
    dm->Operator.Nickname = "kept";
    const auto answerer = AnswerNextModal(ModalAction::PressEnter(), 300);
    EXPECT_FALSE(Login("DEMO", "demo"));
    EXPECT_FALSE(connectionOk);
    EXPECT_FALSE(abortLogin);
    EXPECT_EQ(dm->Connection, nullptr);
    EXPECT_EQ(dm->Participant, nullptr);
    EXPECT_EQ(dm->Operator.Nickname, "kept");
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 400) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(answerer->Record(0).seen);
}

TEST_F(OperatorStartStop, ServerErrorOfTheStartIsShownWithItsTextAndTheLoginFails) {
    db.Execute("UPDATE OPERATORS SET OP_DISABLED = 1 WHERE OP_LOGIN = 'DEMO'");
    const auto answerer = AnswerNextModal(ModalAction::PressEnter());
    EXPECT_FALSE(Login("DEMO", "demo"));
    ASSERT_TRUE(answerer->Record(0).seen);
    EXPECT_TRUE(answerer->Record(0).text.contains(QStringLiteral("оператора отключена")))
        << answerer->Record(0).text.toStdString();
    EXPECT_EQ(answerer->Record(0).caption, Title);
    EXPECT_TRUE(connectionOk);
    EXPECT_FALSE(abortLogin);
    EXPECT_EQ(dm->Participant, nullptr);
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    EXPECT_EQ(Journal("DISABLED").size(), 1u);
}

TEST_F(OperatorStartStop, RegistrationFailureShowsItsMessageSetsAbortLoginAndKeepsTheStart) {
    db.Execute("ALTER PROCEDURE IBN_REGISTRATION (LGN VARCHAR(32), PSW VARCHAR(32), "
               "MODE INTEGER, ADDRESS VARCHAR(64)) RETURNS (RVALUE INTEGER) AS "
               "BEGIN EXCEPTION E_OPERATOR_DISABLED; END");
    const auto answerer = AnswerNextModal(ModalAction::PressEnter());
    EXPECT_FALSE(Login("DEMO", "demo"));
    EXPECT_TRUE(abortLogin);
    EXPECT_TRUE(connectionOk);
    ASSERT_TRUE(answerer->Record(0).seen);
    EXPECT_EQ(answerer->Record(0).caption, QStringLiteral("Ошибка обращения к базе данных"));
    EXPECT_EQ(answerer->Record(0).text,
              QStringLiteral("Ошибка регистрации старта программы.\nПроверьте наличие файла  "
                             "ib_local.dll в каталоге UDF сервера Interbase\nзатем перзапустите "
                             "сервер Interbase и программу."));
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    // XSTART_APP's row was written before the failure and is committed.
    EXPECT_EQ(Journal("START").size(), 1u);

    // AbortLogin is never cleared by a later attempt.
    EXPECT_FALSE(Login("DEMO", "wrong"));
    EXPECT_TRUE(abortLogin);
}

TEST_F(OperatorStartStop, DestroyAfterLoginRegistersTheStopAndCommitsOpenTransactions) {
    ASSERT_TRUE(Login("DEMO", "demo"));
    dm->IBTS.StartTransaction();
    {
        TIBSQL insert(&dm->IBD, &dm->IBTS);
        insert.SQL().SetText("INSERT INTO OPERATOR_JOURNAL (J_KIND) VALUES ('OPEN')");
        insert.ExecQuery();
    }
    FreeModule();
    EXPECT_EQ(Journal("STOP"), std::vector<std::string>{"DEMO|" + Address});
    EXPECT_EQ(Journal("OPEN").size(), 1u);
    EXPECT_EQ(EventsEnabled.load(), 0);
    EXPECT_FALSE(EventsRegistered());
    EXPECT_EQ(dmMaster, nullptr);
    EXPECT_EQ(db.Column("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                        "MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
              std::vector<std::string>{"0"});
}

TEST_F(OperatorStartStop, DestroyWithoutLoginCallsNoStopButClosesTheConnection) {
    EXPECT_FALSE(Login("DEMO", "wrong"));
    FreeModule();
    EXPECT_TRUE(Journal("STOP").empty());
    EXPECT_EQ(EventsEnabled.load(), 0);
    EXPECT_EQ(db.Column("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                        "MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
              std::vector<std::string>{"0"});
}

TEST_F(OperatorStartStop, LostConnectionAtLogoutRegistersNothingAndDestroyGoesOn) {
    ASSERT_TRUE(Login("DEMO", "demo"));
    DropAttachment(db, dm->IBD.AttachmentId());
    EXPECT_FALSE(dm->OperatorLogout());
    EXPECT_FALSE(dm->IBD.Connected());
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    std::vector<std::string> reported;
    app.OnException = [&](const std::exception& error) { reported.push_back(error.what()); };
    FreeModule();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(Journal("STOP").empty());
}

TEST_F(OperatorStartStop, EventMessageWithNothingRegisteredIsMarkedHandled) {
    CancelEvents();
    PendingEventMask = 1;
    TThreadMessage message(WM_IBN_EVENTS, 0, 0);
    bool handled = false;
    dm->MessageHook(&message, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(PendingEventMask.exchange(0), 1u); // the pump did not run

    QEvent other(QEvent::User);
    handled = false;
    dm->MessageHook(&other, handled);
    EXPECT_FALSE(handled);
}

TEST_F(OperatorStartStop, TheTimerTakesFiredEventsWhoseMessageWasLost) {
    ASSERT_TRUE(Login("DEMO", "demo"));
    PendingEventMask |= 2; // "OW" fired; nothing to fetch for it
    QElapsedTimer wait;
    wait.start();
    while (PendingEventMask.load() != 0 && wait.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(PendingEventMask.load(), 0u);
    EXPECT_TRUE(EventsQueued());
}

// Another program of the exchange probes this one's participant: the database event reaches
// the message hook, the pump fetches the probe and the dispatcher posts it back.
TEST_F(OperatorStartStop, IbnpeerProbesTheParticipantAndGetsTheProbeBack) {
    ASSERT_TRUE(Login("DEMO", "demo"));
    QProcess peer;
    StartIbnpeer(peer, db, "ping", "DEMO", "demo",
                 {"--to", QString::fromStdString(Address), "--count", "3", "--timeout-ms", "5000"});
    ASSERT_TRUE(peer.waitForStarted());
    QElapsedTimer wait;
    wait.start();
    while (peer.state() != QProcess::NotRunning && wait.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QString output = QString::fromUtf8(peer.readAllStandardOutput());
    EXPECT_EQ(peer.exitCode(), 0) << output.toStdString()
                                  << peer.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("ping summary sent=3 returned=3")) << output.toStdString();
}

} // namespace
