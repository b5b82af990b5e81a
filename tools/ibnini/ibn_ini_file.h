#pragma once

#include <string>

// The settings that make up an IBN.ini file; the credentials are plain here and scrambled in
// the file.
struct TIBNIniSettings {
    std::string Path;
    std::string Location;
    std::string Protocol = "TCP";
    std::string User;             // "LN"/"L"
    std::string Password;         // "LN"/"P"
    std::string FallbackLogin;    // "SLN"/"L", written only when not empty
    std::string FallbackPassword; // "SLN"/"P", written only when not empty
};

// Writes settings to filePath (replacing the file) with the credentials scrambled.
// Raises std::runtime_error when the file cannot be written.
void WriteIBNIni(const std::string& filePath, const TIBNIniSettings& settings);

// Reads filePath back: the "IBN" keys as they stand, the credentials unscrambled.
TIBNIniSettings ReadIBNIni(const std::string& filePath);
