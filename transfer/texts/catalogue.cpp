// SPDX-License-Identifier: MIT
#include "transfer/texts/catalogue.h"

namespace tessavo {
namespace {

// Grouped by where the text is said; the German as a technician reads it, addressing the user with
// "Sie". The console's key names stay as they are printed on the console.
constexpr Translation TRANSLATIONS[] = {
    // The window's three lines, while the console is found, woken and updated.
    {"Please Switch Off Tessavo", "Bitte Tessavo ausschalten"},
    {"Marvek Tessavo connected", "Marvek Tessavo verbunden"},
    {"Please Hold Down Fixture Selection Key 8 and switch on Marvek Tessavo",
     "Bitte Fixture-Selection-Taste 8 gedrückt halten und Marvek Tessavo einschalten"},
    {"Marvek Tessavo is in use by another updater: close the other updater",
     "Marvek Tessavo wird von einem anderen Updater benutzt: Schließen Sie den anderen Updater"},
    {"Marvek Tessavo disconnected", "Marvek Tessavo getrennt"},
    {"Transfer in Progress...", "Übertragung läuft..."},
    {"Transfer completed", "Übertragung abgeschlossen"},
    {"Transfer aborted", "Übertragung abgebrochen"},
    {"{t} Waiting for the console: {} s of {} s", "{t} Warten auf das Pult: {} s von {} s"},
    {"{t} Waiting for the console: {} s", "{t} Warten auf das Pult: {} s"},

    // Why a transfer ended, and what to do next.
    {"Can't write to device", "Schreiben zum Gerät nicht möglich"},
    {"No answer from console", "Keine Antwort vom Pult"},
    {"Console disconnected", "Pult getrennt"},
    {"The data file could not be read to its end", "Die Datendatei konnte nicht bis zum Ende gelesen werden"},
    {"the data file changed during the transfer", "die Datendatei hat sich während der Übertragung geändert"},
    {"Stopped by the user", "Vom Benutzer angehalten"},
    {"Switch the console off. To try again, end the updater and start it again.",
     "Schalten Sie das Pult aus. Für einen neuen Versuch beenden Sie den Updater und starten ihn neu."},
    {"No file chosen: switch the console off and on again to choose one",
     "Keine Datei gewählt: Schalten Sie das Pult aus und wieder ein, um eine zu wählen"},
    {"The console did not name itself in time: switch it off and on again",
     "Das Pult hat sich nicht rechtzeitig gemeldet: Schalten Sie es aus und wieder ein"},
    {"Nothing was sent: {t}", "Es wurde nichts gesendet: {t}"},
    {"Nothing was sent: {}: {t}", "Es wurde nichts gesendet: {}: {t}"},
    {"Warning: {t}", "Warnung: {t}"},
    {"{}: {t}", "{}: {t}"},
    {"Answer without an open data file: nothing sent", "Antwort ohne geöffnete Datendatei: nichts gesendet"},
    {"Identification after the console was given up: ignored (switch it off and on again)",
     "Kennung nach Aufgabe des Pults: nicht beachtet (schalten Sie es aus und wieder ein)"},
    {"Nothing written: the update was stopped", "Nichts geschrieben: das Update wurde angehalten"},
    {"no way to open a data file was given",
     "es wurde keine Möglichkeit zum Öffnen einer Datendatei angegeben"},
    {"cannot read from the start of the file", "die Datei kann nicht von vorn gelesen werden"},

    // The question before a transfer is left half-sent.
    {"Stop the update? The console will then need the update again.",
     "Das Update anhalten? Das Pult braucht das Update dann noch einmal."},
    {"Stop", "Anhalten"},
    {"Continue", "Fortsetzen"},

    // The check of the data file.
    {"line {}: {t}", "Zeile {}: {t}"},
    {"{} stray byte skipped before this record", "{} überzähliges Byte vor diesem Datensatz übersprungen"},
    {"{} stray bytes skipped before this record", "{} überzählige Bytes vor diesem Datensatz übersprungen"},
    {"record after the termination record of line {}", "Datensatz nach dem Endedatensatz in Zeile {}"},
    {"the file ends inside this line (no line end after the last record)",
     "die Datei endet in dieser Zeile (kein Zeilenende nach dem letzten Datensatz)"},
    {"second header line (the first is line {}), sent as an ordinary record",
     "zweite Kopfzeile (die erste ist Zeile {}), als gewöhnlicher Datensatz gesendet"},
    {"count record says {} data records, {} come before it",
     "Zähldatensatz nennt {} Datensätze, davor stehen {}"},
    {"line too long ({} bytes, a report holds at most {})",
     "Zeile zu lang ({} Bytes, ein Report fasst höchstens {})"},
    {"report too long: this line makes its report {} bytes, a report holds at most {}",
     "Report zu lang: mit dieser Zeile hat der Report {} Bytes, ein Report fasst höchstens {}"},
    {"the file is not open", "die Datei ist nicht geöffnet"},
    {"read error: the file could not be read to its end",
     "Lesefehler: die Datei konnte nicht bis zum Ende gelesen werden"},
    {"the check was interrupted", "die Prüfung wurde unterbrochen"},
    {"the data file changed while it was being checked",
     "die Datendatei hat sich während der Prüfung geändert"},
    {"the file holds no data record", "die Datei enthält keinen Datensatz"},
    {"no header line (a line starting with 'Z')", "keine Kopfzeile (eine Zeile, die mit 'Z' beginnt)"},
    {"no termination record (S7, S8 or S9)", "kein Endedatensatz (S7, S8 oder S9)"},

    // An S-record that is not well formed.
    {"byte {}", "Byte {}"},
    {"record has no type character", "Datensatz ohne Typzeichen"},
    {"unknown record type ({t} after 'S')", "unbekannter Datensatztyp ({t} nach 'S')"},
    {"record type S4 is reserved", "Datensatztyp S4 ist reserviert"},
    {"not a hex digit at column {} ({t})", "keine Hexadezimalziffer in Spalte {} ({t})"},
    {"odd number of hex digits ({})", "ungerade Anzahl Hexadezimalziffern ({})"},
    {"{} record has no byte count", "{}-Datensatz ohne Byteanzahl"},
    {"byte count {} says {} bytes follow, the record holds {}",
     "Byteanzahl {} nennt {} folgende Bytes, der Datensatz enthält {}"},
    {"byte count {} too small for an {} record (at least {})",
     "Byteanzahl {} zu klein für einen {}-Datensatz (mindestens {})"},
    {"checksum mismatch (expected {}, got {})", "Prüfsumme stimmt nicht (erwartet {}, gelesen {})"},

    // A number on a command line or in a setting.
    {"expected a whole number from {} to {}, got '{}'",
     "erwartet wird eine ganze Zahl von {} bis {}, angegeben: '{}'"},
    {"expected a whole number of {t} from {} to {}, got '{}'",
     "erwartet wird eine ganze Zahl ({t}) von {} bis {}, angegeben: '{}'"},
    {"milliseconds", "Millisekunden"},
    {"bytes", "Bytes"},
};

}  // namespace

// The English side is the key: its fixed words are compared character by character, so a text
// reworded in the sources needs the same change here or it stays English. Parts are handed over by
// position, so the German must take them in the English order; that is why "of {t} from {} to {}"
// becomes "({t}) von {} bis {}". A "{t}" part needs an entry of its own, as "bytes" has, while a
// "{}" part is shown as it is. Two slots need words between them, because `MatchTemplate` finds
// the end of a part by the words that follow it.
std::span<const Translation> Catalogue() {
  return TRANSLATIONS;
}

}  // namespace tessavo
