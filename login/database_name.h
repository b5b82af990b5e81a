#pragma once

#include <string>
#include <string_view>

// Network protocol codes of the settings file's "IBN"/"PROTOCOL" key.
enum : int { ProtocolTCP = 0, ProtocolNetBEUI = 1, ProtocolIPX = 2 };

// The protocol code of the last connect attempt.
extern int CurrentProtocolCode;

// 1 for "NETBEUI", 2 for "IPX" (letter case ignored), 0 for anything else; also stored in
// CurrentProtocolCode.
int ProtocolCode(std::string_view name);

// The database name for a location (server name, or "LOCAL" for a local file), a path on
// that server and a protocol code: "srv:path", "\\srv\path", "srv@path" or the path alone.
std::string BuildDatabaseName(const std::string& location, const std::string& path,
                              int protocolCode);
