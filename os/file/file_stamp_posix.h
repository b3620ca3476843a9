// SPDX-License-Identifier: MIT
#pragma once

// Which file an open descriptor is, how long, and when it was last written, as the system says: the
// data file's watch and the record's reader alike.

#include <sys/stat.h>

#include "transfer/data_file_source.h"

namespace tessavo {

FileStamp StampOf(const struct stat& status);

}  // namespace tessavo
