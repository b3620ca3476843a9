// SPDX-License-Identifier: MIT
#include "device/hidraw/hidraw_uevent.h"

#include <charconv>
#include <cstdint>

namespace tessavo {
namespace {

// Turns the text of sysfs attributes into ids, names and a port path, with no I/O of its own. The
// uevent parsers cut one line at a time off the front of a view and take the first line that
// starts with the key. ParseHidUevent hands the rest of that line to ParseHidId, which splits it
// at the colons and has ParseHexField check each part, so one bad part gives nothing at all.
// UsbPortPath stands apart and joins two checked strings.
constexpr std::string_view HID_ID_KEY = "HID_ID=";

// One hex field of at most 8 digits, all of it.
std::optional<std::uint32_t> ParseHexField(std::string_view field) {
  if (field.empty() || field.size() > 8) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // from_chars reports success even when it stops early: "C0x3" would pass as 0xC0 without the
  // check on `end`. A trailing '\r' is refused the same way.
  if (error != std::errc{} || end != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<HidAttributes> ParseHidId(std::string_view value) {
  const auto first = value.find(':');
  // A missing first colon is passed on as npos, because npos + 1 wraps to 0.
  const auto second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  const auto bus = ParseHexField(value.substr(0, first));
  const auto vendor = ParseHexField(value.substr(first + 1, second - first - 1));
  const auto product = ParseHexField(value.substr(second + 1));
  // The bus must parse too, though it is dropped. Ids come with eight digits but must fit 16 bits:
  // "0000C003" passes, "00010000" does not.
  if (!bus || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) {
    return std::nullopt;
  }
  return HidAttributes{.vendorId = static_cast<std::uint16_t>(*vendor),
                       .productId = static_cast<std::uint16_t>(*product)};
}

// The value of `key` (with its '='), or nothing when no line has it.
std::optional<std::string_view> FindValue(std::string_view uevent, std::string_view key) {
  while (!uevent.empty()) {
    const auto end = uevent.find('\n');
    std::string_view line = uevent.substr(0, end);
    // The last line may lack its '\n'. Without this case npos + 1 would wrap to 0 and the loop
    // would see the same text forever.
    uevent = end == std::string_view::npos ? std::string_view{} : uevent.substr(end + 1);
    if (line.starts_with(key)) {
      return line.substr(key.size());
    }
  }
  return std::nullopt;
}

std::string_view TrimLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

bool AllDigitsOrDots(std::string_view text) {
  return !text.empty() && text.front() != '.' && text.back() != '.' &&
         text.find_first_not_of("0123456789.") == std::string_view::npos &&
         text.find("..") == std::string_view::npos;
}

}  // namespace

HidUeventNames ParseHidUeventNames(std::string_view uevent) {
  HidUeventNames names;
  names.name = std::string(FindValue(uevent, "HID_NAME=").value_or(""));
  names.uniq = std::string(FindValue(uevent, "HID_UNIQ=").value_or(""));
  names.phys = std::string(FindValue(uevent, "HID_PHYS=").value_or(""));
  return names;
}

std::optional<std::string> UsbPortPath(std::string_view busnum, std::string_view devpath) {
  busnum = TrimLineEnd(busnum);
  devpath = TrimLineEnd(devpath);
  if (!AllDigitsOrDots(busnum) || busnum.find('.') != std::string_view::npos || !AllDigitsOrDots(devpath)) {
    return std::nullopt;
  }
  return std::string(busnum) + "-" + std::string(devpath);
}

std::optional<HidAttributes> ParseHidUevent(std::string_view uevent) {
  while (!uevent.empty()) {
    const auto end = uevent.find('\n');
    std::string_view line = uevent.substr(0, end);
    uevent = end == std::string_view::npos ? std::string_view{} : uevent.substr(end + 1);
    if (line.starts_with(HID_ID_KEY)) {
      line.remove_prefix(HID_ID_KEY.size());
      return ParseHidId(line);
    }
  }
  return std::nullopt;
}

}  // namespace tessavo
