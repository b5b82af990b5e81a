// ibnpeer: a participant of the message exchange for administrators and tests.
#include "exchange/frame_writer.h"
#include "platform/system/computer_name.h"
#include "platform/text/cp1251.h"
#include "tools/ibnpeer/exchange_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed to standard error when parsing or main's required-option checks fail, after which main
// exits with 2; the defaults it names are the ones main applies.
const char* const Usage =
    R"(usage: ibnpeer MODE --database HOST:PATH --login LOGIN [--address ADDRESS] [--app N]
modes:
  serve [--seconds N] [--busy-ms N]   answer probes and print the frames that arrive;
                                      --busy-ms first holds the statement lock that long
  ping --to ADDRESS [--count N] [--timeout-ms N]
                                      send probes and report whether and how fast they return
  send --to ADDRESS --command CMD [--data TEXT] [--sender ADDRESS] [--receiver ADDRESS]
       [--listen-ms N]                post one frame, then print the frames that arrive
The address defaults to 0:APP:COMPUTERNAME with APP 99. Credentials come from the
environment: ISC_USER and ISC_PASSWORD for the database, IBNPEER_PASSWORD for the operator.
)";

// Written by the signal handler and polled between slices of the message loop in Serve and in
// Ping's probe loop, so a stop takes effect at the next check rather than cutting short a slice or
// a probe in progress.
std::atomic<bool> StopRequested{false};

// Only sets the flag, so shutdown goes through the normal return from main and the peer is
// destroyed as usual.
void RequestStop(int) {
    StopRequested = true;
}

struct Arguments {
    std::string Mode;
    std::map<std::string, std::string> Options;

    std::string Get(const std::string& name, const std::string& fallback = "") const {
        const auto found = Options.find(name);
        return found != Options.end() ? found->second : fallback;
    }
    // Unset or empty options give the fallback; other text goes through std::stoi, which takes a
    // leading number ("12x" gives 12) and throws on text without one, which main's try reports
    // with exit 1.
    int Number(const std::string& name, int fallback) const {
        const std::string text = Get(name);
        return text.empty() ? fallback : std::stoi(text);
    }
};

// Everything after the mode must be "--name value" pairs with a known name; a bare word, an
// unknown name or a final name without a value fails the parse, and a repeated option keeps its
// last value.
bool Parse(int argc, char** argv, Arguments& arguments) {
    if (argc < 2) {
        return false;
    }
    arguments.Mode = argv[1];
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) {
            return false;
        }
        static const std::set<std::string> known = {
            "database", "login",      "address", "app",  "seconds", "busy-ms",  "to",
            "count",    "timeout-ms", "command", "data", "sender",  "receiver", "listen-ms"};
        if (known.count(name.substr(2)) == 0) {
            return false;
        }
        arguments.Options[name.substr(2)] = argv[i + 1];
    }
    return arguments.Mode == "serve" || arguments.Mode == "ping" || arguments.Mode == "send";
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Bytes all at 32 or above, those above 127 included, are printed as they are; a single control
// byte turns the whole field to hex, so {0x41, 0x0A} prints as "hex:410a".
std::string Printable(const uint8_t* data, uint32_t length) {
    const bool text = std::all_of(data, data + length, [](uint8_t c) { return c >= 32; });
    if (text) {
        return std::string(reinterpret_cast<const char*>(data), length);
    }
    std::ostringstream hex;
    hex << "hex:" << std::hex << std::setfill('0');
    for (uint32_t i = 0; i < length; ++i) {
        hex << std::setw(2) << static_cast<int>(data[i]);
    }
    return hex.str();
}

void PrintFrame(const FrameView& view) {
    std::cout << "frame sender=" << view.Sender << " receiver=" << view.Receiver
              << " command=" << view.Command << " data=" << Printable(view.Data, view.DataLength())
              << std::endl;
}

// Takes the values by copy so sorting leaves the caller's order alone, and picks the index by
// truncating fraction times (n - 1): with 10 values p95 is index 8 (from 8.55) and the median
// index 4. Ping calls it only when at least one probe returned.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

