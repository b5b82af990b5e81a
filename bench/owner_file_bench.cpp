// Reading owner.dat: LoadStaff against plain sequential reads of the same 158-byte records,
// and where the time of LoadStaff goes (parsing, sort keys, halving search, shifting).
//
//   owner_file_bench [records] [--shuffled]

#include "converter/SData.h"
#include "converter/owner_record.h"
#include "platform/text/locale_compare.h"
#include "tools/ownergen/owner_file_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The best of a few runs, so that a busy neighbour on the machine spoils less.
template <typename Work> double BestOf(int runs, Work work) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, MillisecondsSince(start));
    }
    return best;
}

// Plain sequential reads of whole records, no list: the floor for reading the file.
int64_t ReadRaw(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    unsigned char record[kOwnerRecordSize];
    int64_t sum = 0;
    while (std::fread(record, 1, sizeof record, file) == sizeof record) {
        int32_t id = 0;
        std::memcpy(&id, record, sizeof id);
        sum += id;
    }
    std::fclose(file);
    return sum;
}

// How many entries the sorted list moves in all: for each insertion, the entries already
// present that sort after the new one.
int64_t EntriesShifted(const std::vector<TStaffRecord>& records, const TStaffList& list) {
    const int count = list.Count();
    std::vector<int> rankOfId;
    std::vector<std::pair<int32_t, int>> ranks;
    for (int i = 0; i < count; ++i) {
        ranks.emplace_back(list.Items(i)->Record().Id, i);
    }
    std::sort(ranks.begin(), ranks.end());
    std::vector<int> tree(static_cast<size_t>(count) + 1, 0); // counts of inserted ranks
    int64_t shifted = 0;
    int inserted = 0;
    for (const TStaffRecord& record : records) {
        const auto found =
            std::lower_bound(ranks.begin(), ranks.end(), std::make_pair(record.Id, 0));
        const int rank = found->second;
        int notAfter = 0;
        for (int i = rank + 1; i > 0; i -= i & -i) {
            notAfter += tree[static_cast<size_t>(i)];
        }
        shifted += inserted - notAfter;
        for (int i = rank + 1; i <= count; i += i & -i) {
            ++tree[static_cast<size_t>(i)];
        }
        ++inserted;
    }
    return shifted;
}

} // namespace

int main(int argc, char** argv) {
    OwnerFileOptions options;
    options.count = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shuffled") == 0) {
            options.shuffleIds = true;
        } else {
            options.count = std::atoi(argv[i]);
        }
    }
    char folder[] = "/tmp/owner_file_bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/owner.dat";
    std::string error;
    if (!WriteOwnerFile(path, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<TStaffRecord> records = MakeOwnerRecords(options);
    std::printf("owner.dat: %d records, %.1f MB, ids %s in file order\n", options.count,
                options.count * double(kOwnerRecordSize) / 1e6,
                options.shuffleIds ? "shuffled" : "ascending");

    ReadRaw(path); // warm the page cache for both readers alike
    bool loaded = false;
    const double loadMs = BestOf(3, [&] { loaded = LoadStaff(path); });
    int64_t sum = 0;
    const double rawMs = BestOf(3, [&] { sum += ReadRaw(path); });
    if (!loaded || StaffList->Count() != options.count) {
        std::fprintf(stderr, "LoadStaff failed\n");
        return 1;
    }
    std::printf("LoadStaff:                 %9.1f ms\n", loadMs);
    std::printf("raw sequential reads:      %9.1f ms\n", rawMs);
    std::printf("ratio LoadStaff / raw:     %9.1f\n\n", loadMs / rawMs);

    // Where the time of LoadStaff goes.
    std::vector<std::string> texts;
    for (const TStaffRecord& record : records) {
        texts.push_back(std::to_string(record.Id));
    }
    const double keysMs = BestOf(3, [&] {
        for (const std::string& text : texts) {
            TextSortKey key(text);
        }
    });
    const double insertMs = BestOf(3, [&] {
        TStaffList list;
        for (const TStaffRecord& record : records) {
            list.AddRec(record);
        }
    });
    const double findMs = BestOf(3, [&] {
        int index = 0;
        for (const std::string& text : texts) {
            StaffList->Find(text, index);
        }
    });
    const double appendMs = BestOf(3, [&] {
        TFCStringList unsorted; // the same entries and items, appended: no search, no shift
        for (const TStaffRecord& record : records) {
            unsorted.AddObject(std::to_string(record.Id), std::make_unique<TStaffItem>(record));
        }
    });
    const int64_t shifted = EntriesShifted(records, *StaffList);
    const double shiftMs = std::max(0.0, insertMs - findMs - appendMs);
    std::printf("inserting the records into a TStaffList alone: %9.1f ms\n", insertMs);
    std::printf("  sort keys of the id texts alone:             %9.1f ms\n", keysMs);
    std::printf("  halving search of every id text (Find):      %9.1f ms\n", findMs);
    std::printf("  appending to an unsorted owning list:        %9.1f ms\n", appendMs);
    std::printf("  left for shifting (insert - find - append):  %9.1f ms\n", shiftMs);
    std::printf("  entries shifted: %lld in all, %.0f per insertion\n",
                static_cast<long long>(shifted), double(shifted) / options.count);
    std::printf("share of the list insertion in LoadStaff:   %5.1f %%\n", 100 * insertMs / loadMs);
    std::printf("share of the shifting in LoadStaff:         %5.1f %%\n\n", 100 * shiftMs / loadMs);

    // Why sorted lists keep a sort key per entry: one comparison each way.
    const int comparisons = 1000000;
    const std::string a = "100234";
    const std::string b = "100243";
    const TextSortKey keyA(a);
    const TextSortKey keyB(b);
    int sink = 0;
    const double directMs = BestOf(3, [&] {
        for (int i = 0; i < comparisons; ++i) {
            sink += LocaleCompareText(a, b);
        }
    });
    const double keyedMs = BestOf(3, [&] {
        for (int i = 0; i < comparisons; ++i) {
            sink += keyA.Compare(keyB);
        }
    });
    std::printf("one comparison, collator on the texts:  %7.1f ns\n", directMs * 1e6 / comparisons);
    std::printf("one comparison, sort keys:              %7.1f ns\n", keyedMs * 1e6 / comparisons);
    std::printf("ratio collator / keys:                  %7.1f\n", directMs / keyedMs);

    std::filesystem::remove_all(folder);
    return sum == 0 && sink == 42 ? 2 : 0; // keep the measured work from being dropped
}
