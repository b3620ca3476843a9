// SPDX-License-Identifier: MIT
#pragma once

// The question before a transfer is left half-sent: "Stop" or "Continue" (the default, and what
// Escape in the question means).

#include "transfer/language.h"

class QWidget;

namespace tessavo {

// Whether the user chose "Stop". Modal to `parent`; its event loop goes on meanwhile.
bool AskToStopUpdate(QWidget* parent, Language language);

}  // namespace tessavo
