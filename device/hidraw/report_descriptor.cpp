// SPDX-License-Identifier: MIT
#include "device/hidraw/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tessavo {
namespace {

// Item prefix: bits 0-1 data size (0, 1, 2 or 4 bytes), bits 2-3 type, bits 4-7 tag.
constexpr std::uint8_t LONG_ITEM_PREFIX = 0xFE;
enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

constexpr std::uint8_t MAIN_INPUT = 0x8;
constexpr std::uint8_t MAIN_OUTPUT = 0x9;
constexpr std::uint8_t MAIN_COLLECTION = 0xA;
constexpr std::uint8_t MAIN_END_COLLECTION = 0xC;

constexpr std::uint8_t GLOBAL_REPORT_SIZE = 0x7;
constexpr std::uint8_t GLOBAL_REPORT_ID = 0x8;
constexpr std::uint8_t GLOBAL_REPORT_COUNT = 0x9;
constexpr std::uint8_t GLOBAL_PUSH = 0xA;
constexpr std::uint8_t GLOBAL_POP = 0xB;

// Real descriptors push a level or two; anything deeper is garbage, and the stack must stay small.
constexpr std::size_t MAX_PUSH_DEPTH = 16;
// A report length, with its ID byte, must fit the 16 bits the HID capabilities have for it.
constexpr std::uint64_t MAX_REPORT_DATA_BITS = std::uint64_t{0xFFFF - 1} * 8;
// One slot for each value of the one-byte report ID; slot 0 collects the fields of a descriptor
// that declares no IDs.
constexpr std::size_t REPORT_IDS = 256;

// The global items that bear on a report's length. They stay in force from field to field until
// another item changes them, and push and pop save and restore all three together.
struct GlobalState {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint8_t reportId = 0;
};

struct Item {
  ItemType type{};
  std::uint8_t tag = 0;
  std::uint32_t value = 0;
};

// The two size bits cannot say 3 bytes: code 3 stands for 4.
std::size_t DataSize(std::uint8_t prefix) {
  const std::size_t code = prefix & 0x03U;
  return code == 3 ? 4 : code;
}

// Makes one pass over the descriptor. NextItem decodes an item and moves the position, then Apply
// acts on it: size, count and ID items only change the globals, while Input and Output add size x
// count bits to the report of the current ID. The first error ends the pass. The counters are
// never reset, so an object serves one Run, and the bytes are borrowed and must outlive it.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> descriptor) : m_bytes(descriptor) {}

  DescriptorParse Run() {
    if (m_bytes.empty()) {
      return Fail(DescriptorError::Empty);
    }
    while (m_position < m_bytes.size()) {
      Item item;
      if (const DescriptorError error = NextItem(item); error != DescriptorError::None) {
        return Fail(error);
      }
      if (const DescriptorError error = Apply(item); error != DescriptorError::None) {
        return Fail(error);
      }
    }
    if (m_collectionDepth != 0) {
      return Fail(DescriptorError::UnbalancedCollection);
    }
    DescriptorParse result;
    result.layout.inputReportByteLength = LongestReport(m_inputBits);
    result.layout.outputReportByteLength = LongestReport(m_outputBits);
    result.layout.numberedReports = m_numbered;
    return result;
  }

 private:
  // A failed parse carries a zeroed layout, so nothing counted before the error gets out.
  static DescriptorParse Fail(DescriptorError error) { return DescriptorParse{.layout = {}, .error = error}; }

