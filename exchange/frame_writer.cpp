/*
 * Builds one frame in a new zero-filled buffer: computes its total length from the four padded
 * parts, writes the header words, then copies each part to the place LayoutOfFrame finds for it.
 * The same layout code is used by readers, so a built frame parses back to its parts.
 */
#include "exchange/frame_writer.h"

#include "exchange/frame_view.h"

#include <cstring>

static void WriteWord(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::vector<uint8_t> BuildFrame(std::string_view sender, std::string_view receiver,
                                std::string_view command, std::string_view data,
                                const FrameExtraWords& extra) {
    // For sender "A", receiver "BC", command "PING" and 3 data bytes: 40 + 4 + 4 + 8 + 4 gives 60.
    const uint64_t length = FrameHeaderSize + RoundUp4(sender.size() + 1) +
                            RoundUp4(receiver.size() + 1) + RoundUp4(command.size() + 1) +
                            RoundUp4(data.size());
    // Zero-filled, so every NUL and padding byte is already zero and only the part bytes need
    // copying.
    std::vector<uint8_t> frame(length, 0);
    WriteWord(frame.data() + FrameLengthWord, static_cast<uint32_t>(length));
    // The five extra words fill offsets 4, 8, 12, 16 and 20.
    for (std::size_t i = 0; i < extra.size(); ++i) {
        WriteWord(frame.data() + 4 + 4 * i, extra[i]);
    }
    WriteWord(frame.data() + CommandLengthWord, static_cast<uint32_t>(command.size()));
    WriteWord(frame.data() + SenderLengthWord, static_cast<uint32_t>(sender.size()));
    WriteWord(frame.data() + ReceiverLengthWord, static_cast<uint32_t>(receiver.size()));
    WriteWord(frame.data() + DataLengthWord, static_cast<uint32_t>(data.size()));
    // The layout is read back from the header, so all four length words must be written before
    // this call.
    const FrameLayout layout = LayoutOfFrame(frame.data());
    std::memcpy(frame.data() + layout.Sender, sender.data(), sender.size());
    std::memcpy(frame.data() + layout.Receiver, receiver.data(), receiver.size());
    std::memcpy(frame.data() + layout.Command, command.data(), command.size());
    std::memcpy(frame.data() + layout.Data, data.data(), data.size());
    return frame;
}
