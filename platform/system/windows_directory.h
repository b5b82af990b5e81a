#pragma once

#include <string>

// The folder where the system's settings files live: the folder named by the environment
// variable WINDIR, or /etc when it is unset or empty.
std::string WindowsDirectory();

// The path of a bare settings-file name ("IBN.ini") in WindowsDirectory().
std::string WindowsProfilePath(const std::string& fileName);
