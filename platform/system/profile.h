#pragma once

#include <string>

// Reads one value of a profile (INI) file the way GetPrivateProfileStringA does:
// the first section and the first key of that name count, both compared case-insensitively;
// the value is the text after the first '=' with surrounding blanks removed and one pair of
// matching surrounding quotes (" or ') stripped; lines starting with ';' are comments.
// A missing or unreadable file, section or key gives defaultValue.
std::string ReadProfileString(const std::string& filePath, const std::string& section,
                              const std::string& key, const std::string& defaultValue);
