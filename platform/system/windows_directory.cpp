/*
 * Finds the settings folder from the WINDIR environment variable, with /etc as the fallback, and
 * joins a bare file name onto that folder.
 */
#include "platform/system/windows_directory.h"

#include <cstdlib>

std::string WindowsDirectory() {
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr || *windir == '\0') {
        return "/etc";
    }
    return windir;
}

std::string WindowsProfilePath(const std::string& fileName) {
    std::string folder = WindowsDirectory();
    // WindowsDirectory never returns an empty string, so back() always has a character to read
    // here.
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + fileName;
}
