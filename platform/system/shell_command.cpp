/*
 * Runs a command through /bin/sh -c with the current environment, where each extra variable
 * replaces any entry of the same name, and waits for its exit status; ShellQuoted wraps a word so
 * the shell reads it as one literal word.
 */
#include "platform/system/shell_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

bool IsOverridden(const char* entry,
                  const std::vector<std::pair<std::string, std::string>>& extraEnvironment) {
    for (const auto& [name, value] : extraEnvironment) {
        // strncmp matched all name.size() characters, so entry[name.size()] is the next character
        // of entry, its terminator at worst.
        if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') {
            return true;
        }
    }
    return false;
}

} // namespace

int RunShellCommand(const std::string& command,
                    const std::vector<std::pair<std::string, std::string>>& extraEnvironment) {
    std::vector<std::string> added;
    for (const auto& [name, value] : extraEnvironment) {
        added.push_back(name + "=" + value);
    }
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsOverridden(*entry, extraEnvironment)) {
            environment.push_back(*entry);
        }
    }
    // These pointers point into added, which is not changed again and lives until the child is
    // spawned.
    for (std::string& entry : added) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);

    std::string shell = "sh";
    std::string option = "-c";
    std::string text = command;
    char* arguments[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environment.data()) != 0) {
        return -1;
    }
    int status = 0;
    // A wait interrupted by a signal is retried.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}
