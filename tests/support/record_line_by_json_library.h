// SPDX-License-Identifier: MIT
#pragma once

// A record line read through a whole JSON library into a document, then field by field: slow, and
// plainly right. The reader of the ledger, which reads in one pass, is held to it.

#include <optional>
#include <string_view>

#include "transfer/update_record_reading.h"

namespace tessavo::testing {

std::optional<RecordedLine> RecordLineByJsonLibrary(std::string_view line);

}  // namespace tessavo::testing
