#pragma once

#include <ostream>
#include <string>

// Prints every whole record of an owner.dat, in file order, as UTF-8 CSV with the header
// "id,last_name,first_name,middle_name,card". What an import would refuse (a truncated last
// record, a repeated id) is reported on problems after the records.
// Returns 0 when the file is importable, 1 when it cannot be read, 2 when it is refused.
int DumpOwnerFile(const std::string& path, std::ostream& out, std::ostream& problems);
