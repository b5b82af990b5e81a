#include "login/IBDB.h"

#include "login/Crypt.h"
#include "login/database_name.h"
#include "login/statement_lock.h"
#include "platform/system/profile.h"
#include "platform/system/windows_directory.h"

TdmMaster* dmMaster = nullptr;

namespace {

const char* const SettingsFileName = "IBN.ini";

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

} // namespace

TdmMaster::TdmMaster(QObject* parent) : QObject(parent) {
    IBD.SQLDialect = 1;
    IBD.LoginPrompt = false;
    IBD.IdleTimer = 0;
    IBD.DefaultTransaction = &IBTS;
    IBTR.Params = {"read"};
    dmMaster = this;
}

TdmMaster::~TdmMaster() {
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
