// SPDX-License-Identifier: MIT
#pragma once

// Qt's side of the window's language: the window's own Qt texts (the file dialog's title and
// filter) from the translation built into the program, and Qt's base translation, so that the file
// dialog's labels and buttons are in the same language. The texts the window shares with the other
// front ends come from the catalogue (localised_text.h), not from here.

#include "transfer/language.h"

class QCoreApplication;

namespace tessavo {

// Installs on `application` what `language` needs: nothing for English; for German the built-in
// translation and, where the system has it, Qt's own; for the pseudo-language a translator that
// makes our Qt texts longer and accented as it does the catalogue's. Qt's own texts stay English
// there. Returns false when the built-in German is missing from the program.
bool InstallTranslators(QCoreApplication& application, Language language);

}  // namespace tessavo
