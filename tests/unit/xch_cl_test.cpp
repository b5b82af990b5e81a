/*
 * Tests the frame dispatcher of TIBNInterface: walking a buffer of back-to-back frames, refusing
 * bad header lengths, echoing foreign probes, keeping frames in per-address, per-command sessions
 * and sweeping old sessions. The Dispatcher fixture builds an interface for the Own address whose
 * post callback only records each post in Posts, so tests read the results from Posts and
 * Xch.Abonents. Frames are made with BuildFrame, and PutWord overwrites single header words to
 * corrupt them. Sessions are looked up under the other party's address in both directions: the
 * receiver for frames sent from Own, the sender for frames arriving from Other.
 */
#include "exchange/frame_writer.h"
#include "exchange/xch_cl.h"
#include "platform/app/timer.h"
#include "platform/system/tick_count.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The address of the interface under test: frames with this sender count as own frames.
const std::string Own = "0:0:HOST";
const std::string Other = "0:7:PEER";

using Bytes = std::vector<uint8_t>;

// One recorded call of the post callback, with a copy of the posted bytes.
struct Post {
    std::string Target;
    Bytes Buffer;
};

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Writes the word little-endian: 0x01020304 at offset 8 puts 04 03 02 01 into bytes 8 to 11, so
// header fields can be changed without rebuilding the frame.
void PutWord(Bytes& frame, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        frame[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

class Dispatcher : public testing::Test {
protected:
    // The static locals keep one application object alive for the whole process, and the instance
    // check avoids making a second one when another suite already made it.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "xch_cl_test";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void Dispatch(const Bytes& buffer) { Xch.DispatchFrames(buffer.data(), buffer.size()); }

    // Returns null when either the abonent or its session for the command is missing, so tests can
    // assert absence.
    TIBNSession* SessionOf(const std::string& address, const std::string& command) {
        TIBNAbonent* abonent = Xch.FindAbonent(address);
        if (abonent == nullptr) {
            return nullptr;
        }
        auto found = abonent->Sessions.find(command);
        return found != abonent->Sessions.end() ? found->second.get() : nullptr;
    }

    std::vector<Post> Posts;
    // OwnAbonent is declared before Xch, so it is built before Xch takes its address.
    TIBNAbonent OwnAbonent{Own, Own, nullptr};
    TIBNInterface Xch{&OwnAbonent,
                      [this](const std::string& target, const uint8_t* buffer, uint32_t length) {
                          // Returning 0 from the callback counts as a post that went through.
                          Posts.push_back({target, Bytes(buffer, buffer + length)});
                          return 0;
                      }};
};

TEST(FrameFormat, RoundUp4AndTickDiffAcrossTheWrap) {
    EXPECT_EQ(RoundUp4(0), 0u);
    EXPECT_EQ(RoundUp4(1), 4u);
    EXPECT_EQ(RoundUp4(4), 4u);
    // RoundUp4 works in 64 bits: 2^32 stays 2^32 instead of wrapping to 0.
    EXPECT_EQ(RoundUp4(uint64_t{0xFFFFFFFF} + 1), uint64_t{0x100000000});
    EXPECT_EQ(TickDiffAt(1000, 1500), 500u);
    EXPECT_EQ(TickDiffAt(0xFFFFFFF0u, 5), 20u);
    EXPECT_LT(TickDiff(TickCount()), 1000u);
}

TEST_F(Dispatcher, BuffersShorterThanAHeaderHandleNothing) {
    const Bytes frame = BuildFrame(Own, Other, "DATA", "x");
    // Every prefix, up to 39 bytes, is dispatched on its own; none may post or create an abonent.
    for (std::size_t size : {0, 1, 3, 4, 39}) {
        const Bytes part(frame.begin(), frame.begin() + static_cast<long>(size));
        Dispatch(part);
    }
    EXPECT_TRUE(Posts.empty());
    EXPECT_TRUE(Xch.Abonents.empty());
}

TEST_F(Dispatcher, TwoFramesBackToBackAreHandledInOrder) {
    Bytes buffer = BuildFrame(Own, "0:1:A", "ONE", "1");
    Append(buffer, BuildFrame(Own, "0:2:B", "TWO", "22"));
    // Own frames are posted to their receivers in buffer order, and each also opens a session.
    Dispatch(buffer);
    ASSERT_EQ(Posts.size(), 2u);
    EXPECT_EQ(Posts[0].Target, "0:1:A");
    EXPECT_EQ(Posts[1].Target, "0:2:B");
    EXPECT_NE(SessionOf("0:1:A", "ONE"), nullptr);
    EXPECT_NE(SessionOf("0:2:B", "TWO"), nullptr);
}

TEST_F(Dispatcher, FrameWithRoomAfterItsPartsIsHandledAndEndsTheWalk) {
    Bytes first = BuildFrame(Other, Own, "ONE", "abc");
    const uint32_t slack = 8;
    // The length word now claims 8 bytes more than the parts need, filled with 0x5A; this frame is
    // handled, but the walk stops there, so TWO is never seen.
    PutWord(first, FrameLengthWord, static_cast<uint32_t>(first.size() + slack));
    first.resize(first.size() + slack, 0x5A);
    Bytes buffer = first;
    Append(buffer, BuildFrame(Other, Own, "TWO", "def"));
    Dispatch(buffer);
    TIBNSession* session = SessionOf(Other, "ONE");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(SessionOf(Other, "TWO"), nullptr);
    // The copy has zeros, not the source's bytes, after the data part.
    const uint8_t* copy = session->Frames[0]->Block.get();
    // These are the last slack bytes of the lengthened frame, where the source holds 0x5A.
    for (std::size_t i = first.size() - slack; i < first.size(); ++i) {
        EXPECT_EQ(copy[i], 0) << i;
    }
}

TEST_F(Dispatcher, FrameClaimingMoreThanRemainsEndsTheWalk) {
    Bytes buffer = BuildFrame(Other, Own, "ONE", "abc");
    Bytes second = BuildFrame(Other, Own, "TWO", "def");
    // With its last byte gone, the second frame's length word claims more than remains, so only
    // the first frame is handled.
    second.pop_back();
    Append(buffer, second);
    Dispatch(buffer);
    EXPECT_NE(SessionOf(Other, "ONE"), nullptr);
    EXPECT_EQ(SessionOf(Other, "TWO"), nullptr);
}

// Header lengths that do not fit: each frame is refused before any of its bytes past the
// header is read, and a refused frame handles nothing.
TEST_F(Dispatcher, BadLengthWordsAreRefused) {
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t value;
    };
    // Each case changes one word of a fresh frame; 2^32-1 and 2^32-2 round up past 32 bits, 2^32-4
    // is already a multiple of 4, and 9 exceeds the 8 data bytes, which need no padding.
    const Case cases[] = {
        {"zero frame length", FrameLengthWord, 0},
        {"frame length of a bare header", FrameLengthWord, FrameHeaderSize},
        {"frame length 2^32-1", FrameLengthWord, 0xFFFFFFFF},
        {"sender length 2^32-1", SenderLengthWord, 0xFFFFFFFF},
        {"receiver length 2^32-2", ReceiverLengthWord, 0xFFFFFFFE},
        {"command length 2^32-4", CommandLengthWord, 0xFFFFFFFC},
        {"data length 2^32-1", DataLengthWord, 0xFFFFFFFF},
        {"data one byte past the frame", DataLengthWord, 9},
    };
    for (const Case& c : cases) {
        Bytes frame = BuildFrame(Own, Other, "DATA", "12345678");
        PutWord(frame, c.offset, c.value);
        Dispatch(frame);
        // Posts is never cleared, so this checks that no case so far has posted anything.
        EXPECT_TRUE(Posts.empty()) << c.name;
        EXPECT_TRUE(Xch.Abonents.empty()) << c.name;
    }
    // Every length 2^32-1 at once: the sum of the parts would wrap in 32 bits.
    Bytes frame = BuildFrame(Own, Other, "DATA", "");
    for (uint32_t offset :
         {CommandLengthWord, SenderLengthWord, ReceiverLengthWord, DataLengthWord}) {
        PutWord(frame, offset, 0xFFFFFFFF);
    }
    Dispatch(frame);
    EXPECT_TRUE(Posts.empty());
}

TEST_F(Dispatcher, ForeignProbeGoesBackByteForByte) {
    // A PING from another participant goes back to its sender unchanged and opens no session.
    const Bytes probe = BuildFrame(Other, Own, "PING", "stamp", {1, 2, 3, 4, 5});
    Dispatch(probe);
    ASSERT_EQ(Posts.size(), 1u);
    EXPECT_EQ(Posts[0].Target, Other);
    EXPECT_EQ(Posts[0].Buffer, probe);
    EXPECT_TRUE(Xch.Abonents.empty());
}

TEST_F(Dispatcher, ReturnOfOwnProbeIsDropped) {
    // A PING whose sender is Own is the return of our own probe and is neither posted nor kept.
    Dispatch(BuildFrame(Own, Other, "PING", "stamp"));
    EXPECT_TRUE(Posts.empty());
    EXPECT_TRUE(Xch.Abonents.empty());
}

TEST_F(Dispatcher, LowerCaseProbeIsRoutedLikeAnyFrame) {
    // The probe command is matched by case, so "ping" is kept as an ordinary frame and, coming
    // from Other, is not posted.
    Dispatch(BuildFrame(Other, Own, "ping", "stamp"));
    EXPECT_TRUE(Posts.empty());
    TIBNSession* session = SessionOf(Other, "ping");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Frames.size(), 1u);
}

