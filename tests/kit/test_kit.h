#pragma once

// Support for tests that need the Firebird server, settings files or temporary folders.
// The server is named by the environment: OMS_TEST_FB_HOST, OMS_TEST_FB_USER,
// OMS_TEST_FB_PASSWORD (scripts/test sets them).

#include "platform/db/ib_database.h"

#include <memory>
#include <string>
#include <vector>

// The rows of a query, each column as text; a NULL reads as "<null>".
using Rows = std::vector<std::vector<std::string>>;

// Every row of a select on database, in a read transaction of its own.
Rows SelectRows(TIBDatabase& database, const std::string& sql);

// Runs one statement without result on database, in a transaction of its own.
void ExecuteStatement(TIBDatabase& database, const std::string& sql);

// The test server and its administrator's credentials; raises std::runtime_error when the
// environment does not name them.
struct TestServer {
    std::string Host;
    std::string User;
    std::string Password;
    static TestServer FromEnvironment();
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A fresh copy of the reference database (db/*.sql, dialect 1, WIN1251) on the test server,
// without demo data unless asked; removed at destruction. A template built once with
// scripts/create-database (again whenever db/ or the script change) is copied: a few
// milliseconds per database.
class TestDatabase {
public:
    explicit TestDatabase(bool demoData = false);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // The file on the server's machine, and host:path for a connection through the server.
    const std::string& Path() const { return path_; }
    std::string ConnectionName() const;
    const TestServer& Server() const { return server_; }

    // A new attachment as the administrator, dialect 1, WIN1251.
    std::unique_ptr<TIBDatabase> Connect() const;
    // Runs one statement (no result) in its own transaction through a new attachment.
    void Execute(const std::string& sql) const;
    // Every row of a select, through a new attachment.
    Rows Select(const std::string& sql) const;
    // The first column of every row of a select, through a new attachment.
    std::vector<std::string> Column(const std::string& sql) const;

private:
    TestServer server_;
    TempFolder folder_;
    std::string path_;
};

// Writes IBN.ini into folder for a connection through the test server to database, with the
// given credentials scrambled (the administrator's when empty), and points WINDIR at folder
// until destruction (then restores it).
class TestSettings {
public:
    TestSettings(const TempFolder& folder, const TestDatabase& database,
                 const std::string& user = "", const std::string& password = "");
    explicit TestSettings(const TempFolder& folder); // WINDIR only; no file is written
    ~TestSettings();
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;
    std::string IniPath() const { return folder_ + "/IBN.ini"; }

private:
    std::string folder_;
    bool hadWindir_ = false;
    std::string oldWindir_;
};

// Kills an attachment from another administrator attachment, as a server that drops it.
void DropAttachment(const TestDatabase& database, long long attachmentId);

// True when a thread other than the caller's can take StatementLock at once.
bool StatementLockIsFreeForAnotherThread();
