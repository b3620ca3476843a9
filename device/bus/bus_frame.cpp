// SPDX-License-Identifier: MIT
#include "device/bus/bus_frame.h"

#include <algorithm>

#include "transfer/gcc_false_positive.h"
#include "transfer/wire_format.h"

namespace tessavo::bus {
namespace {

// A new FrameKind must be added here too, or DecodeHeader refuses it and the reader goes into its
// lasting error.
bool IsKnownKind(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(FrameKind::Description) ||
         kind == static_cast<std::uint8_t>(FrameKind::OutputReport) ||
         kind == static_cast<std::uint8_t>(FrameKind::InputReport);
}

}  // namespace

// Byte 1 stays 0, as DecodeHeader demands. The length is cut to 16 bits, which is why the caller
// must keep to MAX_BODY_LENGTH: 64 is stored as 40 00 (hex), but 65536 would be announced as 0.
std::array<std::uint8_t, FRAME_HEADER_LENGTH> EncodeHeader(FrameKind kind, std::size_t bodyLength) {
  std::array<std::uint8_t, FRAME_HEADER_LENGTH> header{static_cast<std::uint8_t>(kind), 0, 0, 0};
  StoreU16Le(&header[2], static_cast<std::uint16_t>(bodyLength));
  return header;
}

// GCC 12 sees the body appended past the header's end of the new vector (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN2("-Warray-bounds", "-Wstringop-overread")
std::vector<std::uint8_t> EncodeFrame(FrameKind kind, std::span<const std::uint8_t> body) {
  const auto header = EncodeHeader(kind, body.size());
  std::vector<std::uint8_t> frame(header.begin(), header.end());
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}
TESSAVO_GCC_FALSE_POSITIVE_END

std::vector<std::uint8_t> EncodeDescription(const Description& description) {
  // The four numbers have fixed offsets in these 8 bytes and the texts are appended behind them.
  // Texts and separators together may take at most 65535 - 8 = 65527 bytes.
  std::vector<std::uint8_t> body(DESCRIPTION_LENGTH);
  StoreU16Le(&body[0], description.vendorId);
  StoreU16Le(&body[2], description.productId);
  StoreU16Le(&body[4], description.inputReportByteLength);
  StoreU16Le(&body[6], description.outputReportByteLength);
  body.insert(body.end(), description.productName.begin(), description.productName.end());
  // Without serial number and port the frame stays what every host understands.
  if (!description.serialNumber.empty() || !description.port.empty()) {
    // Both fields are written even if one is empty, because a text is known only by its position.
    // Name "Pad", no serial number and port "p1" give "Pad" 0 0 "p1"; with one 0 byte fewer, "p1"
    // would be read as the serial number.
    for (const std::string* field : {&description.serialNumber, &description.port}) {
      body.push_back(0);
      body.insert(body.end(), field->begin(), field->end());
    }
  }
  return EncodeFrame(FrameKind::Description, body);
}

std::optional<FrameHeader> DecodeHeader(std::span<const std::uint8_t, FRAME_HEADER_LENGTH> header) {
  if (!IsKnownKind(header[0]) || header[1] != 0) {
    return std::nullopt;
  }
  return FrameHeader{static_cast<FrameKind>(header[0]), LoadU16Le(&header[2])};
}

std::optional<Description> DecodeDescription(std::span<const std::uint8_t> body) {
  if (body.size() < DESCRIPTION_LENGTH) {
    return std::nullopt;
  }
  Description description;
  description.vendorId = LoadU16Le(&body[0]);
  description.productId = LoadU16Le(&body[2]);
  description.inputReportByteLength = LoadU16Le(&body[4]);
  description.outputReportByteLength = LoadU16Le(&body[6]);
  // Each report starts with its ID, so even the shortest has one byte.
  if (description.inputReportByteLength == 0 || description.outputReportByteLength == 0) {
    return std::nullopt;
  }
  // The texts end at a 0 byte (none of them holds one) or at the end of the body.
  std::string* const fields[] = {&description.productName, &description.serialNumber, &description.port};
  auto next = body.begin() + DESCRIPTION_LENGTH;
  for (std::string* field : fields) {
    const auto end = std::find(next, body.end(), std::uint8_t{0});
    field->assign(next, end);
    // No separator follows, so this was the last text and the remaining fields stay empty;
    // stepping on would move past the end of the body. A body that ends in a 0 byte is fine: the
    // next text is then empty and the loop stops there.
    if (end == body.end()) {
      break;
    }
    next = end + 1;
  }
  return description;
}

void FrameReader::Feed(std::span<const std::uint8_t> bytes) {
  // Nothing is decoded after an error, so keeping further bytes would only make the buffer grow.
  if (m_error) {
    return;
  }
  // Drop what earlier frames consumed before growing, so the buffer stays one frame long.
  if (m_consumed > 0) {
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_consumed));
    m_consumed = 0;
  }
  m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
}

FrameReader::Status FrameReader::Next(Frame& frame) {
  FrameView view;
  const Status status = Next(view);
  // On any other status the caller's frame is left as it was.
  if (status == Status::FrameReady) {
    frame.kind = view.kind;
    frame.body.assign(view.body.begin(), view.body.end());
  }
  return status;
}

FrameReader::Status FrameReader::Next(FrameView& frame) {
  if (m_error) {
    return Status::ProtocolError;
  }
  const std::size_t available = m_pending.size() - m_consumed;
  if (available < FRAME_HEADER_LENGTH) {
    return Status::NeedMore;
  }
  const std::uint8_t* start = m_pending.data() + m_consumed;
  const auto header =
      DecodeHeader(std::span<const std::uint8_t, FRAME_HEADER_LENGTH>(start, FRAME_HEADER_LENGTH));
  if (!header) {
    // The stream has no marker at which a next frame could be found, so the error is final.
    m_error = true;
    return Status::ProtocolError;
  }
  // Nothing is consumed yet: the same header is decoded again once more bytes are fed. With 70
  // bytes pending and frames of 4 + 64, the first call returns a frame and the second finds 2
  // bytes and needs more.
  if (available < FRAME_HEADER_LENGTH + header->bodyLength) {
    return Status::NeedMore;
  }
  frame.kind = header->kind;
  frame.body = std::span<const std::uint8_t>(start + FRAME_HEADER_LENGTH, header->bodyLength);
  // Only the position moves. Erasing the bytes here would shift the buffer under the view just
  // returned, so that is left to the next Feed.
  m_consumed += FRAME_HEADER_LENGTH + header->bodyLength;
  return Status::FrameReady;
}

}  // namespace tessavo::bus
