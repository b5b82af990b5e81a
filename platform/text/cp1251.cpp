#include "platform/text/cp1251.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace {

constexpr const char* kCodePage = "windows-1251";
constexpr char kSubstitute = 26;

// A byte-to-byte case table of the code page, built once from Qt's Unicode case mapping:
// a byte maps to another byte only when its mapped character exists in code page 1251.
using CaseTable = std::array<unsigned char, 256>;

CaseTable BuildCaseTable(bool upper) {
    CaseTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = static_cast<unsigned char>(byte);
        const QString decoded = Cp1251ToQString(std::string(1, static_cast<char>(byte)));
        const QString mapped = upper ? decoded.toUpper() : decoded.toLower();
        if (mapped == decoded) {
            continue;
        }
        const std::string encoded = QStringToCp1251(mapped);
        if (encoded.size() == 1 && Cp1251ToQString(encoded) == mapped) {
            table[byte] = static_cast<unsigned char>(encoded[0]);
        }
    }
    return table;
}

const CaseTable& UpperTable() {
    static const CaseTable table = BuildCaseTable(true);
    return table;
}

const CaseTable& LowerTable() {
    static const CaseTable table = BuildCaseTable(false);
    return table;
}

std::string MapCase(std::string text, const CaseTable& table) {
    for (char& c : text) {
        c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    }
    return text;
}

} // namespace

QString Cp1251ToQString(const std::string& text) {
    QStringDecoder decoder(kCodePage);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string QStringToCp1251(const QString& text) {
    QStringEncoder encoder(kCodePage);
    const QByteArray bytes = encoder.encode(text);
    std::string result(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The converter substitutes control character 26 for a character the code page lacks;
    // show it as '?' the way Windows does. One byte stands for each code point.
    const QList<uint> codePoints = text.toUcs4();
    if (static_cast<size_t>(codePoints.size()) == result.size()) {
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i] == kSubstitute && codePoints[static_cast<qsizetype>(i)] != 26) {
                result[i] = '?';
            }
        }
    }
    return result;
}

std::string Cp1251Upper(std::string text) {
    return MapCase(std::move(text), UpperTable());
}

std::string Cp1251Lower(std::string text) {
    return MapCase(std::move(text), LowerTable());
}