TEST_F(Dispatcher, OwnFrameIsKeptAndPostedToItsReceiverWithCleanPadding) {
    Bytes frame = BuildFrame(Own, Other, "CMD", "abcde", {9, 8, 7, 6, 5});
    Bytes dirty = frame;
    const FrameLayout layout = LayoutOfFrame(dirty.data());
    dirty[layout.Receiver - 1] = 0xEE; // padding of the sender part
    dirty[layout.End - 1] = 0xEE;      // padding of the data
    Dispatch(dirty);
    ASSERT_EQ(Posts.size(), 1u);
    EXPECT_EQ(Posts[0].Target, Other);
    // The post equals the frame as built, not the altered bytes, so the posted frame has clean
    // padding.
    EXPECT_EQ(Posts[0].Buffer, frame);

    // Posting an own frame also creates an abonent for the receiver, which takes part in sweeps.
    TIBNAbonent* abonent = Xch.FindAbonent(Other);
    ASSERT_NE(abonent, nullptr);
    EXPECT_TRUE(abonent->Swept);
    EXPECT_EQ(abonent->Lifetime, 60u);
    TIBNSession* session = SessionOf(Other, "CMD");
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->Frames.size(), 1u);
    const FrameView& kept = session->Frames[0]->View;
    EXPECT_EQ(kept.Sender, Own);
    EXPECT_EQ(kept.Receiver, Other);
    EXPECT_EQ(kept.Command, "CMD");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.Data), kept.DataLength()), "abcde");
}

