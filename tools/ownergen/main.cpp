// ownergen: writes sample owner.dat files of the source program, and shows any owner.dat as
// UTF-8 CSV.

#include "tools/ownergen/owner_dump.h"
#include "tools/ownergen/owner_file_writer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <iostream>
#include <optional>

namespace {

std::optional<int64_t> NumberOption(const QCommandLineParser& parser, const QString& name,
                                    int64_t low, int64_t high) {
    bool ok = false;
    const qlonglong value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high) {
        std::cerr << "ownergen: --" << name.toStdString() << " wants a number from " << low
                  << " to " << high << "\n";
        return std::nullopt;
    }
    return value;
}

std::optional<OwnerFileOptions> ReadOptions(const QCommandLineParser& parser) {
    OwnerFileOptions options;
    // first-card stops at INT64_MAX / 2 so adding a record index below 50 million in CardOf cannot
    // overflow, and truncate stops at 157, one byte under the 158-byte record the help names.
    const auto count = NumberOption(parser, "count", 0, 50'000'000);
    const auto firstId = NumberOption(parser, "first-id", INT32_MIN, INT32_MAX);
    const auto idStep = NumberOption(parser, "id-step", INT32_MIN, INT32_MAX);
    const auto firstCard = NumberOption(parser, "first-card", 0, INT64_MAX / 2);
    const auto truncate = NumberOption(parser, "truncate", 0, 157);
    const auto seed = NumberOption(parser, "seed", 0, UINT32_MAX);
    // All six are read before any check, so every bad number gets its own message in a single run.
    if (!count || !firstId || !idStep || !firstCard || !truncate || !seed) {
        return std::nullopt;
    }
    // These narrowing casts are exact because of the ranges checked above.
    options.count = static_cast<int>(*count);
    options.firstId = static_cast<int32_t>(*firstId);
    options.idStep = static_cast<int32_t>(*idStep);
    options.firstCard = *firstCard;
    options.truncateBytes = static_cast<int>(*truncate);
    options.seed = static_cast<uint32_t>(*seed);
    options.shuffleIds = parser.isSet("shuffle-ids");
    options.repeatId = parser.isSet("repeat-id");
    // Matched exactly, so case matters; any other word fails.
    const QString cards = parser.value("cards");
    if (cards == "plain") {
        options.cards = OwnerFileOptions::Cards::Plain;
    } else if (cards == "large") {
        options.cards = OwnerFileOptions::Cards::Large;
    } else if (cards == "negative") {
        options.cards = OwnerFileOptions::Cards::Negative;
    } else {
        std::cerr << "ownergen: --cards is plain, large or negative\n";
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ownergen");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes an owner.dat of the source program: 158-byte records with Russian names in code "
        "page 1251, ids and card numbers as chosen.\n"
        "With --dump FILE, prints the records of any owner.dat as UTF-8 CSV (id, last, first, "
        "middle name, card) and reports what an import would refuse.\n\n"
        "Examples:\n"
        "  ownergen -n 1000 demo/owner.dat\n"
        "  ownergen -n 100000 --shuffle-ids bench/owner.dat\n"
        "  ownergen -n 5 --repeat-id --cards negative bad/owner.dat\n"
        "  ownergen --dump demo/owner.dat");
    parser.addHelpOption();
    parser.addPositionalArgument("file", "The owner.dat to write.", "[file]");
    // Each value option carries its default as text, which is what NumberOption parses when the
    // option is not given; --truncate 0, the default, means no cut even though the help names
    // 1..157.
    parser.addOptions({
        {{"n", "count"}, "Number of records (default 1000).", "N", "1000"},
        {"first-id", "Id of the first record (default 1).", "ID", "1"},
        {"id-step", "Difference between consecutive ids (default 1).", "STEP", "1"},
        {"shuffle-ids", "Write the ids in random order instead of ascending."},
        {"repeat-id", "The last record repeats the id of the first (an import refuses it)."},
        {"cards",
         "Card numbers: plain (first-card, first-card+1, ...), large (above 2^32) or negative "
         "(top bit set). Default plain.",
         "KIND", "plain"},
        {"first-card", "Card number of the first record for plain and negative cards.", "CARD",
         "1000000"},
        {"truncate", "Cut this many bytes (1..157) off the end: a truncated last record.", "BYTES",
         "0"},
        {"seed", "Seed of the name and order choices (default 1).", "SEED", "1"},
        {"dump", "Print FILE as UTF-8 CSV instead of writing.", "FILE"},
    });
    parser.process(app);

    // --dump wins over writing: the positional file and all other options are ignored, and
    // DumpOwnerFile's 0, 1 or 2 becomes the exit status.
    if (parser.isSet("dump")) {
        return DumpOwnerFile(parser.value("dump").toStdString(), std::cout, std::cerr);
    }
    const QStringList files = parser.positionalArguments();
    // Exactly one output path is needed; none or several is an error.
    if (files.size() != 1) {
        std::cerr << "ownergen: name one owner.dat to write (see --help)\n";
        return 1;
    }
    // Options are checked only on the writing path, so a bad --count does not stop --dump.
    const std::optional<OwnerFileOptions> options = ReadOptions(parser);
    if (!options) {
        return 1;
    }
    std::string error;
    if (!WriteOwnerFile(files.front().toStdString(), *options, error)) {
        std::cerr << "ownergen: " << error << "\n";
        return 1;
    }
    return 0;
}
