#include "tests/kit/test_kit.h"

#include "login/statement_lock.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "platform/system/shell_command.h"
#include "tools/ibnini/ibn_ini_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The text the reference database is built from: the creation script and every SQL file.
std::string DatabaseSources() {
    const fs::path root(OMS_SOURCE_DIR);
    std::vector<fs::path> files{root / "scripts" / "create-database"};
    for (const auto& entry : fs::directory_iterator(root / "db")) {
        if (entry.path().extension() == ".sql") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        text += file.filename().string() + '\0';
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

// Template databases, shared by every test process of this machine and rebuilt when their
// sources change: /tmp/oms-test-templates/<hash of the sources>/template[-demo].fdb.
std::string TemplatePath(const TestServer& server, bool demoData) {
    static std::mutex guard;
    std::lock_guard<std::mutex> hold(guard);
    char key[32];
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(DatabaseSources()));
    const fs::path folder = fs::temp_directory_path() / "oms-test-templates" / key;
    const fs::path path = folder / (demoData ? "template-demo.fdb" : "template.fdb");
    if (fs::exists(path)) {
        return path.string();
    }
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777); // the server may run as another user
    TempFolder work;
    ::chmod(work.Path().c_str(), 0777);
    const std::string fresh = work.File("new.fdb");
    const std::string command =
        ShellQuoted(std::string(OMS_SOURCE_DIR) + "/scripts/create-database") + " " +
        ShellQuoted(server.Host + ":" + fresh) + (demoData ? " --demo" : "") + " >/dev/null";
    if (RunShellCommand(command, {{"ISC_USER", server.User}, {"ISC_PASSWORD", server.Password}}) !=
        0) {
        throw std::runtime_error("cannot create the template database " + fresh);
    }
    // A copy next to the template, then a rename: another process sees all of it or none.
    const fs::path staged = folder / ("staged-" + fs::path(work.Path()).filename().string());
    fs::copy_file(fresh, staged);
    fs::rename(staged, path);
    return path.string();
}

// Executes sql in a transaction of its own, lets readResult see the executed statement, and
// commits.
void RunInOwnTransaction(TIBDatabase& database, const std::string& sql,
                         const std::function<void(TIBSQL&)>& readResult) {
    TIBTransaction transaction(&database);
    TIBSQL statement(&database, &transaction);
    statement.ParamCheck = false;
    statement.SQL().SetText(sql);
    transaction.StartTransaction();
    statement.ExecQuery();
    readResult(statement);
    statement.Close();
    transaction.Commit();
}

} // namespace

TestServer TestServer::FromEnvironment() {
    TestServer server{Environment("OMS_TEST_FB_HOST"), Environment("OMS_TEST_FB_USER"),
                      Environment("OMS_TEST_FB_PASSWORD")};
    if (server.Host.empty() || server.User.empty()) {
        throw std::runtime_error("the test server is not set: export OMS_TEST_FB_HOST, "
                                 "OMS_TEST_FB_USER and OMS_TEST_FB_PASSWORD");
    }
    return server;
}

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "oms-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

TestDatabase::TestDatabase(bool demoData) : server_(TestServer::FromEnvironment()) {
    const std::string source = TemplatePath(server_, demoData);
    ::chmod(folder_.Path().c_str(), 0777);
    path_ = folder_.File("test.fdb");
    fs::copy_file(source, path_);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read |
                               fs::perms::others_write);
}

TestDatabase::~TestDatabase() = default;

std::string TestDatabase::ConnectionName() const {
    return server_.Host + ":" + path_;
}

std::unique_ptr<TIBDatabase> TestDatabase::Connect() const {
    auto database = std::make_unique<TIBDatabase>();
    database->DatabaseName = ConnectionName();
    database->SQLDialect = 1;
    database->Params = {"user_name=" + server_.User, "password=" + server_.Password,
                        "lc_ctype=WIN1251"};
    database->Open();
    return database;
}

void TestDatabase::Execute(const std::string& sql) const {
    std::unique_ptr<TIBDatabase> database = Connect();
    ExecuteStatement(*database, sql);
}

Rows TestDatabase::Select(const std::string& sql) const {
    std::unique_ptr<TIBDatabase> database = Connect();
    return SelectRows(*database, sql);
}

std::vector<std::string> TestDatabase::Column(const std::string& sql) const {
    std::vector<std::string> values;
    for (std::vector<std::string>& row : Select(sql)) {
        values.push_back(std::move(row.at(0)));
    }
    return values;
}

Rows SelectRows(TIBDatabase& database, const std::string& sql) {
    Rows rows;
    RunInOwnTransaction(database, sql, [&rows](TIBSQL& statement) {
        for (; !statement.Eof(); statement.Next()) {
            rows.emplace_back();
            for (int i = 0; i < statement.FieldCount(); ++i) {
                TIBXSQLVAR& field = statement.Fields(i);
                rows.back().push_back(field.IsNull() ? "<null>" : field.AsString());
            }
        }
    });
    return rows;
}

void ExecuteStatement(TIBDatabase& database, const std::string& sql) {
    RunInOwnTransaction(database, sql, [](TIBSQL&) {});
}

bool StatementLockIsFreeForAnotherThread() {
    return std::async(std::launch::async,
                      [] {
                          if (!StatementLock.try_lock()) {
                              return false;
                          }
                          StatementLock.unlock();
                          return true;
                      })
        .get();
}

TestSettings::TestSettings(const TempFolder& folder) : folder_(folder.Path()) {
    const char* old = std::getenv("WINDIR");
    hadWindir_ = old != nullptr;
    oldWindir_ = hadWindir_ ? old : "";
    ::setenv("WINDIR", folder_.c_str(), 1);
}

TestSettings::TestSettings(const TempFolder& folder, const TestDatabase& database,
                           const std::string& user, const std::string& password)
    : TestSettings(folder) {
    TIBNIniSettings settings;
    settings.Path = database.Path();
    settings.Location = database.Server().Host;
    settings.User = user.empty() ? database.Server().User : user;
    settings.Password = user.empty() && password.empty() ? database.Server().Password : password;
    WriteIBNIni(IniPath(), settings);
}

TestSettings::~TestSettings() {
    if (hadWindir_) {
        ::setenv("WINDIR", oldWindir_.c_str(), 1);
    } else {
        ::unsetenv("WINDIR");
    }
}

void DropAttachment(const TestDatabase& database, long long attachmentId) {
    database.Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                     std::to_string(attachmentId));
}
