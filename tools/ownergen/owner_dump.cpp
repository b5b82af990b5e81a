/*
 * Reads an owner.dat in chunks of kOwnerRecordSize bytes, prints each whole record as a CSV row
 * with its names converted from code page 1251 to UTF-8, and remembers the first record index of
 * each id so it can report repeats. A trailing partial record or any repeated id makes the result
 * 2.
 */
#include "tools/ownergen/owner_dump.h"

#include "converter/owner_record.h"
#include "converter/read_only_file.h"
#include "platform/text/cp1251.h"

#include <unordered_map>
#include <vector>

namespace {

std::string CsvField(const std::string& cp1251) {
    const std::string text = Cp1251ToQString(cp1251).toStdString();
    // Fields holding a comma, quote, CR or LF are quoted with inner quotes doubled, so Ivanov,
    // "Jr" becomes "Ivanov, ""Jr""".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

void PrintRecord(const TStaffRecord& record, std::ostream& out) {
    out << record.Id << ',' << CsvField(record.LastName) << ',' << CsvField(record.FirstName) << ','
        << CsvField(record.MiddleName) << ',' << record.Card << '\n';
}

} // namespace

int DumpOwnerFile(const std::string& path, std::ostream& out, std::ostream& problems) {
    ReadOnlyFile file;
    if (!file.Open(path)) {
        problems << path << ": not a readable file\n";
        return 1;
    }
    out << "id,last_name,first_name,middle_name,card\n";
    std::unordered_map<int32_t, int64_t> firstRecordOfId;
    int64_t records = 0;
    int64_t repeated = 0;
    std::vector<unsigned char> record(kOwnerRecordSize);
    for (;;) {
        const int64_t got = file.Read(record.data(), record.size());
        if (got < 0) {
            problems << path << ": read error after record " << records << "\n";
            return 1;
        }
        if (got < static_cast<int64_t>(kOwnerRecordSize)) {
            if (got > 0) {
                problems << path << ": " << got << " bytes after record " << records
                         << " do not form a whole record\n";
            }
            break;
        }
        const TStaffRecord parsed =
            ParseOwnerRecord(OwnerRecordBytes(record.data(), record.size()));
        PrintRecord(parsed, out);
        // emplace leaves an existing entry alone, so each repeat is reported against the first
        // record with that id.
        const auto [first, isNew] = firstRecordOfId.emplace(parsed.Id, records);
        if (!isNew) {
            problems << path << ": record " << records << " repeats id " << parsed.Id
                     << " of record " << first->second << "\n";
            ++repeated;
        }
        ++records;
    }
    // A size that is not a multiple of the record size means a partial tail: three 158-byte
    // records with 10 bytes cut off come to 464 bytes, and 464 % 158 is 148.
    const bool refused = repeated > 0 || file.Size() % static_cast<int64_t>(kOwnerRecordSize) != 0;
    if (refused) {
        problems << path << ": an import would refuse this file\n";
    }
    return refused ? 2 : 0;
}
