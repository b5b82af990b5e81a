#include "platform/system/profile.h"

#include <cctype>
#include <fstream>
#include <string_view>

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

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
    const std::string_view wantedSection = TrimBlanks(section);
    const std::string_view wantedKey = TrimBlanks(key);
    bool inSection = false;
    bool sectionSeen = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = TrimBlanks(line);
        if (text.empty() || text.front() == ';') {
            continue;
        }
        if (text.front() == '[') {
            if (sectionSeen) {
                return defaultValue; // only the first section of that name counts
            }
            const size_t close = text.find(']');
            const std::string_view name = TrimBlanks(
                text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1));
            inSection = EqualIgnoringCase(name, wantedSection);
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
        if (EqualIgnoringCase(TrimBlanks(text.substr(0, equals)), wantedKey)) {
            return std::string(StripQuotes(TrimBlanks(text.substr(equals + 1))));
        }
    }
    return defaultValue;
}
