#include "tests/kit/test_kit.h"

#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tools/ibnini/ibn_ini_file.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Single quotes around a shell word.
std::string Quoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// One template database per kind and process, built by the creation script.
class TemplateDatabase {
public:
    TemplateDatabase(const TestServer& server, bool demoData) {
        ::chmod(folder_.Path().c_str(), 0777); // the server may run as another user
        path_ = folder_.File(demoData ? "template-demo.fdb" : "template.fdb");
        const std::string command =
            "ISC_USER=" + Quoted(server.User) + " ISC_PASSWORD=" + Quoted(server.Password) + " " +
            Quoted(std::string(OMS_SOURCE_DIR) + "/scripts/create-database") + " " +
            Quoted(server.Host + ":" + path_) + (demoData ? " --demo" : "") + " >/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("cannot create the template database " + path_);
        }
    }
    const std::string& Path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

const TemplateDatabase& Template(const TestServer& server, bool demoData) {
    static std::mutex guard;
    static std::unique_ptr<TemplateDatabase> plain;
    static std::unique_ptr<TemplateDatabase> demo;
    std::lock_guard<std::mutex> hold(guard);
    std::unique_ptr<TemplateDatabase>& slot = demoData ? demo : plain;
    if (!slot) {
        slot = std::make_unique<TemplateDatabase>(server, demoData);
    }
    return *slot;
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
    const TemplateDatabase& source = Template(server_, demoData);
    ::chmod(folder_.Path().c_str(), 0777);
    path_ = folder_.File("test.fdb");
    fs::copy_file(source.Path(), path_);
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
    TIBTransaction transaction(database.get());
    TIBSQL statement(database.get(), &transaction);
    statement.ParamCheck = false;
    statement.SQL().SetText(sql);
    transaction.StartTransaction();
    statement.ExecQuery();
    statement.Close();
    transaction.Commit();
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
