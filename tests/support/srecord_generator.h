// SPDX-License-Identifier: MIT
#pragma once

// Data files shaped like a real update, for the tests, the benchmarks and the shipped example: the
// 'Z' header line, an S0 record, S3 records of 16 data bytes at increasing addresses and an S7
// record, every line ended by CR LF and every checksum correct.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace tessavo::test_support {

struct SRecordFileOptions {
  std::size_t dataRecords = 400;  // S3 records
  std::uint32_t seed = 1;         // the data bytes are random but the same for the same seed
  std::uint32_t startAddress = 0x00080000;
  std::string headerLine = "ZTESSAVO-FW 4.2.1 A4";
  std::string moduleName = "tessavo-fw.bin";  // the S0 record's data
};

inline constexpr std::size_t DATA_BYTES_PER_RECORD = 16;

// How many data reports such a file takes in reports of the consoles' usual 2244 bytes, worked out
// from the file's shape alone, so that a test need not ask the updater's own batcher: the header
// line in a report of its own, the S0 record in one of its own, then the data records and the S7
// record in groups of 32 lines.
constexpr std::size_t ReportsForFile(std::size_t dataRecords) {
  constexpr std::size_t LINES_PER_REPORT = 32;
  return 2 + (dataRecords + 1 + LINES_PER_REPORT - 1) / LINES_PER_REPORT;
}

// One record without its line end: 'S', the type, the count, the address in as many bytes as the type
// takes, the data and the checksum (ones' complement of the low byte of the sum of all bytes before it).
std::string MakeSRecord(char type, std::uint32_t address, std::span<const std::uint8_t> data);

// Streams the file, so that even a file of hundreds of megabytes never sits in memory.
void WriteSRecordFile(std::ostream& out, const SRecordFileOptions& options);
std::string SRecordFileText(const SRecordFileOptions& options);

}  // namespace tessavo::test_support
