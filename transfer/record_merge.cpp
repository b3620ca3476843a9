// SPDX-License-Identifier: MIT
#include "transfer/record_merge.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace tessavo {
namespace {

// FNV-1a: only lines of the same moment are told apart by it, and the same line always gives the
// same digest on every machine.
std::uint64_t Digest(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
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

// The smallest at the top of a std heap.
bool LaterPending(const Pending& left, const Pending& right) {
  return left.order > right.order;
}

bool LaterHead(const std::pair<LineOrder, std::size_t>& left,
               const std::pair<LineOrder, std::size_t>& right) {
  return left > right;
}

}  // namespace

struct RecordMerge::Stream {
  std::unique_ptr<RecordLineSource> source;
  std::vector<Pending> window;  // a heap, smallest first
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
    Pending pending{LineOrder{ParseRecordTime(line->time), Digest(text)}, text, std::move(*line),
                    stream.linesRead};
    stream.window.push_back(std::move(pending));
    std::push_heap(stream.window.begin(), stream.window.end(), LaterPending);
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
    std::pop_heap(stream.window.begin(), stream.window.end(), LaterPending);
    Pending pending = std::move(stream.window.back());
    stream.window.pop_back();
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
      m_lastText = pending.text;
    }
    return MergedLine{pending.order, std::move(pending.line), source, pending.lineNumber};
  }
  return std::nullopt;
}

}  // namespace tessavo
