// SPDX-License-Identifier: MIT
#pragma once

// Which file an open handle is, how long, and when it was last written, as the system says: the
// data file's watch and the record's reader alike; nothing when the system cannot tell.

#include <windows.h>

#include <optional>

#include "transfer/data_file_source.h"

namespace tessavo {

std::optional<FileStamp> StampOf(HANDLE handle);

}  // namespace tessavo
