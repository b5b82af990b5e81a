/*
 * Writes each byte as three decimal digits, chaining every byte after the first to the one before
 * it, and reads such digits back; ScrambleText picks the direction.
 */
#include "login/Crypt.h"

namespace {

// The addend of the chaining; settings files are readable only with the value they were
// written with.
constexpr unsigned char ScrambleAddend = 73;

// The first byte is kept as it is; each later one is XORed with the previous scrambled byte, plus
// 73 modulo 256. For "AB": 'A' 65 gives "065"; 'B' 66 XOR 65 is 3, plus 73 is 76, giving "065076".
std::string Scramble(std::string_view plain) {
    std::string digits;
    digits.reserve(plain.size() * 3);
    unsigned char previous = 0;
    for (size_t k = 0; k < plain.size(); ++k) {
        unsigned char byte = static_cast<unsigned char>(plain[k]);
        if (k > 0) {
            byte = static_cast<unsigned char>((byte ^ previous) + ScrambleAddend);
        }
        previous = byte;
        digits += static_cast<char>('0' + byte / 100);
        digits += static_cast<char>('0' + byte / 10 % 10);
        digits += static_cast<char>('0' + byte % 10);
    }
    return digits;
}

// The byte of one group of three characters: its digits in order, modulo 256.
unsigned char GroupByte(std::string_view group) {
    unsigned value = 0;
    for (char c : group) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return static_cast<unsigned char>(value % 256);
}

std::string Unscramble(std::string_view digits) {
    const size_t count = digits.size() / 3;
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(GroupByte(digits.substr(3 * i, 3)));
    }
    // Runs from the end, so that bytes[k - 1] is still scrambled when bytes[k] is restored. For
    // "065076": 76 minus 73 is 3, and 3 XOR 65 gives 66, 'B'. A trailing group shorter than three
    // characters was dropped above.
    for (size_t k = count; k-- > 1;) {
        const auto scrambled = static_cast<unsigned char>(bytes[k]);
        const auto previous = static_cast<unsigned char>(bytes[k - 1]);
        bytes[k] =
            static_cast<char>(static_cast<unsigned char>(scrambled - ScrambleAddend) ^ previous);
    }
    return bytes;
}

} // namespace

std::string ScrambleText(std::string_view text, bool scramble) {
    return scramble ? Scramble(text) : Unscramble(text);
}
