/*
 * Scans a profile file line by line, tracking whether the current section matches, and returns the
 * value of the first matching key; StripQuotes removes one pair of matching quotes around that
 * value.
 */
#include "platform/system/profile.h"

#include "platform/text/ascii_text.h"

#include <fstream>
#include <string_view>

namespace {

std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::string ReadProfileString(const std::string& filePath, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
    std::ifstream file(filePath, std::ios::binary);
    if (!file) {
        return defaultValue;
    }
    const std::string_view wantedSection = TrimAsciiSpace(section);
    const std::string_view wantedKey = TrimAsciiSpace(key);
    bool inSection = false;
    bool sectionSeen = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = TrimAsciiSpace(line);
        if (text.empty() || text.front() == ';') {
            continue;
        }
        // Any header after the matching section ends the search, so a key found only in a later
        // section of the same name gives defaultValue.
        if (text.front() == '[') {
            if (sectionSeen) {
                return defaultValue; // only the first section of that name counts
            }
            const size_t close = text.find(']');
            // A header without ']' takes the rest of the line as its name: "[ main" names main.
            const std::string_view name = TrimAsciiSpace(
                text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1));
            inSection = EqualIgnoringAsciiCase(name, wantedSection);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) {
            continue;
        }
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        if (EqualIgnoringAsciiCase(TrimAsciiSpace(text.substr(0, equals)), wantedKey)) {
            // The value is taken after the first '=': for Title = "a=b" this gives a=b.
            return std::string(StripQuotes(TrimAsciiSpace(text.substr(equals + 1))));
        }
    }
    return defaultValue;
}
