/*
 * Defines the converter's shared process-wide state, starting as null and zero.
 */
#include "converter/converter_state.h"

std::unique_ptr<TIntStrList> GroupList;
int32_t GroupId = 0;
int32_t ProgressCount = 0;
