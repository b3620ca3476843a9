// SPDX-License-Identifier: MIT
// The virtual bus frame reader on arbitrary byte streams cut into arbitrary pieces: the frames (and
// the protocol error) must not depend on how the stream was cut, must match a plain reading of the
// layout, and must encode back to the bytes they came from; device descriptions likewise.
//
// Input: one byte that picks how the stream is cut, then the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/bus/bus_frame.h"
#include "fuzz/fuzz_require.h"
#include "transfer/wire_format.h"

namespace tessavo::fuzz {
namespace {

using bus::FrameReader;

struct Reading {
  std::vector<FrameReader::Frame> frames;
  FrameReader::Status last = FrameReader::Status::NeedMore;
};

// Takes what the reader has ready after each piece, as a reader of a socket does.
void Drain(FrameReader& reader, Reading& reading) {
  FrameReader::Frame frame;
  for (;;) {
    reading.last = reader.Next(frame);
    if (reading.last != FrameReader::Status::FrameReady) {
      return;
    }
    reading.frames.push_back(frame);
  }
}

void FeedExact(FrameReader& reader, std::span<const std::uint8_t> piece) {
  const auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(piece.size());
  std::copy(piece.begin(), piece.end(), copy.get());
  reader.Feed(std::span<const std::uint8_t>(copy.get(), piece.size()));
}

Reading ReadInPieces(std::span<const std::uint8_t> stream, std::uint8_t seed) {
  FrameReader reader;
  Reading reading;
  // A small generator of piece lengths from 0 (an empty read) to 31 bytes; seed 0 feeds byte by byte.
  std::uint32_t state = seed * 2654435761U + 1U;
  std::size_t at = 0;
  while (at < stream.size()) {
    state ^= state << 13U;
    state ^= state >> 17U;
    state ^= state << 5U;
    const std::size_t length = seed == 0 ? 1 : std::min<std::size_t>(state % 32U, stream.size() - at);
    FeedExact(reader, stream.subspan(at, length));
    at += length;
    Drain(reader, reading);
  }
  Drain(reader, reading);
  return reading;
}

Reading ReadAtOnce(std::span<const std::uint8_t> stream) {
  FrameReader reader;
  Reading reading;
  FeedExact(reader, stream);
  Drain(reader, reading);
  // Once in error, a reader stays in error whatever follows.
  if (reading.last == FrameReader::Status::ProtocolError) {
    FeedExact(reader, stream);
    FrameReader::Frame frame;
    FUZZ_REQUIRE(reader.Next(frame) == FrameReader::Status::ProtocolError);
  }
  return reading;
}

// The layout read plainly: kind, a zero byte, the body length, the body.
Reading ReadPlainly(std::span<const std::uint8_t> stream) {
  Reading reading;
  std::size_t at = 0;
  while (stream.size() - at >= bus::FRAME_HEADER_LENGTH) {
    const std::uint8_t kind = stream[at];
    if ((kind != 'D' && kind != 'O' && kind != 'I') || stream[at + 1] != 0) {
      reading.last = FrameReader::Status::ProtocolError;
      return reading;
    }
    const std::size_t length = LoadU16Le(&stream[at + 2]);
    if (stream.size() - at - bus::FRAME_HEADER_LENGTH < length) {
      break;
    }
    const auto body = stream.subspan(at + bus::FRAME_HEADER_LENGTH, length);
    reading.frames.push_back({static_cast<bus::FrameKind>(kind), {body.begin(), body.end()}});
    at += bus::FRAME_HEADER_LENGTH + length;
  }
  reading.last = FrameReader::Status::NeedMore;
  return reading;
}

bool Same(const Reading& a, const Reading& b) {
  if (a.last != b.last || a.frames.size() != b.frames.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    if (a.frames[i].kind != b.frames[i].kind || a.frames[i].body != b.frames[i].body) {
      return false;
    }
  }
  return true;
}

void CheckDescription(const FrameReader::Frame& frame, std::span<const std::uint8_t> encoded) {
  const auto description = bus::DecodeDescription(frame.body);
  const bool sound = frame.body.size() >= bus::DESCRIPTION_LENGTH && LoadU16Le(&frame.body[4]) != 0 &&
                     LoadU16Le(&frame.body[6]) != 0;
  FUZZ_REQUIRE(description.has_value() == sound);
  if (!description) {
    return;
  }
  FUZZ_REQUIRE(description->vendorId == LoadU16Le(&frame.body[0]));
  FUZZ_REQUIRE(description->productId == LoadU16Le(&frame.body[2]));
  const auto body = std::span<const std::uint8_t>(frame.body).subspan(bus::DESCRIPTION_LENGTH);
  const bool extended = std::ranges::find(body, std::uint8_t{0}) != body.end();
  if (!extended) {
    // A description of the first form: the name is the rest of the body, and encodes back exactly.
    FUZZ_REQUIRE(description->productName.size() == body.size());
    FUZZ_REQUIRE(std::ranges::equal(bus::EncodeDescription(*description), encoded));
    return;
  }
  // With serial number and port: the texts hold no 0 byte, and what is decoded survives a round trip.
  for (const std::string* text :
       {&description->productName, &description->serialNumber, &description->port}) {
    FUZZ_REQUIRE(text->find('\0') == std::string::npos);
  }
  const std::vector<std::uint8_t> again = bus::EncodeDescription(*description);
  const auto decodedAgain =
      bus::DecodeDescription(std::span<const std::uint8_t>(again).subspan(bus::FRAME_HEADER_LENGTH));
  FUZZ_REQUIRE(decodedAgain.has_value());
  FUZZ_REQUIRE(decodedAgain->productName == description->productName);
  FUZZ_REQUIRE(decodedAgain->serialNumber == description->serialNumber);
  FUZZ_REQUIRE(decodedAgain->port == description->port);
}

}  // namespace
}  // namespace tessavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo::fuzz;
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const Reading plain = ReadPlainly(stream);
  const Reading atOnce = ReadAtOnce(stream);
  FUZZ_REQUIRE(Same(atOnce, plain));
  FUZZ_REQUIRE(Same(ReadInPieces(stream, data[0]), plain));

  std::size_t at = 0;
  for (const auto& frame : plain.frames) {
    const std::size_t length = tessavo::bus::FRAME_HEADER_LENGTH + frame.body.size();
    const auto encoded = stream.subspan(at, length);
    FUZZ_REQUIRE(std::ranges::equal(tessavo::bus::EncodeFrame(frame.kind, frame.body), encoded));
    if (frame.kind == tessavo::bus::FrameKind::Description) {
      CheckDescription(frame, encoded);
    }
    at += length;
  }
  return 0;
}
