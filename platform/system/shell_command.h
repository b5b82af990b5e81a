#pragma once

#include <string>
#include <utility>
#include <vector>

// Runs command with /bin/sh and waits for it; the exit status, or -1 when it could not run
// or did not exit normally. The extra variables are added to the command's environment only,
// so that secrets such as a password never stand on a command line that other users of the
// machine can list.
int RunShellCommand(const std::string& command,
                    const std::vector<std::pair<std::string, std::string>>& extraEnvironment);

// word as one shell word: in single quotes, each quote inside written as '\''.
std::string ShellQuoted(const std::string& word);
