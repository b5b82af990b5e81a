#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A message frame: a 40-byte header of little-endian 32-bit words, then the sender address,
// the receiver address, the command (each a text with a NUL, padded to 4 bytes) and the data
// (padded to 4 bytes). The header's length words come in the order command, sender, receiver,
// data; the parts in the order sender, receiver, command, data.
constexpr uint32_t FrameHeaderSize = 40;

enum FrameHeaderWord : uint32_t {
    FrameLengthWord = 0,
    CommandLengthWord = 24,
    SenderLengthWord = 28,
    ReceiverLengthWord = 32,
    DataLengthWord = 36,
};

// n rounded up to a multiple of 4. Computed in 64 bits, so a length word near 2^32 plus its NUL
// cannot wrap around.
constexpr uint64_t RoundUp4(uint64_t n) {
    return (n + 3) & ~uint64_t{3};
}

uint32_t ReadWord(const uint8_t* at);

// Where the four parts of a frame start and where they end, counted from the frame's start.
struct FrameLayout {
    uint64_t Sender = 0;
    uint64_t Receiver = 0;
    uint64_t Command = 0;
    uint64_t Data = 0;
    uint64_t End = 0;
};

// The layout the header at `header` (40 readable bytes) describes.
FrameLayout LayoutOfFrame(const uint8_t* header);

// References into one frame whose parts all lie inside its bytes. A text is its part's bytes up
// to the first NUL inside the part, or the whole part when it holds no NUL.
struct FrameView {
    const uint8_t* Header = nullptr;
    std::string_view Sender;
    std::string_view Receiver;
    std::string_view Command;
    const uint8_t* Data = nullptr;

    uint32_t FrameLength() const { return ReadWord(Header + FrameLengthWord); }
    uint32_t CommandLength() const { return ReadWord(Header + CommandLengthWord); }
    uint32_t SenderLength() const { return ReadWord(Header + SenderLengthWord); }
    uint32_t ReceiverLength() const { return ReadWord(Header + ReceiverLengthWord); }
    uint32_t DataLength() const { return ReadWord(Header + DataLengthWord); }
};

// The view of a frame whose layout has been checked to end within its readable bytes.
FrameView ViewOfFrame(const uint8_t* frame, const FrameLayout& layout);
