// SPDX-License-Identifier: MIT
#pragma once

// Marks a text that a person reads. The text stays the English one (it is what the record, --json
// and the logs say); `Localise` finds its translation in the catalogue when it is shown. The tests
// collect every marked text from the sources and fail when one has no German.
//
// A text made of parts is a template: "{}" stands for a part that is shown as it is (a number, a
// path, a console's words), "{t}" for a part that is itself one of our texts and is translated too.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tessavo {

constexpr std::string_view UiText(std::string_view english) {
  return english;
}

// The English text of a template with its parts filled in, in order. A part left over is dropped; a
// slot without a part stays empty.
std::string Fill(std::string_view english, std::initializer_list<std::string_view> parts);

}  // namespace tessavo
