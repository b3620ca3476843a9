// SPDX-License-Identifier: MIT
#pragma once

// What the terminal front end needs to know of, or set up on, the process's standard streams.

namespace tessavo::cli {

// Whether stderr is a terminal (only then is there a progress bar).
bool StderrIsTerminal();

// Before anything is printed: on POSIX a reader of our output that goes away must not kill us with
// SIGPIPE in the middle of closing the device (a failed write is all it should be); on Windows the
// console takes UTF-8 and our own line-clearing sequence.
void PrepareStandardStreams();

}  // namespace tessavo::cli
