// The import of owner records into the access-control database: InsertStaff against
//   (a) the same statement pattern written plainly on the client library, and
//   (b) a bulk load of the same rows in one transaction with prepared statements,
// into fresh databases through the server and with embedded access. Prints records/s of each,
// the ratios ours/(a) and ours/(b), and the records/s of each tenth of every run.
//
//   import [--records N] [--server-only | --embedded-only] [--host HOST] [--async-writes]
// --async-writes switches forced writes off: the commits then cost no disk flush, and what is
// left shows the cost of the statements and of the layers above the client library.
// Credentials: OMS_TEST_FB_USER / OMS_TEST_FB_PASSWORD, else ISC_USER / ISC_PASSWORD.

#include "bench/import/fresh_database.h"
#include "bench/import/raw_import.h"
#include "bench/import/tenth_clock.h"
#include "converter/DM0.h"
#include "converter/SData.h"
#include "converter/converter_state.h"
#include "login/IBDB.h"
#include "platform/app/application.h"
#include "platform/app/timer.h"
#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tools/ownergen/owner_file_writer.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int32_t BenchGroupId = 1;

struct Options {
    int records = 10000;
    bool server = true;
    bool embedded = true;
    std::string host = "127.0.0.1";
    bool forcedWrites = true;
    std::string user;
    std::string password;
};

std::string Environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        value = std::getenv(fallback);
    }
    return value == nullptr ? std::string() : std::string(value);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.user = Environment("OMS_TEST_FB_USER", "ISC_USER");
    options.password = Environment("OMS_TEST_FB_PASSWORD", "ISC_PASSWORD");
    if (const char* host = std::getenv("OMS_TEST_FB_HOST"); host != nullptr && *host != '\0') {
        options.host = host;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--records" && i + 1 < argc) {
            options.records = std::atoi(argv[++i]);
        } else if (arg == "--host" && i + 1 < argc) {
            options.host = argv[++i];
        } else if (arg == "--async-writes") {
            options.forcedWrites = false;
        } else if (arg == "--server-only") {
            options.embedded = false;
        } else if (arg == "--embedded-only") {
            options.server = false;
        } else {
            throw std::runtime_error("usage: import [--records N] [--server-only | "
                                     "--embedded-only] [--host HOST] [--async-writes]");
        }
    }
    if (options.records <= 0) {
        throw std::runtime_error("--records needs a positive number");
    }
    if (options.user.empty()) {
        throw std::runtime_error("no credentials: export ISC_USER and ISC_PASSWORD (e.g. "
                                 ". /etc/firebird/3.0/SYSDBA.password; export ISC_USER "
                                 "ISC_PASSWORD)");
    }
    return options;
}

void FillStaffList(int records) {
    OwnerFileOptions file;
    file.count = records;
    file.cards = OwnerFileOptions::Cards::Large;
    StaffList = std::make_unique<TStaffList>();
    for (const TStaffRecord& record : MakeOwnerRecords(file)) {
        if (!StaffList->AddRec(record)) {
            throw std::runtime_error("cannot build the staff list");
        }
    }
}

std::vector<std::string> ConnectionParams(const Options& options) {
    return {"user_name=" + options.user, "password=" + options.password, "lc_ctype=WIN1251"};
}

// InsertStaff on a dmMaster connected to name; a 1 ms timer, which runs while InsertStaff
// lets window messages through, marks the tenths.
TenthClock ImportWithInsertStaff(const std::string& name, const Options& options) {
    TdmMaster master;
    master.IBD.DatabaseName = name;
    master.IBD.Params = ConnectionParams(options);
    master.IBD.Open();
    TDM dm;
    GroupId = BenchGroupId;
    ProgressCount = 0;
    TTimer probe;
    probe.SetInterval(1);
    TenthClock clock(options.records);
    probe.OnTimer = [&clock] { clock.Mark(ProgressCount); };
    const bool written = InsertStaff();
    clock.Mark(ProgressCount);
    if (!written) {
        throw std::runtime_error("InsertStaff failed after " + std::to_string(ProgressCount) +
                                 " records");
    }
    return clock;
}

