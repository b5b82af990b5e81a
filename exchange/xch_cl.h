#pragma once

#include "exchange/frame_view.h"
#include "exchange/ibn_operator.h"
#include "exchange/text_key_less.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TTimer;

// Posts `length` bytes from `buffer` to the participant at `target`; returns what the exchange
// answered. May throw on a database error.
using TPostCallback =
    std::function<int32_t(const std::string& target, const uint8_t* buffer, uint32_t length)>;

// Milliseconds since the tick count `t`, also across the wrap of the 32-bit counter.
uint32_t TickDiff(uint32_t t);
// The same for a given tick count `now`.
uint32_t TickDiffAt(uint32_t t, uint32_t now);

// A copy of one frame with a view onto the copy.
class TFrameHolder {
public:
    explicit TFrameHolder(const FrameView& source);

    FrameView View;
    std::unique_ptr<uint8_t[]> Block;
};

// The frames of one command exchanged with one participant.
class TIBNSession {
public:
    TIBNSession(std::string ownAddress, const FrameView& creating, TPostCallback onPost);
    ~TIBNSession();
    TIBNSession(const TIBNSession&) = delete;
    TIBNSession& operator=(const TIBNSession&) = delete;

    // Keeps a copy of a frame of this session's command and passes a frame sent under the own
    // address on to its receiver. Returns the view onto the copy, or null for another command.
    const FrameView* AddFrame(const FrameView& view);

    std::string OwnAddress;
    std::vector<std::unique_ptr<TFrameHolder>> Frames; // oldest first
    uint32_t CreatedTick = 0;
    std::string Key;
    TPostCallback OnPost;
};

// A participant of the exchange with its sessions, keyed by command.
class TIBNAbonent {
public:
    TIBNAbonent(std::string address, std::string ownAddress, TPostCallback onPost);
    TIBNAbonent(const TIBNAbonent&) = delete;
    TIBNAbonent& operator=(const TIBNAbonent&) = delete;

    TIBNSession* FindSession(const FrameView& view);
    TIBNSession* GetSession(const FrameView& view);
    // Frees the sessions whose age has reached Lifetime, or every session when forced; only
    // for a participant that is Swept.
    void Sweep(bool force);
    const std::string& GetAddress() const { return Address; }
    TIBNOperator& OperatorRecord() { return Operator; }

    std::string Address;
    std::string OwnAddress;
    bool Swept = false;
    uint32_t Lifetime = 0; // seconds
    std::map<std::string, std::unique_ptr<TIBNSession>, TextKeyLess> Sessions;
    TIBNOperator Operator;
    TPostCallback OnPost;
};

// Walks the buffers of fetched requests: answers the probes of other participants and keeps
// every other frame in the session of its participant and command.
class TIBNInterface {
public:
    TIBNInterface(TIBNAbonent* ownAbonent, TPostCallback onPost);
    ~TIBNInterface();
    TIBNInterface(const TIBNInterface&) = delete;
    TIBNInterface& operator=(const TIBNInterface&) = delete;

    void SetSweepActive(bool flag);
    void SweepAll();
    void DispatchFrames(const uint8_t* buffer, std::size_t size);
    TIBNAbonent* FindAbonent(std::string_view address);
    TIBNAbonent* Route(const FrameView& view);
    void ReplyProbe(const FrameView& view, const uint8_t* frameStart);

    std::map<std::string, std::unique_ptr<TIBNAbonent>, TextKeyLess> Abonents;
    std::unique_ptr<TTimer> SweepTimer;
    bool SweepActive = true;
    uint32_t SweepInterval = 60; // seconds
    TIBNAbonent* OwnAbonent = nullptr;
    TPostCallback OnPost;
    // Sees every frame of a walk before it is handled; for tools that watch the exchange.
    std::function<void(const FrameView&)> OnFrame;

private:
    std::string OwnAddress() const;
    void HandleFrame(const FrameView& view, const uint8_t* frameStart);

    // Nesting depth of DispatchFrames: a post may run the message loop (a message box), whose
    // timer must not free a session that a frame is being added to.
    int DispatchDepth = 0;
};
