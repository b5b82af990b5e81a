#pragma once

#include "support/lists/int_str_list.h"

#include <cstdint>
#include <memory>

// State shared by the converter's main window and its data operations, process-wide.

// The access groups, group name to group id. The main window creates it when it is built;
// LoadGroups fills it. Null until then.
extern std::unique_ptr<TIntStrList> GroupList;
// The id of the access group chosen for the current import run.
extern int32_t GroupId;
// The number of staff records completely written in the current run.
extern int32_t ProgressCount;
