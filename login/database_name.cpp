/*
 * Turns protocol names into codes and builds a database connection name from a location, a path
 * and a protocol. ProtocolCode records its result in CurrentProtocolCode; BuildDatabaseName takes
 * the code as an argument and does not read that variable.
 */
#include "login/database_name.h"

#include <algorithm>

int CurrentProtocolCode = ProtocolTCP;

namespace {

bool EqualsUpper(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               // Only ASCII a to z are raised, and upper must already be upper case, so "ipx" and
               // "IpX" both match "IPX".
               return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
}

std::string Replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

} // namespace

int ProtocolCode(std::string_view name) {
    if (EqualsUpper(name, "NETBEUI")) {
        CurrentProtocolCode = ProtocolNetBEUI;
    } else if (EqualsUpper(name, "IPX")) {
        CurrentProtocolCode = ProtocolIPX;
    } else {
        CurrentProtocolCode = ProtocolTCP;
    }
    return CurrentProtocolCode;
}

std::string BuildDatabaseName(const std::string& location, const std::string& path,
                              int protocolCode) {
    if (EqualsUpper(location, "LOCAL")) {
        return path;
    }
    switch (protocolCode) {
    case ProtocolNetBEUI:
        return "\\\\" + location + "\\" + Replaced(path, '/', '\\');
    case ProtocolIPX:
        return location + "@" + Replaced(path, '/', '\\');
    default:
        // Codes other than 1 and 2 take the TCP form: "srv" with "d:\db\a.gdb" gives
        // "srv:d:/db/a.gdb".
        return location + ":" + Replaced(path, '\\', '/');
    }
}