// Every run must leave one owner and one card per record.
void CheckImported(const std::string& name, const Options& options, const char* method) {
    TIBDatabase database;
    database.DatabaseName = name;
    database.Params = ConnectionParams(options);
    database.SQLDialect = 1;
    database.Open();
    TIBTransaction transaction(&database);
    TIBSQL sql(&database, &transaction);
    transaction.StartTransaction();
    sql.SQL().Add("SELECT (SELECT COUNT(*) FROM OWNER), (SELECT COUNT(*) FROM CARDS C "
                  "JOIN OWNER O ON O.OW_ID = C.CA_OW_ID) FROM RDB$DATABASE");
    sql.ExecQuery();
    if (sql.Fields(0).AsInteger() != options.records ||
        sql.Fields(1).AsInteger() != options.records) {
        throw std::runtime_error(std::string(method) + " left " + sql.Fields(0).AsString() +
                                 " owners and " + sql.Fields(1).AsString() + " cards");
    }
    sql.Close();
    transaction.Commit();
}

void PrintTenths(const char* label, const TenthClock& clock) {
    const std::vector<double> tenths = clock.TenthRates();
    std::printf("  tenths %-5s", label);
    for (double rate : tenths) {
        std::printf(" %7.1f", rate);
    }
    std::printf("   last/first %.2f\n", tenths.front() > 0 ? tenths.back() / tenths.front() : 0);
}

void PrintRate(const char* method, const TenthClock& clock) {
    std::printf("  %-38s %9.1f records/s  (%.1f s)\n", method, clock.Rate(), clock.Seconds());
    std::fflush(stdout);
}

using RawImport = void (*)(const RawTarget&, const TStaffList&, int32_t, TenthClock&);

// One of the raw methods into a fresh database of its own, checked afterwards.
TenthClock TimeRawImport(FreshDatabases& databases, const char* name, RawImport import,
                         const char* method, const Options& options) {
    const RawTarget target{databases.Make(name), options.user, options.password};
    TenthClock clock(options.records);
    import(target, *StaffList, BenchGroupId, clock);
    CheckImported(target.databaseName, options, method);
    return clock;
}

void RunAccess(const char* title, const std::string& host, const Options& options) {
    std::printf("%s: %d records, forced writes %s\n", title, options.records,
                options.forcedWrites ? "on" : "off");
    std::fflush(stdout);
    FreshDatabases databases(host, options.user, options.password, options.forcedWrites);

    const std::string oursName = databases.Make("ours");
    const TenthClock ours = ImportWithInsertStaff(oursName, options);
    CheckImported(oursName, options, "InsertStaff");
    PrintRate("ours  InsertStaff", ours);

    const TenthClock raw = TimeRawImport(databases, "pattern", RawPatternImport, "(a)", options);
    PrintRate("(a)   same pattern on isc_*", raw);

    const TenthClock bulk = TimeRawImport(databases, "bulk", RawBulkImport, "(b)", options);
    PrintRate("(b)   bulk, one transaction, prepared", bulk);

    std::printf("  ours/(a) %.3f   ours/(b) %.4f\n", ours.Rate() / raw.Rate(),
                ours.Rate() / bulk.Rate());
    PrintTenths("ours", ours);
    PrintTenths("(a)", raw);
    PrintTenths("(b)", bulk);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    TApplication application;
    try {
        const Options options = ParseOptions(argc, argv);
        FillStaffList(options.records);
        if (options.server) {
            RunAccess(("through the server " + options.host).c_str(), options.host, options);
        }
        if (options.embedded) {
            RunAccess("embedded", "", options);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "import: %s\n", error.what());
        return 1;
    }
    return 0;
}
