// SPDX-License-Identifier: MIT
#include "transfer/record_merge.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <string_view>

namespace tessavo {
namespace {

// Only lines of the same moment are told apart by the digest; the same line gives the same digest
// on every machine (the bytes are taken as little-endian words, whatever the processor).
std::uint64_t Digest(std::string_view text) {
  constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = text.size() * MULTIPLIER;
  std::size_t at = 0;
  const auto mix = [&hash](std::uint64_t word) {
    hash ^= word;
    hash *= MULTIPLIER;
    hash ^= hash >> 29;
  };
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    for (std::size_t byte = 0; byte < 8; ++byte) {
      word |= std::uint64_t{static_cast<unsigned char>(text[at + byte])} << (8 * byte);
    }
    mix(word);
  }
  std::uint64_t rest = 0;
  for (std::size_t byte = 0; at + byte < text.size(); ++byte) {
    rest |= std::uint64_t{static_cast<unsigned char>(text[at + byte])} << (8 * byte);
  }
  mix(rest);
  return hash ^ (hash >> 32);
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

struct Pending {
  LineOrder order;
  std::string text;
  RecordedLine line;
  std::uint64_t lineNumber = 0;
};

bool LaterHead(const std::pair<LineOrder, std::size_t>& left,
               const std::pair<LineOrder, std::size_t>& right) {
  return left > right;
}

}  // namespace

struct RecordMerge::Stream {
  std::unique_ptr<RecordLineSource> source;
  // In order, smallest first. A record is nearly always in order already, so that a line read is put
  // at the end.
  std::deque<Pending> window;
  std::uint64_t linesRead = 0;
  bool exhausted = false;
  SourceTally tally;
};

RecordMerge::RecordMerge(std::vector<std::unique_ptr<RecordLineSource>> sources) {
  for (std::unique_ptr<RecordLineSource>& source : sources) {
    auto stream = std::make_unique<Stream>();
    stream->source = std::move(source);
    m_streams.push_back(std::move(stream));
  }
  for (std::size_t source = 0; source < m_streams.size(); ++source) {
    Fill(source);
    PushHead(source);
  }
}

RecordMerge::~RecordMerge() = default;

const SourceTally& RecordMerge::Tally(std::size_t source) const {
  return m_streams.at(source)->tally;
}

void RecordMerge::Fill(std::size_t source) {
  Stream& stream = *m_streams[source];
  std::string text;
  while (!stream.exhausted && stream.window.size() < WINDOW) {
    bool ended = true;
    const RecordLineSource::Result result = stream.source->NextLine(text, ended);
    if (result != RecordLineSource::Result::Line) {
      stream.exhausted = true;
      stream.tally.failed = result == RecordLineSource::Result::Failed;
      break;
    }
    ++stream.linesRead;
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();  // a record that went through a system that ends its lines so
    }
    if (IsBlank(text)) {
      continue;
    }
    std::optional<RecordedLine> line = ReadUpdateRecordLine(text);
    if (!line) {
      ++stream.tally.otherLines;
      m_skipped.push_back(SkippedLine{source, stream.linesRead, !ended});
      continue;
    }
    ++stream.tally.recordLines;
    const LineOrder order{ParseRecordTime(line->time), Digest(text)};
    auto place = stream.window.end();
    while (place != stream.window.begin() && order < std::prev(place)->order) {
      --place;
    }
    stream.window.insert(place, Pending{order, std::move(text), std::move(*line), stream.linesRead});
  }
}

void RecordMerge::PushHead(std::size_t source) {
  const Stream& stream = *m_streams[source];
  if (stream.window.empty()) {
    return;
  }
  m_heads.emplace_back(stream.window.front().order, source);
  std::push_heap(m_heads.begin(), m_heads.end(), LaterHead);
}

std::optional<MergedLine> RecordMerge::Next() {
  while (!m_heads.empty()) {
    std::pop_heap(m_heads.begin(), m_heads.end(), LaterHead);
    const std::size_t source = m_heads.back().second;
    m_heads.pop_back();
    Stream& stream = *m_streams[source];
    Pending pending = std::move(stream.window.front());
    stream.window.pop_front();
    Fill(source);
    PushHead(source);

    if (m_lastOrder && pending.order < *m_lastOrder) {
      if (!m_lateSeen.insert(pending.order).second) {
        ++m_copies;
        continue;
      }
    } else if (m_lastOrder && pending.order == *m_lastOrder && pending.text == m_lastText) {
      ++m_copies;
      continue;
    } else {
      m_lastOrder = pending.order;
      m_lastText = std::move(pending.text);
    }
    return MergedLine{pending.order, std::move(pending.line), source, pending.lineNumber};
  }
  return std::nullopt;
}

}  // namespace tessavo
