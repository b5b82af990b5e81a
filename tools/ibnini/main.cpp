// ibnini: writes and shows the settings file IBN.ini of the access-control tools.
//
//   ibnini write FILE --path PATH --location LOCATION [--protocol TCP|NETBEUI|IPX]
//                     --user USER [--fallback-login LOGIN] [--password-stdin]
//   ibnini show FILE
//
// Passwords never come from the command line: "write" takes the database password from the
// environment variable IBNINI_PASSWORD and the fallback password from
// IBNINI_FALLBACK_PASSWORD, or with --password-stdin from the first and second line of the
// standard input. "show" prints the settings with the passwords masked.

#include "tools/ibnini/ibn_ini_file.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <string>

namespace {

// Usage errors end with 2, while main returns 1 for an exception while reading or writing.
int Usage() {
    std::cerr << "usage: ibnini write FILE --path PATH --location LOCATION [--protocol NAME]\n"
                 "                    --user USER [--fallback-login LOGIN] [--password-stdin]\n"
                 "       ibnini show FILE\n"
                 "Passwords: IBNINI_PASSWORD and IBNINI_FALLBACK_PASSWORD, or --password-stdin\n"
                 "(first line: database password, second line: fallback password).\n";
    return 2;
}

// Tells only whether a secret is set, never its length.
std::string Masked(const std::string& secret) {
    return secret.empty() ? "(empty)" : "********";
}

// found tells an unset variable from one set to an empty string, so an empty password can still be
// given.
std::string FromEnvironment(const char* name, bool& found) {
    const char* value = std::getenv(name);
    found = value != nullptr;
    return found ? value : "";
}

// The SLN section is always printed, with empty values when the file has none.
int Show(const std::string& file) {
    const TIBNIniSettings settings = ReadIBNIni(file);
    std::cout << "[IBN]\n"
              << "Path=" << settings.Path << "\n"
              << "Location=" << settings.Location << "\n"
              << "PROTOCOL=" << settings.Protocol << "\n"
              << "[LN]\n"
              << "L=" << settings.User << "\n"
              << "P=" << Masked(settings.Password) << "\n"
              << "[SLN]\n"
              << "L=" << settings.FallbackLogin << "\n"
              << "P=" << Masked(settings.FallbackPassword) << "\n";
    return 0;
}

int Write(const std::string& file, int argc, char** argv) {
    std::map<std::string, std::string> options;
    bool passwordStdin = false;
    // Options start at argv[3], after the command and the file; an unknown option, or a value
    // option at the end with nothing after it, gives usage, and a repeated option keeps its last
    // value.
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--password-stdin") {
            passwordStdin = true;
        } else if ((option == "--path" || option == "--location" || option == "--protocol" ||
                    option == "--user" || option == "--fallback-login") &&
                   i + 1 < argc) {
            // ++i consumes the value, so it is not read again as an option.
            options[option] = argv[++i];
        } else {
            return Usage();
        }
    }
    if (options.count("--path") == 0 || options.count("--location") == 0 ||
        options.count("--user") == 0) {
        return Usage();
    }
    TIBNIniSettings settings;
    settings.Path = options["--path"];
    settings.Location = options["--location"];
    settings.Protocol = options.count("--protocol") != 0 ? options["--protocol"] : "TCP";
    settings.User = options["--user"];
    settings.FallbackLogin = options["--fallback-login"];
    // A fallback password is asked for only when a fallback login is given, so without a login the
    // SLN section is not written.
    const bool wantsFallback = !settings.FallbackLogin.empty();
    if (passwordStdin) {
        // The first line is the database password and the second the fallback password; at the end
        // of input the value is left empty.
        std::getline(std::cin, settings.Password);
        if (wantsFallback) {
            std::getline(std::cin, settings.FallbackPassword);
        }
    } else {
        bool found = false;
        settings.Password = FromEnvironment("IBNINI_PASSWORD", found);
        if (!found) {
            std::cerr << "ibnini: no password: set IBNINI_PASSWORD or use --password-stdin\n";
            return 2;
        }
        if (wantsFallback) {
            settings.FallbackPassword = FromEnvironment("IBNINI_FALLBACK_PASSWORD", found);
            if (!found) {
                std::cerr << "ibnini: no fallback password: set IBNINI_FALLBACK_PASSWORD\n";
                return 2;
            }
        }
    }
    // A trailing CR from a CRLF pipe or variable is dropped, so "secret\r" is stored as "secret".
    for (std::string* text : {&settings.Password, &settings.FallbackPassword}) {
        if (!text->empty() && text->back() == '\r') {
            text->pop_back();
        }
    }
    WriteIBNIni(file, settings);
    std::cout << "written: " << file << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string command = argv[1];
    const std::string file = argv[2];
    // Failures from reading or writing become a message and exit 1; an unknown command falls
    // through to usage.
    try {
        if (command == "show") {
            return Show(file);
        }
        if (command == "write") {
            return Write(file, argc, argv);
        }
    } catch (const std::exception& error) {
        std::cerr << "ibnini: " << error.what() << "\n";
        return 1;
    }
    return Usage();
}
