#pragma once

#include <string>

// Fresh copies of the reference database for one way of access: built once with
// scripts/create-database in a temporary folder, then copied per import. The folder and
// everything in it is removed at destruction.
class FreshDatabases {
public:
    // host empty: embedded access to a plain path; otherwise through the server on host.
    // forcedWrites false switches the server's synchronous writes off (gfix -write async).
    FreshDatabases(std::string host, std::string user, std::string password, bool forcedWrites);
    ~FreshDatabases();
    FreshDatabases(const FreshDatabases&) = delete;
    FreshDatabases& operator=(const FreshDatabases&) = delete;

    // A new database file named name.fdb; returns the name to connect to.
    std::string Make(const std::string& name);

private:
    std::string ConnectionName(const std::string& path) const;

    std::string host_;
    std::string folder_;
    std::string template_;
};