int Serve(TExchangePeer& peer, const Arguments& arguments) {
    // Probes this peer sent itself are left out of the report by comparing the sender with its own
    // address.
    peer.OnFrame = [&peer](const FrameView& view) {
        PrintFrame(view);
        if (view.Command == "PING" && view.Sender != peer.Address()) {
            std::cout << "answered probe from " << view.Sender << std::endl;
        }
    };
    if (const int busy = arguments.Number("busy-ms", 0); busy > 0) {
        std::cout << "busy start" << std::endl;
        peer.RunLongStatement(busy);
        std::cout << "busy end" << std::endl;
    }
    // The default of -1 runs until a signal, and 0 ends right after the optional busy phase; the
    // 100 ms slices bound how long a stop request waits, and 1000LL keeps the millisecond limit
    // from overflowing int.
    const int seconds = arguments.Number("seconds", -1);
    QElapsedTimer clock;
    clock.start();
    while (!StopRequested && (seconds < 0 || clock.elapsed() < seconds * 1000LL)) {
        peer.RunFor(100);
    }
    return 0;
}

int Ping(TExchangePeer& peer, const Arguments& arguments) {
    const std::string target = arguments.Get("to");
    const int count = arguments.Number("count", 1);
    const int timeout = arguments.Number("timeout-ms", 5000);
    std::vector<double> times;
    // Probes go one after another, each waiting up to the timeout; the exit status is 0 only when
    // all count probes returned, so a count of 0 also gives 0.
    for (int i = 1; i <= count && !StopRequested; ++i) {
        const auto time = peer.Probe(target, timeout);
        if (time) {
            times.push_back(*time);
            std::cout << "ping " << target << " " << i << " " << std::fixed << std::setprecision(2)
                      << *time << " ms" << std::endl;
        } else {
            std::cout << "ping " << target << " " << i << " lost" << std::endl;
        }
    }
    std::cout << "ping summary sent=" << count << " returned=" << times.size();
    if (!times.empty()) {
        std::cout << std::fixed << std::setprecision(2) << " median=" << Percentile(times, 0.5)
                  << " ms p95=" << Percentile(times, 0.95) << " ms";
    }
    std::cout << std::endl;
    return static_cast<int>(times.size()) == count ? 0 : 1;
}

int Send(TExchangePeer& peer, const Arguments& arguments) {
    const std::string target = arguments.Get("to");
    // --sender and --receiver let the frame name other addresses than the posting peer and the
    // target it is posted to; they default to those two.
    const std::string sender = arguments.Get("sender", peer.Address());
    const std::string receiver = arguments.Get("receiver", target);
    const auto frame =
        BuildFrame(sender, receiver, arguments.Get("command"), arguments.Get("data"));
    const int32_t result = peer.Post(target, frame);
    std::cout << "posted result=" << result << std::endl;
    // The printer is installed only after posting, so only frames fetched during the listen window
    // are shown.
    peer.OnFrame = PrintFrame;
    peer.RunFor(arguments.Number("listen-ms", 0));
    return result >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    // Checked before any Qt or database setup: --to is required for ping and send, --command for
    // send; usage errors exit with 2, runtime failures with 1.
    if (!Parse(argc, argv, arguments) || arguments.Get("database").empty() ||
        arguments.Get("login").empty() ||
        (arguments.Mode != "serve" && arguments.Get("to").empty()) ||
        (arguments.Mode == "send" && arguments.Get("command").empty())) {
        std::cerr << Usage;
        return 2;
    }
    // Created before the peer, whose timer and message loop need a Qt application object.
    QCoreApplication application(argc, argv);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);

    TPeerSettings settings;
    settings.Database = arguments.Get("database");
    settings.DatabaseUser = Env("ISC_USER");
    settings.DatabasePassword = Env("ISC_PASSWORD");
    // The login is upper-cased and the operator password lower-cased in code page 1251 before they
    // reach Join.
    settings.Login = Cp1251Upper(arguments.Get("login"));
    settings.Password = Cp1251Lower(Env("IBNPEER_PASSWORD"));
    // Without --address this builds, for --app 5 on a computer named host1, "0:5:HOST1".
    settings.Address = arguments.Get("address", "0:" + arguments.Get("app", "99") + ":" +
                                                    Cp1251Upper(ReadComputerName()));

    TExchangePeer peer(settings);
    peer.OnError = [](const std::string& text) {
        std::cerr << "exchange error: " << text << std::endl;
    };
    if (!peer.Join()) {
        std::cerr << "ibnpeer: " << peer.Error() << std::endl;
        return 1;
    }
    std::cout << "registered " << peer.Address() << " as " << peer.RegNo() << std::endl;
    try {
        if (arguments.Mode == "serve") {
            return Serve(peer, arguments);
        }
        if (arguments.Mode == "ping") {
            return Ping(peer, arguments);
        }
        return Send(peer, arguments);
    } catch (const std::exception& failure) {
        std::cerr << "ibnpeer: " << failure.what() << std::endl;
        return 1;
    }
}
