// SPDX-License-Identifier: MIT
#include "tests/core/one_byte_batcher.h"

namespace tessavo::test_support {
namespace {

constexpr int END = -1;
constexpr int CR = 0x0D;

}  // namespace

OneByteBatcher::OneByteBatcher(std::string_view file, std::size_t reportLength)
    : m_file(file), m_report(reportLength, 0) {}

int OneByteBatcher::Read() {
  if (m_readPos == m_file.size()) {
    return END;
  }
  return static_cast<unsigned char>(m_file[m_readPos++]);
}

void OneByteBatcher::Store(int byte) {
  m_report.at(m_reportPos++) = static_cast<std::uint8_t>(byte);
}

bool OneByteBatcher::FillNextReport() {
  m_reportPos = 3;
  bool more = true;
  int type3Count = 0;
  while (more) {
    // Skip to the start of a record.
    int byte = Read();
    while (byte != 'S' && byte != 'Z') {
      if (byte == END) {
        return false;
      }
      byte = Read();
    }
    // The first 'Z' line of a transfer is the header, and closes its report.
    if (awaitingHeader && byte == 'Z') {
      awaitingHeader = false;
      headerJustSent = true;
      more = false;
    } else if (!awaitingHeader) {
      headerJustSent = false;
    }
    Store(byte);
    byte = Read();
    // The type character.
    if (byte == '3' && type3Count != 31) {
      ++type3Count;
    } else {
      more = false;
    }
    if (byte == END) {
      return false;
    }
    Store(byte);
    byte = Read();
    // The rest of the line up to its CR, which is not stored.
    while (byte != CR) {
      if (byte == END) {
        return false;
      }
      Store(byte);
      byte = Read();
    }
    // The byte after the CR, the LF, is dropped whatever it is.
    Read();
  }
  return true;
}

}  // namespace tessavo::test_support