TEST_F(Dispatcher, FrameFromOwnToOwnIsPostedToOwnAddressAgain) {
    Dispatch(BuildFrame(Own, Own, "SELF", "x"));
    ASSERT_EQ(Posts.size(), 1u);
    EXPECT_EQ(Posts[0].Target, Own);
    EXPECT_NE(SessionOf(Own, "SELF"), nullptr);
}

TEST_F(Dispatcher, FrameOfAnotherParticipantIsKeptAndGoesNoFurther) {
    Bytes buffer = BuildFrame(Other, Own, "CMD", "1");
    Append(buffer, BuildFrame(Other, Own, "CMD", "2"));
    Dispatch(buffer);
    EXPECT_TRUE(Posts.empty());
    ASSERT_EQ(Xch.Abonents.size(), 1u);
    TIBNSession* session = SessionOf(Other, "CMD");
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->Frames.size(), 2u);
    // Frames of one session are kept in arrival order.
    EXPECT_EQ(session->Frames[1]->View.Data[0], '2');
}

TEST_F(Dispatcher, CommandDifferingOnlyInCaseIsRefused) {
    // "Cmd" opens a session; "CMD" then clashes with it by case and is neither posted nor kept.
    Dispatch(BuildFrame(Own, Other, "Cmd", "1"));
    Dispatch(BuildFrame(Own, Other, "CMD", "2"));
    EXPECT_EQ(Posts.size(), 1u);
    TIBNAbonent* abonent = Xch.FindAbonent(Other);
    ASSERT_NE(abonent, nullptr);
    ASSERT_EQ(abonent->Sessions.size(), 1u);
    EXPECT_EQ(abonent->Sessions.begin()->second->Frames.size(), 1u);
}

