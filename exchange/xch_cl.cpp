/*
 * Parses received frame buffers and groups the frames by the other party and by command.
 * DispatchFrames walks the buffer frame by frame, checks each layout against its length and hands
 * it to HandleFrame. PING frames from others are sent back unchanged; every other frame is routed
 * to a participant for the other address, created on demand, whose session for the frame's command
 * receives a copy. A session posts copies whose sender is the own address through OnPost. A timer
 * sweeps sessions older than their lifetime, but skips while a dispatch is running, since handlers
 * may still hold views into sessions.
 */
#include "exchange/xch_cl.h"

#include "platform/app/timer.h"
#include "platform/system/tick_count.h"

#include <cstring>
#include <limits>

static const std::string_view ProbeCommand = "PING";

uint32_t TickDiff(uint32_t t) {
    return TickDiffAt(t, TickCount());
}

// When now is below t the tick counter wrapped, so the span up to the counter's top is added to
// now.
uint32_t TickDiffAt(uint32_t t, uint32_t now) {
    if (now >= t) {
        return now - t;
    }
    return now + (std::numeric_limits<uint32_t>::max() - t);
}

// The copy has the source's header, each text followed by a NUL, the data, and zero bytes in
// the padding and after the data up to FrameLength.
TFrameHolder::TFrameHolder(const FrameView& source) {
    const uint32_t frameLength = source.FrameLength();
    // The source's layout must end within its FrameLength; the new block is zero-filled, which
    // provides every NUL and padding byte.
    Block = std::make_unique<uint8_t[]>(frameLength);
    const FrameLayout layout = LayoutOfFrame(source.Header);
    std::memcpy(Block.get(), source.Header, FrameHeaderSize);
    std::memcpy(Block.get() + layout.Sender, source.Sender.data(), source.SenderLength());
    std::memcpy(Block.get() + layout.Receiver, source.Receiver.data(), source.ReceiverLength());
    std::memcpy(Block.get() + layout.Command, source.Command.data(), source.CommandLength());
    std::memcpy(Block.get() + layout.Data, source.Data, source.DataLength());
    // The view points into the held block, so it stays valid after the received buffer is gone.
    View = ViewOfFrame(Block.get(), layout);
}

// The creating frame's command becomes the session's key; every frame the session takes must carry
// the same command.
TIBNSession::TIBNSession(std::string ownAddress, const FrameView& creating, TPostCallback onPost)
    : OwnAddress(std::move(ownAddress)), CreatedTick(TickCount()), Key(creating.Command),
      OnPost(std::move(onPost)) {}

TIBNSession::~TIBNSession() {
    for (auto& holder : Frames) {
        holder.reset();
    }
}

const FrameView* TIBNSession::AddFrame(const FrameView& view) {
    // A frame with another command is not added and yields no view.
    if (Key != view.Command) {
        return nullptr;
    }
    Frames.push_back(std::make_unique<TFrameHolder>(view));
    TFrameHolder& holder = *Frames.back();
    // Only frames sent from the own address are posted, to their receiver, using the held copy's
    // bytes and length.
    if (view.Sender == OwnAddress && OnPost) {
        OnPost(std::string(view.Receiver), holder.Block.get(), holder.View.FrameLength());
    }
    return &holder.View;
}

TIBNAbonent::TIBNAbonent(std::string address, std::string ownAddress, TPostCallback onPost)
    : Address(std::move(address)), OwnAddress(std::move(ownAddress)), OnPost(std::move(onPost)) {}

TIBNSession* TIBNAbonent::FindSession(const FrameView& view) {
    const auto found = Sessions.find(view.Command);
    return found != Sessions.end() ? found->second.get() : nullptr;
}

TIBNSession* TIBNAbonent::GetSession(const FrameView& view) {
    TIBNSession* session = FindSession(view);
    if (session == nullptr) {
        auto created = std::make_unique<TIBNSession>(OwnAddress, view, OnPost);
        session = created.get();
        Sessions.emplace(session->Key, std::move(created));
    }
    // The frame is added to a new session as well as to an existing one, so the creating frame is
    // the first frame.
    session->AddFrame(view);
    return session;
}

