// SPDX-License-Identifier: MIT
#include "cli/reader_language.h"

#include <atomic>

#include "transfer/text_catalogue.h"

namespace tessavo::cli {
namespace {

// Holds the reader's language in one process-wide atomic, English until set; Said reads it at each
// call, so strings already returned keep their language.
std::atomic<Language> g_readerLanguage{Language::English};

}  // namespace

void SetReaderLanguage(Language language) {
  g_readerLanguage = language;
}

Language ReaderLanguage() {
  return g_readerLanguage;
}

std::string Said(std::string_view english) {
  return Localise(ReaderLanguage(), english);
}

}  // namespace tessavo::cli