TEST_F(Dispatcher, FailedPostEndsTheWalk) {
    // An exception from the post leaves DispatchFrames, so the CMD frame after the echoed PING is
    // never stored.
    Xch.OnPost = [](const std::string&, const uint8_t*, uint32_t) -> int32_t {
        throw std::runtime_error("post failed");
    };
    Bytes buffer = BuildFrame(Other, Own, "PING", "");
    Append(buffer, BuildFrame(Other, Own, "CMD", ""));
    EXPECT_THROW(Dispatch(buffer), std::runtime_error);
    EXPECT_TRUE(Xch.Abonents.empty());
}

// The sweep frees sessions whose age has reached the lifetime and keeps the younger ones.
TEST_F(Dispatcher, SweepFreesOldSessionsAndKeepsYoungOnes) {
    Dispatch(BuildFrame(Other, Own, "A-OLD", ""));
    Dispatch(BuildFrame(Other, Own, "B-YOUNG", ""));
    Dispatch(BuildFrame(Other, Own, "C-OLD", ""));
    const uint32_t now = TickCount();
    // A-OLD is aged exactly 60000 ticks to test the boundary, and C-OLD far beyond it; B-YOUNG
    // keeps its own tick.
    SessionOf(Other, "A-OLD")->CreatedTick = now - 60000;
    SessionOf(Other, "C-OLD")->CreatedTick = now - 3600000;
    Xch.SweepAll();
    TIBNAbonent* abonent = Xch.FindAbonent(Other);
    ASSERT_EQ(abonent->Sessions.size(), 1u);
    EXPECT_EQ(abonent->Sessions.begin()->first, "B-YOUNG");

    // Sweep(true) frees the young session as well, whatever its age.
    abonent->Sweep(true);
    EXPECT_TRUE(abonent->Sessions.empty());
}

TEST_F(Dispatcher, SweepLeavesParticipantsThatAreNotSwept) {
    Dispatch(BuildFrame(Other, Own, "CMD", ""));
    TIBNAbonent* abonent = Xch.FindAbonent(Other);
    // With Swept cleared, even Sweep(true) leaves the abonent's sessions in place.
    abonent->Swept = false;
    abonent->Sweep(true);
    EXPECT_EQ(abonent->Sessions.size(), 1u);
}

TEST_F(Dispatcher, SweepTimerRunsEverySweepInterval) {
    EXPECT_TRUE(Xch.SweepTimer->Enabled());
    EXPECT_EQ(Xch.SweepTimer->Interval(), 60000);
    // Turning the sweep off stops the timer itself.
    Xch.SetSweepActive(false);
    EXPECT_FALSE(Xch.SweepTimer->Enabled());
}

// A post that runs the message loop (a message box) lets the sweep timer fire inside the walk;
// the sweep then waits for its next tick instead of freeing the session being added to.
TEST_F(Dispatcher, SweepInsideAPostFreesNothing) {
    std::size_t sessionsSeenBySweep = 0;
    Xch.OnPost = [&](const std::string&, const uint8_t*, uint32_t) {
        TIBNAbonent* abonent = Xch.FindAbonent(Other);
        // The session is aged well past the lifetime, so only the guard for a walk in progress can
        // keep it.
        abonent->Sessions.begin()->second->CreatedTick = TickCount() - 120000;
        Xch.SweepAll();
        sessionsSeenBySweep = abonent->Sessions.size();
        return 0;
    };
    Dispatch(BuildFrame(Own, Other, "CMD", ""));
    EXPECT_EQ(sessionsSeenBySweep, 1u);
    Xch.SweepAll();
    EXPECT_TRUE(Xch.FindAbonent(Other)->Sessions.empty());
}

} // namespace