void TIBNAbonent::Sweep(bool force) {
    // Participants not marked Swept keep their sessions until the participant goes.
    if (!Swept) {
        return;
    }
    // Lifetime is in seconds: 60 gives 60000 ms, and a session that old or older is erased; force
    // erases all.
    const uint64_t lifetimeMs = uint64_t{Lifetime} * 1000;
    for (auto it = Sessions.begin(); it != Sessions.end();) {
        const bool expired = force || TickDiff(it->second->CreatedTick) >= lifetimeMs;
        it = expired ? Sessions.erase(it) : std::next(it);
    }
}

TIBNInterface::TIBNInterface(TIBNAbonent* ownAbonent, TPostCallback onPost)
    : SweepTimer(std::make_unique<TTimer>()), OwnAbonent(ownAbonent), OnPost(std::move(onPost)) {
    SweepTimer->OnTimer = [this] { SweepAll(); };
    SetSweepActive(true);
}

TIBNInterface::~TIBNInterface() {
    SweepTimer->SetEnabled(false);
    Abonents.clear();
}

void TIBNInterface::SetSweepActive(bool flag) {
    SweepActive = flag;
    // SweepInterval is in seconds and the timer takes milliseconds.
    SweepTimer->SetInterval(static_cast<int>(SweepInterval * 1000));
    SweepTimer->SetEnabled(flag);
}

void TIBNInterface::SweepAll() {
    // A sweep during dispatch could erase a session whose frame is still being handled.
    if (DispatchDepth > 0) {
        return; // the next tick sweeps
    }
    for (auto& [address, abonent] : Abonents) {
        abonent->Sweep(false);
    }
}

std::string TIBNInterface::OwnAddress() const {
    return OwnAbonent != nullptr ? OwnAbonent->GetAddress() : std::string();
}

void TIBNInterface::DispatchFrames(const uint8_t* buffer, std::size_t size) {
    // Buffers shorter than 4 bytes hold no length word and are ignored.
    if (buffer == nullptr || size < 4) {
        return;
    }
    // The depth goes back down on every return and on an exception.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(DispatchDepth);

    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t remaining = size - pos;
        // Trailing bytes shorter than a header are dropped.
        if (remaining < FrameHeaderSize) {
            return;
        }
        const uint8_t* frame = buffer + pos;
        const uint32_t frameLength = ReadWord(frame + FrameLengthWord);
        if (frameLength > remaining) {
            return;
        }
        const FrameLayout layout = LayoutOfFrame(frame);
        // The smallest valid frame has empty texts and data: 40 + 4 + 4 + 4 gives 52, so any
        // shorter FrameLength stops here.
        if (layout.End > frameLength) {
            return;
        }
        HandleFrame(ViewOfFrame(frame, layout), frame);
        // A frame whose length exceeds its layout is still handled, but the walk stops since the
        // next frame's start is unknown.
        if (layout.End != frameLength) {
            return;
        }
        pos += frameLength;
    }
}

void TIBNInterface::HandleFrame(const FrameView& view, const uint8_t* frameStart) {
    if (OnFrame) {
        OnFrame(view);
    }
    if (view.Command != ProbeCommand) {
        Route(view);
    } else if (view.Sender != OwnAddress()) {
        ReplyProbe(view, frameStart);
    }
    // else: the return of an own probe, dropped
}

TIBNAbonent* TIBNInterface::FindAbonent(std::string_view address) {
    const auto found = Abonents.find(address);
    return found != Abonents.end() ? found->second.get() : nullptr;
}

TIBNAbonent* TIBNInterface::Route(const FrameView& view) {
    const std::string own = OwnAddress();
    // The other party is the sender, unless the frame was sent from the own address; then it is
    // the receiver.
    const std::string_view other = view.Sender != own ? view.Sender : view.Receiver;
    TIBNAbonent* abonent = FindAbonent(other);
    if (abonent == nullptr) {
        auto created = std::make_unique<TIBNAbonent>(std::string(other), own, OnPost);
        // Participants created here are swept, with SweepInterval as their lifetime in seconds.
        created->Swept = true;
        created->Lifetime = SweepInterval;
        abonent = created.get();
        Abonents.emplace(abonent->Address, std::move(created));
    }
    abonent->GetSession(view);
    return abonent;
}

void TIBNInterface::ReplyProbe(const FrameView& view, const uint8_t* frameStart) {
    if (OnPost) {
        // The probe goes back to its sender with its own bytes and length, unchanged.
        OnPost(std::string(view.Sender), frameStart, view.FrameLength());
    }
}
