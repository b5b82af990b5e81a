#pragma once

#include "exchange/xch_cl.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TIBSQL;

// Event names the participant subscribes to besides its own "?" event; empty entries and
// names of 16 characters or more are skipped.
extern const std::array<std::string_view, 12> ExtraEventNames;

// Joins the program to the message exchange in the database: registers the own participant
// (IBN_REGISTRATION), subscribes to "?" plus its registration number and the extra names,
// fetches the requests waiting for it (IBN_ACCEPTREQUEST) when that event fires and hands
// their frames to the dispatcher, and posts frame buffers to other participants
// (IBN_POSTREQUEST) for the dispatcher. Every statement runs on `statement` between
// BeginStatement and EndStatement.
class TIBNConnection {
public:
    explicit TIBNConnection(TIBSQL& statement);
    virtual ~TIBNConnection();
    TIBNConnection(const TIBNConnection&) = delete;
    TIBNConnection& operator=(const TIBNConnection&) = delete;

    void Setup(TIBNAbonent* participant, int32_t kinds, bool registerNow);
    void ToggleRegistration(bool doRegister);
    bool RegisterAbonent(int32_t mode);
    void RegisterEventNames();
    void FetchRequests();
    int32_t PostRequest(const std::string& target, const uint8_t* buffer, uint32_t length);
    // Fetches the requests when a "?" event is among the fired events of mask.
    virtual void DispatchEvents(uint32_t mask);

    int32_t Kinds = 0;
    TIBNAbonent* Abonent = nullptr;
    std::unique_ptr<TIBNInterface> Dispatcher;
    int32_t RegNo = -1;
    // Shows the client library's text when a post's BLOB cannot be created; the message
    // dialog by default, a tool without windows prints it instead.
    std::function<void(const std::string& text)> ShowError;

private:
    TIBSQL& IBSR;
};
