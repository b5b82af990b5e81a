/*
 * Writes and reads IBN.ini. WriteIBNIni first collects the lines of the existing file that lie
 * outside the IBN, LN and SLN sections, then writes those sections fresh with CRLF line ends and
 * the credentials passed through ScrambleText, and appends the collected lines after them.
 * ReadIBNIni reads each key with ReadProfileString and passes the credentials back through
 * ScrambleText with the opposite flag.
 */
#include "tools/ibnini/ibn_ini_file.h"

#include "login/Crypt.h"
#include "platform/system/profile.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// Returns the text between the first non-blank '[' and the next ']' (or the line end if there is
// none), upper-cased, so "  [ln] x" gives "LN"; returns "" for a line that is not a header, and "
// " for "[]" so that an empty name still counts as a header.
std::string UpperSectionName(const std::string& line) {
    const size_t open = line.find_first_not_of(" \t");
    if (open == std::string::npos || line[open] != '[') {
        return {};
    }
    const size_t close = line.find(']', open);
    std::string name =
        line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name.empty() ? " " : name;
}

bool OwnSection(const std::string& name) {
    // Names arrive upper-cased, so "[Ibn]" or "[sln]" is also replaced.
    return name == "IBN" || name == "LN" || name == "SLN";
}

// The lines of an existing file outside the sections written here.
std::vector<std::string> ForeignLines(const std::string& filePath) {
    std::vector<std::string> lines;
    std::ifstream file(filePath, std::ios::binary);
    std::string line;
    // Lines before the first header are kept, since skipping starts false.
    bool skipping = false;
    while (std::getline(file, line)) {
        // The file is opened in binary mode and written with CRLF, so the CR is removed here and
        // added back on writing.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string section = UpperSectionName(line);
        if (!section.empty()) {
            // Skipping changes only at a header, so every line up to the next header follows its
            // section.
            skipping = OwnSection(section);
        }
        if (!skipping) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

void WriteIBNIni(const std::string& filePath, const TIBNIniSettings& settings) {
    // Read before the ofstream below truncates the file; a missing file gives no lines.
    const std::vector<std::string> foreign = ForeignLines(filePath);
    std::ostringstream text;
    text << "[IBN]\r\n"
         << "Path=" << settings.Path << "\r\n"
         << "Location=" << settings.Location << "\r\n"
         << "PROTOCOL=" << settings.Protocol << "\r\n"
         << "\r\n[LN]\r\n"
         << "L=" << ScrambleText(settings.User, true) << "\r\n"
         << "P=" << ScrambleText(settings.Password, true) << "\r\n";
    // SLN is written when either fallback value is set, so a login with no password is still kept.
    if (!settings.FallbackLogin.empty() || !settings.FallbackPassword.empty()) {
        text << "\r\n[SLN]\r\n"
             << "L=" << ScrambleText(settings.FallbackLogin, true) << "\r\n"
             << "P=" << ScrambleText(settings.FallbackPassword, true) << "\r\n";
    }
    if (!foreign.empty()) {
        text << "\r\n";
        for (const std::string& line : foreign) {
            text << line << "\r\n";
        }
    }
    std::ofstream file(filePath, std::ios::binary | std::ios::trunc);
    file << text.str();
    file.close();
    // Checking after close also catches a failure to open the file or to flush the text.
    if (!file) {
        throw std::runtime_error("cannot write " + filePath);
    }
}

TIBNIniSettings ReadIBNIni(const std::string& filePath) {
    TIBNIniSettings settings;
    settings.Path = ReadProfileString(filePath, "IBN", "Path", "");
    settings.Location = ReadProfileString(filePath, "IBN", "Location", "");
    // Protocol is read with "TCP" where the other keys pass an empty string, the same value a
    // fresh TIBNIniSettings holds.
    settings.Protocol = ReadProfileString(filePath, "IBN", "PROTOCOL", "TCP");
    settings.User = ScrambleText(ReadProfileString(filePath, "LN", "L", ""), false);
    settings.Password = ScrambleText(ReadProfileString(filePath, "LN", "P", ""), false);
    settings.FallbackLogin = ScrambleText(ReadProfileString(filePath, "SLN", "L", ""), false);
    settings.FallbackPassword = ScrambleText(ReadProfileString(filePath, "SLN", "P", ""), false);
    return settings;
}
