// Fuzz target: any request buffer is walked without a crash, a hang or a read past its end.
#include "exchange/xch_cl.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that the address sanitizer sees a read past the end.
    auto buffer = std::make_unique<uint8_t[]>(size);
    std::copy(data, data + size, buffer.get());

    TIBNAbonent own("0:0:HOST", "0:0:HOST", nullptr);
    unsigned touched = 0;
    TIBNInterface dispatcher(
        &own, [&](const std::string& target, const uint8_t* posted, uint32_t length) {
            for (uint32_t i = 0; i < length; ++i) {
                touched += posted[i];
            }
            return static_cast<int32_t>(target.size() + touched);
        });
    dispatcher.DispatchFrames(buffer.get(), size);
    for (auto& [address, abonent] : dispatcher.Abonents) {
        for (auto& [key, session] : abonent->Sessions) {
            for (auto& holder : session->Frames) {
                touched += holder->View.Sender.size() + holder->View.Command.size();
            }
        }
        abonent->Sweep(true);
    }
    return 0;
}
