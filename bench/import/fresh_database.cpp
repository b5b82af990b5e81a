/*
 * Builds a reference database once in a private temporary folder and hands out file copies of it,
 * one per import, with connection names that carry the host prefix when a server is used. The
 * constructor creates the folder, runs the creation script into template.fdb and, if asked, turns
 * forced writes off on the template, so each copy from Make inherits that setting. The destructor
 * removes the folder with all copies.
 */
#include "bench/import/fresh_database.h"

#include "platform/system/shell_command.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Adding all permission bits to the folder and to each copy lets a server running under another
// account open and write the files.
void OpenToEveryone(const std::string& path) {
    // The server may run as another user than the benchmark.
    fs::permissions(path, fs::perms::all, fs::perm_options::add);
}

} // namespace

FreshDatabases::FreshDatabases(std::string host, std::string user, std::string password,
                               bool forcedWrites)
    : host_(std::move(host)) {
    std::string pattern = (fs::temp_directory_path() / "oms-import-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of pattern
    // is passed and then kept as folder_.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    folder_ = pattern;
    OpenToEveryone(folder_);
    template_ = folder_ + "/template.fdb";
    std::string command = ShellQuoted(std::string(OMS_SOURCE_DIR) + "/scripts/create-database") +
                          " " + ShellQuoted(ConnectionName(template_)) + " >/dev/null";
    if (!forcedWrites) {
        command += " && gfix -write async " + ShellQuoted(ConnectionName(template_));
    }
    // The credentials reach the script and gfix only as ISC_USER and ISC_PASSWORD in the command's
    // environment; any nonzero exit status throws.
    if (RunShellCommand(command, {{"ISC_USER", user}, {"ISC_PASSWORD", password}}) != 0) {
        throw std::runtime_error("cannot create the database " + ConnectionName(template_));
    }
}

FreshDatabases::~FreshDatabases() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(folder_, ignored);
}

std::string FreshDatabases::Make(const std::string& name) {
    const std::string path = folder_ + "/" + name + ".fdb";
    // overwrite_existing lets a repeated name replace an earlier copy rather than fail.
    fs::copy_file(template_, path, fs::copy_options::overwrite_existing);
    OpenToEveryone(path);
    return ConnectionName(path);
}

std::string FreshDatabases::ConnectionName(const std::string& path) const {
    return host_.empty() ? path : host_ + ":" + path;
}
