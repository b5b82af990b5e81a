/*
 * Reads the little-endian header of a message frame, computes where each part starts from its
 * length words, and builds a view whose texts stop at the first NUL in each part. LayoutOfFrame
 * must be checked against the frame's length before ViewOfFrame is called.
 */
#include "exchange/frame_view.h"

#include <cstring>

uint32_t ReadWord(const uint8_t* at) {
    // Byte 0 is the lowest: bytes 01 02 00 00 read as 0x0201.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

FrameLayout LayoutOfFrame(const uint8_t* header) {
    FrameLayout layout;
    layout.Sender = FrameHeaderSize;
    // Each text length gets one byte for its NUL before rounding: a sender of 5 bytes takes 8, so
    // the receiver starts at 48.
    layout.Receiver = layout.Sender + RoundUp4(uint64_t{ReadWord(header + SenderLengthWord)} + 1);
    layout.Command =
        layout.Receiver + RoundUp4(uint64_t{ReadWord(header + ReceiverLengthWord)} + 1);
    layout.Data = layout.Command + RoundUp4(uint64_t{ReadWord(header + CommandLengthWord)} + 1);
    // The data has no NUL, so only its own length is rounded.
    layout.End = layout.Data + RoundUp4(ReadWord(header + DataLengthWord));
    return layout;
}

static std::string_view TextOfPart(const uint8_t* part, uint64_t partSize) {
    const auto* text = reinterpret_cast<const char*>(part);
    const void* nul = std::memchr(text, 0, partSize);
    // A part with no NUL yields all its bytes, padding included.
    const auto length = nul != nullptr ? static_cast<const char*>(nul) - text : partSize;
    return {text, static_cast<std::size_t>(length)};
}

FrameView ViewOfFrame(const uint8_t* frame, const FrameLayout& layout) {
    FrameView view;
    view.Header = frame;
    view.Sender = TextOfPart(frame + layout.Sender, layout.Receiver - layout.Sender);
    view.Receiver = TextOfPart(frame + layout.Receiver, layout.Command - layout.Receiver);
    view.Command = TextOfPart(frame + layout.Command, layout.Data - layout.Command);
    view.Data = frame + layout.Data;
    return view;
}
