#include "platform/text/cp1251.h"

#include <QStringDecoder>
#include <array>
#include <vector>

namespace {

// Code page 1251 as two lookup tables, taken once from Qt's converter: converting through
// the converter itself costs a microsecond per call, which the sorted lists cannot afford.
struct CodePage {
    std::array<char16_t, 256> toUnicode{};
    std::vector<int16_t> fromUnicode = std::vector<int16_t>(0x10000, -1); // -1: not in the page
};

CodePage BuildCodePage() {
    CodePage page;
    QStringDecoder decoder("windows-1251");
    for (int byte = 0; byte < 256; ++byte) {
        const char raw = static_cast<char>(byte);
        const QString decoded = decoder.decode(QByteArrayView(&raw, 1));
        const char16_t unicode = decoded.size() == 1 ? decoded[0].unicode() : char16_t{0xFFFD};
        page.toUnicode[static_cast<size_t>(byte)] = unicode;
        if (unicode != 0xFFFD) {
            page.fromUnicode[unicode] = static_cast<int16_t>(byte);
        }
    }
    return page;
}

const CodePage& Cp1251() {
    static const CodePage page = BuildCodePage();
    return page;
}

// A byte-to-byte case table of the code page, built once from Qt's Unicode case mapping:
// a byte maps to another byte only when its mapped character exists in the code page.
using CaseTable = std::array<unsigned char, 256>;

CaseTable BuildCaseTable(bool upper) {
    const CodePage& page = Cp1251();
    CaseTable table{};
    for (size_t byte = 0; byte < 256; ++byte) {
        table[byte] = static_cast<unsigned char>(byte);
        const QChar character(page.toUnicode[byte]);
        const char16_t mapped = (upper ? character.toUpper() : character.toLower()).unicode();
        if (page.fromUnicode[mapped] >= 0) {
            table[byte] = static_cast<unsigned char>(page.fromUnicode[mapped]);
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
    const CodePage& page = Cp1251();
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (char c : text) {
        *out++ = QChar(page.toUnicode[static_cast<unsigned char>(c)]);
    }
    return result;
}

// One byte per character; a character the code page lacks (a surrogate pair counts as one)
// becomes '?', as Windows does.
std::string QStringToCp1251(const QString& text) {
    const CodePage& page = Cp1251();
    std::string result;
    result.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            result += '?';
            continue;
        }
        const int16_t byte = page.fromUnicode[unit.unicode()];
        result += byte >= 0 ? static_cast<char>(byte) : '?';
    }
    return result;
}

std::string Cp1251Upper(std::string text) {
    return MapCase(std::move(text), UpperTable());
}

std::string Cp1251Lower(std::string text) {
    return MapCase(std::move(text), LowerTable());
}