  DescriptorError NextItem(Item& item) {
    const std::uint8_t prefix = m_bytes[m_position];
    // Has to come before the prefix is split: read as a short item, 0xFE would be two data bytes
    // of the reserved type and end in another error.
    if (prefix == LONG_ITEM_PREFIX) {
      return DescriptorError::LongItem;
    }
    const std::size_t size = DataSize(prefix);
    // Run calls this only while m_position is inside the descriptor, so the subtraction cannot
    // wrap. What is left after the prefix must hold all the data bytes.
    if (m_bytes.size() - m_position - 1 < size) {
      return DescriptorError::TruncatedItem;
    }
    item.type = static_cast<ItemType>((prefix >> 2U) & 0x03U);
    item.tag = static_cast<std::uint8_t>(prefix >> 4U);
    item.value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Data is little-endian: the bytes 0x2C 0x01 give 0x012C, which is 300. An item without data
      // keeps the value 0.
      item.value |= static_cast<std::uint32_t>(m_bytes[m_position + 1 + i]) << (8U * i);
    }
    m_position += 1 + size;
    return DescriptorError::None;
  }

  DescriptorError Apply(const Item& item) {
    switch (item.type) {
      case ItemType::Main:
        return ApplyMain(item);
      case ItemType::Global:
        return ApplyGlobal(item);
      case ItemType::Local:
        return DescriptorError::None;  // usages say what the fields mean, not how long they are
      case ItemType::Reserved:
        break;
    }
    return DescriptorError::ReservedItem;
  }

  DescriptorError ApplyMain(const Item& item) {
    switch (item.tag) {
      case MAIN_INPUT:
        // The item's own flags are not looked at, since constant padding takes up room in the
        // report like any other field.
        return AddField(m_inputBits);
      case MAIN_OUTPUT:
        return AddField(m_outputBits);
      case MAIN_COLLECTION:
        ++m_collectionDepth;
        return DescriptorError::None;
      case MAIN_END_COLLECTION:
        if (m_collectionDepth == 0) {
          return DescriptorError::UnbalancedCollection;
        }
        --m_collectionDepth;
        return DescriptorError::None;
      default:
        return DescriptorError::None;  // Feature reports do not travel through reads and writes
    }
  }

  DescriptorError ApplyGlobal(const Item& item) {
    switch (item.tag) {
      case GLOBAL_REPORT_SIZE:
        m_globals.reportSize = item.value;
        return DescriptorError::None;
      case GLOBAL_REPORT_COUNT:
        m_globals.reportCount = item.value;
        return DescriptorError::None;
      case GLOBAL_REPORT_ID:
        // An ID item without data has the value 0 and is refused here as well. The upper bound
        // keeps the narrowed ID a valid index into the bit counters.
        if (item.value == 0 || item.value >= REPORT_IDS) {
          return DescriptorError::BadReportId;
        }
        m_globals.reportId = static_cast<std::uint8_t>(item.value);
        // Not part of the globals, so a later pop does not take it back: one ID item makes the
        // whole descriptor numbered.
        m_numbered = true;
        return DescriptorError::None;
      case GLOBAL_PUSH:
        if (m_stack.size() >= MAX_PUSH_DEPTH) {
          return DescriptorError::UnbalancedPushPop;
        }
        m_stack.push_back(m_globals);
        return DescriptorError::None;
      case GLOBAL_POP:
        if (m_stack.empty()) {
          return DescriptorError::UnbalancedPushPop;
        }
        // The report ID comes back too, so later fields count towards the report that was current
        // at the push.
        m_globals = m_stack.back();
        m_stack.pop_back();
        return DescriptorError::None;
      default:
        return DescriptorError::None;
    }
  }

  // Both factors are 32-bit, so their product cannot overflow 64 bits; the limit keeps the sum small.
  DescriptorError AddField(std::array<std::uint64_t, REPORT_IDS>& bits) const {
    const std::uint64_t fieldBits = std::uint64_t{m_globals.reportSize} * m_globals.reportCount;
    std::uint64_t& total = bits[m_globals.reportId];
    // Checked before adding, so a total never passes 524272 bits, which is 65534 bytes and leaves
    // room for the ID byte. The fields of one ID add up over the whole descriptor, even when other
    // IDs come in between.
    if (fieldBits > MAX_REPORT_DATA_BITS || total + fieldBits > MAX_REPORT_DATA_BITS) {
      return DescriptorError::ReportTooLong;
    }
    total += fieldBits;
    return DescriptorError::None;
  }

  static std::uint16_t LongestReport(const std::array<std::uint64_t, REPORT_IDS>& bits) {
    const std::uint64_t longest = *std::max_element(bits.begin(), bits.end());
    // No ID byte is added here, so that 0 can mean the device has no such report.
    if (longest == 0) {
      return 0;
    }
    // Rounds up to whole bytes and adds the ID byte: 504 bits give 63 + 1 = 64, and 12 bits give 2
    // + 1 = 3. The largest total gives 65535, so the cast loses nothing.
    return static_cast<std::uint16_t>((longest + 7) / 8 + 1);
  }

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_position = 0;
  GlobalState m_globals;
  std::vector<GlobalState> m_stack;
  std::size_t m_collectionDepth = 0;
  bool m_numbered = false;
  std::array<std::uint64_t, REPORT_IDS> m_inputBits{};
  std::array<std::uint64_t, REPORT_IDS> m_outputBits{};
};

}  // namespace

DescriptorParse ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
  return Parser(descriptor).Run();
}

std::string_view DescribeDescriptorError(DescriptorError error) {
  // There is no default case, so a compiler that checks enum switches can point out an error
  // without a text. The return at the end serves values outside the enum.
  switch (error) {
    case DescriptorError::None:
      return "no error";
    case DescriptorError::Empty:
      return "empty report descriptor";
    case DescriptorError::TruncatedItem:
      return "report descriptor item truncated";
    case DescriptorError::LongItem:
      return "long item in report descriptor";
    case DescriptorError::ReservedItem:
      return "reserved item type in report descriptor";
    case DescriptorError::BadReportId:
      return "invalid report ID in report descriptor";
    case DescriptorError::ReportTooLong:
      return "report longer than 65535 bytes in report descriptor";
    case DescriptorError::UnbalancedCollection:
      return "unbalanced collection in report descriptor";
    case DescriptorError::UnbalancedPushPop:
      return "unbalanced push or pop in report descriptor";
  }
  return "malformed report descriptor";
}

}  // namespace tessavo
