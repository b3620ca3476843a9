// SPDX-License-Identifier: MIT
#include "transfer/text_catalogue.h"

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
    // tessavo-cli: an update in the terminal.
    {"  ({} message from the console dropped: they came faster than they could be shown)",
     "  ({} Meldung des Pults verworfen: sie kam schneller, als sie angezeigt werden konnte)"},
    {"  ({} messages from the console dropped: they came faster than they could be shown)",
     "  ({} Meldungen des Pults verworfen: sie kamen schneller, als sie angezeigt werden konnten)"},
    {"  {} left", "  noch {}"},
    {" {}%  {}/{} reports  ", " {}%  {}/{} Reports  "},
    {"Interrupted again: quitting at once.", "Erneut unterbrochen: sofortiges Ende."},
    {"Interrupted: no transfer was cut short.", "Unterbrochen: keine Übertragung wurde abgebrochen."},
    {"Interrupted: no transfer was running.", "Unterbrochen: es lief keine Übertragung."},
    {"Interrupted: the transfer was cut short after {} of {} reports. The console needs the update again.",
     "Unterbrochen: die Übertragung wurde nach {} von {} Reports abgebrochen. Das Pult braucht das Update "
     "noch "
     "einmal."},
    {"Interrupted: {} console needs the update again: {}",
     "Unterbrochen: {} Pult braucht das Update noch einmal: {}"},
    {"Interrupted: {} consoles need the update again: {}",
     "Unterbrochen: {} Pulte brauchen das Update noch einmal: {}"},
    {"No console connected and identified itself within {} (--wait-timeout)",
     "Innerhalb von {} hat sich kein Pult verbunden und gemeldet (--wait-timeout)"},
    {"No further console connected and identified itself within {} (--wait-timeout)",
     "Innerhalb von {} hat sich kein weiteres Pult verbunden und gemeldet (--wait-timeout)"},
    {"No console was switched on within {} (--wait-timeout)",
     "Innerhalb von {} wurde kein Pult eingeschaltet (--wait-timeout)"},
    {"No further console was switched on within {} (--wait-timeout)",
     "Innerhalb von {} wurde kein weiteres Pult eingeschaltet (--wait-timeout)"},
    {"No console that could be taken was switched on within {} (--wait-timeout)",
     "Innerhalb von {} wurde kein Pult eingeschaltet, das übernommen werden konnte (--wait-timeout)"},
    {"Sending {}: {} lines in {} reports, {}", "Sende {}: {} Zeilen in {} Reports, {}"},
    {"The update record could not be written: {}",
     "Das Update-Protokoll konnte nicht geschrieben werden: {}"},
    {"completed", "abgeschlossen"},
    {"ended", "beendet"},
    {"a report could not be written", "ein Report konnte nicht geschrieben werden"},
    {"the console did not answer in time", "das Pult hat nicht rechtzeitig geantwortet"},
    {"the console sent ERROR", "das Pult hat ERROR gesendet"},
    {"the console went away", "das Pult ist nicht mehr da"},
    {"the data file could not be read", "die Datendatei konnte nicht gelesen werden"},
    {"the data file was refused", "die Datendatei wurde abgelehnt"},
    {"the transfer was interrupted", "die Übertragung wurde unterbrochen"},
    {"the transfer was stopped", "die Übertragung wurde angehalten"},
    {"the updater was interrupted before the transfer ended",
     "der Updater wurde vor dem Ende der Übertragung unterbrochen"},
    {"this console's output report is too short for the file: {t}",
     "der Ausgabe-Report dieses Pults ist zu kurz für die Datei: {t}"},
    {"nothing of the file was sent", "von der Datei wurde nichts gesendet"},
    {"after sending {}", "nach dem Senden von {}"},
    {"console {}", "Pult {}"},
    {"console {} ({})", "Pult {} ({})"},
    {"{}: completed, {}", "{}: abgeschlossen, {}"},
    {"{}: failed, {}, {}; exit code {}", "{}: fehlgeschlagen, {}, {}; Exit-Code {}"},
    {"{} of {} reports, {}", "{} von {} Reports, {}"},
    {"{} of {} reports, {} in {}", "{} von {} Reports, {} in {}"},
    {"{}: {} problems in all; `tessavo-cli check` lists every one",
     "{}: insgesamt {} Probleme; `tessavo-cli check` listet jedes auf"},
    {"{}: --record names the update file itself, and the record would be appended to it: name another file",
     "{}: --record nennt die Update-Datei selbst, das Protokoll würde an sie angehängt: Nennen Sie eine "
     "andere "
     "Datei"},
    {"{}: cannot open the update record: {}", "{}: das Update-Protokoll kann nicht geöffnet werden: {}"},
    {"{}: cannot open: {}", "{}: kann nicht geöffnet werden: {}"},
    {"diagnostic: {}", "Diagnose: {}"},
    {"tessavo-cli: standard output was closed or full: what it should have shown is lost (the command's own "
     "outcome: exit code {})",
     "tessavo-cli: die Standardausgabe war geschlossen oder voll: was sie zeigen sollte, ist verloren (das "
     "Ergebnis "
     "des Befehls selbst: Exit-Code {})"},
    {"give a path (as `list` shows it), serial=SERIAL or port=PORT",
     "geben Sie einen Pfad (wie `list` ihn zeigt), serial=SERIENNUMMER oder port=PORT an"},
    {"--device is empty: {t}", "--device ist leer: {t}"},
    {"--device holds a control character: {t}", "--device enthält ein Steuerzeichen: {t}"},
    {"--device {}: unknown '{}=': {t}", "--device {}: unbekanntes '{}=': {t}"},
    {"--device {}: the serial is missing: {t}", "--device {}: die Seriennummer fehlt: {t}"},
    {"--device {}: the port is missing: {t}", "--device {}: der Port fehlt: {t}"},

    // tessavo-cli update --all: the jig.
    {"{t} (every console in update mode is updated as it appears)",
     "{t} (jedes Pult im Update-Modus wird aktualisiert, sobald es erscheint)"},
    {"not updated: {t}", "nicht aktualisiert: {t}"},
    {"this user may not open it", "dieser Benutzer darf es nicht öffnen"},
    {"it came after the jig stopped taking consoles",
     "es kam, nachdem der Prüfplatz keine Pulte mehr annahm"},
    {"cannot start its updater: {}", "sein Updater kann nicht gestartet werden: {}"},
    {"the data file is refused for every console: no further console is taken",
     "die Datendatei wird für jedes Pult abgelehnt: kein weiteres Pult wird angenommen"},
    {"console {}: {t}; exit code {}", "Pult {}: {t}; Exit-Code {}"},
    {"its updater ended without a result", "sein Updater endete ohne Ergebnis"},
    {"not taken ({t}), nothing was sent", "nicht angenommen ({t}), es wurde nichts gesendet"},
    {"went away before it identified itself", "war weg, bevor es sich meldete"},
    {"console {}: interrupted, the transfer was cut short after {} of {} reports; the console needs the "
     "update "
     "again",
     "Pult {}: unterbrochen, die Übertragung wurde nach {} von {} Reports abgebrochen; das Pult braucht das "
     "Update "
     "noch einmal"},
    {"console {}: interrupted, no transfer was running", "Pult {}: unterbrochen, es lief keine Übertragung"},
    // tessavo-cli list: the HID interfaces.
    {"  cannot open: {}", "  kann nicht geöffnet werden: {}"},
    {"  console in update mode", "  Pult im Update-Modus"},
    {"  in use by another updater", "  von einem anderen Updater benutzt"},
    {"  model \"{}\"", "  Modell \"{}\""},
    {"  no model: it could not be taken for this listing alone",
     "  kein Modell: es konnte für diese Auflistung nicht allein übernommen werden"},
    {"  no model: it did not answer", "  kein Modell: es hat nicht geantwortet"},
    {"  port {}", "  Port {}"},
    {"  serial {}", "  Seriennummer {}"},
    {"1 console in update mode", "1 Pult im Update-Modus"},
    {"{} consoles in update mode", "{} Pulte im Update-Modus"},
    {"1 interface", "1 Schnittstelle"},
    {"{} interfaces", "{} Schnittstellen"},
    {"No HID interfaces found.", "Keine HID-Schnittstellen gefunden."},
    {"--bus {}: no such folder", "--bus {}: diesen Ordner gibt es nicht"},
    {"--bus {}: not a folder", "--bus {}: kein Ordner"},
    {"the virtual bus (--bus, TESSAVO_BUS) needs Unix sockets, which this system does not have; use "
     "--simulate "
     "for a simulated console",
     "der virtuelle Bus (--bus, TESSAVO_BUS) braucht Unix-Sockets, die dieses System nicht hat; nehmen Sie "
     "--simulate für ein simuliertes Pult"},

    // Consoles and places this user may not open or read.
    {"Marvek Tessavo is in use by another updater", "Marvek Tessavo wird von einem anderen Updater benutzt"},
    {"Marvek Tessavo could not be taken for this updater alone, so nothing is sent to it",
     "Marvek Tessavo konnte nicht für diesen Updater allein übernommen werden, daher wird nichts an es "
     "gesendet"},
    {"No permission to open the console {}", "Keine Berechtigung, das Pult {} zu öffnen"},
    {"No permission to open the console: give this user read and write rights on its socket",
     "Keine Berechtigung, das Pult zu öffnen: Geben Sie diesem Benutzer Lese- und Schreibrechte auf seinen "
     "Socket"},
    {"No permission to open the console: install the udev rule, then switch it off and on",
     "Keine Berechtigung, das Pult zu öffnen: Installieren Sie die udev-Regel, dann schalten Sie es aus und "
     "wieder "
     "ein"},
    {"No permission to open {} (Marvek Tessavo)", "Keine Berechtigung, {} zu öffnen (Marvek Tessavo)"},
    {"No permission to open {} (Marvek Tessavo): give this user read and write rights on the socket (chmod "
     "u+rw, "
     "or its group's)",
     "Keine Berechtigung, {} zu öffnen (Marvek Tessavo): Geben Sie diesem Benutzer Lese- und Schreibrechte "
     "auf den "
     "Socket (chmod u+rw, oder die seiner Gruppe)"},
    {"No permission to open {} (Marvek Tessavo): {t}",
     "Keine Berechtigung, {} zu öffnen (Marvek Tessavo): {t}"},
    {"the udev rule {} lets the logged-in user open the console. With the rule installed, run 'sudo udevadm "
     "control --reload-rules', then switch the console off and on again",
     "die udev-Regel {} erlaubt dem angemeldeten Benutzer, das Pult zu öffnen. Ist die Regel installiert, "
     "führen "
     "Sie 'sudo udevadm control --reload-rules' aus und schalten dann das Pult aus und wieder ein"},
    {"Cannot read {} ({})", "{} kann nicht gelesen werden ({})"},
    {"Cannot read {}: give this user the right to read and enter it",
     "{} kann nicht gelesen werden: Geben Sie diesem Benutzer das Recht, es zu lesen und zu betreten"},
    {"Cannot read {} ({}), so no console can be found: give this user the right to read and enter the bus "
     "folder "
     "(chmod u+rx, or its group's)",
     "{} kann nicht gelesen werden ({}), daher kann kein Pult gefunden werden: Geben Sie diesem Benutzer das "
     "Recht, "
     "den Bus-Ordner zu lesen und zu betreten (chmod u+rx, oder das seiner Gruppe)"},
    {"Cannot read {} ({}), so no console can be found: the bus must be a folder this user may read (--bus, "
     "TESSAVO_BUS)",
     "{} kann nicht gelesen werden ({}), daher kann kein Pult gefunden werden: der Bus muss ein Ordner sein, "
     "den "
     "dieser Benutzer lesen darf (--bus, TESSAVO_BUS)"},
    {"Cannot read {} ({}), so no console can be found: this user must be allowed to read and enter it (ask "
     "the "
     "system's administrator)",
     "{} kann nicht gelesen werden ({}), daher kann kein Pult gefunden werden: dieser Benutzer muss es lesen "
     "und "
     "betreten dürfen (fragen Sie die Systemverwaltung)"},

    // tessavo-cli check: what the console would be sent.
    {"{}: {}, {} lines", "{}: {}, {} Zeilen"},
    {"records: {} ({}), header lines: {}", "Datensätze: {} ({}), Kopfzeilen: {}"},
    {"none", "keine"},
    {"header line: line {}", "Kopfzeile: Zeile {}"},
    {"header line: none", "Kopfzeile: keine"},
    {"termination record: {} at line {}", "Endedatensatz: {} in Zeile {}"},
    {"termination record: none", "Endedatensatz: keiner"},
    {"reports: {} for an output report of {} bytes, {} payload bytes",
     "Reports: {} für einen Ausgabe-Report von {} Bytes, {} Nutzdaten-Bytes"},
    {"problems: none", "Probleme: keine"},
    {"problems: {}, {}", "Probleme: {}, {}"},
    {"1 refusal", "1 Ablehnung"},
    {"{} refusals", "{} Ablehnungen"},
    {"1 warning", "1 Warnung"},
    {"{} warnings", "{} Warnungen"},
    {"{} (warning)", "{} (Warnung)"},
    {"... and {} more problems not listed", "... und {} weitere, nicht aufgeführte Probleme"},
    {"{} is refused: nothing of it would be sent", "{} wird abgelehnt: nichts davon würde gesendet"},
    {"{} would be sent", "{} würde gesendet"},
    {"Interrupted: the check of {} did not end", "Unterbrochen: die Prüfung von {} wurde nicht beendet"},
    {"is a directory", "ist ein Verzeichnis"},
    {"is not a regular file", "ist keine gewöhnliche Datei"},
    // tessavo-cli --help.
    {"Loads an update file into a Marvek Tessavo console in update mode.",
     "Lädt eine Update-Datei in ein Marvek-Tessavo-Pult im Update-Modus."},
    {"Display program version information and exit", "Die Version des Programms zeigen und beenden"},
    {"Print this help message and exit", "Diese Hilfe zeigen und beenden"},
    {"Options", "Optionen"},
    {"Usage", "Aufruf"},
    {"OPTIONS", "OPTIONEN"},
    {"REQUIRED", "ERFORDERLICH"},
    {"Positionals", "Argumente"},
    {"Excludes", "Schließt aus"},
    {"Needs", "Braucht"},
    {"Subcommands", "Befehle"},
    {"SUBCOMMAND", "BEFEHL"},
    {"expected en or de, got '{}'", "erwartet wird en oder de, angegeben: '{}'"},
    {"the language of what a person reads: en (English) or de (German); --json and the record stay English "
     "(default: the system's language)",
     "die Sprache dessen, was ein Mensch liest: en (Englisch) oder de (Deutsch); --json und das Protokoll "
     "bleiben "
     "englisch (Vorgabe: die Sprache des Systems)"},
    {"send FILE to the console (waits for it to be switched on)",
     "FILE an das Pult senden (wartet, bis es eingeschaltet wird)"},
    {"the update file (.dat)", "die Update-Datei (.dat)"},
    {"give the console up after MS ms of silence while it should answer (a complete text from it starts the "
     "time "
     "again)",
     "das Pult nach MS ms Stille aufgeben, während es antworten sollte (ein vollständiger Text von ihm "
     "beginnt die "
     "Zeit neu)"},
    {"give the console up when its answer to one report has not come within MS ms, however much it talks "
     "meanwhile",
     "das Pult aufgeben, wenn seine Antwort auf einen Report nicht innerhalb von MS ms kam, wie viel es auch "
     "inzwischen sagt"},
    {"give up when no console has connected and identified itself within S seconds (default: wait for ever)",
     "aufgeben, wenn sich innerhalb von S Sekunden kein Pult verbunden und gemeldet hat (Vorgabe: ewig "
     "warten)"},
    {"take only this console: its PATH as `list` shows it, serial=SERIAL or port=PORT (a serial number or "
     "port "
     "finds it again after every power cycle)",
     "nur dieses Pult nehmen: sein PATH, wie `list` ihn zeigt, serial=SERIAL oder port=PORT (Seriennummer "
     "oder "
     "Port finden es nach jedem Aus- und Einschalten wieder)"},
    {"update every console in update mode at once, each in a process of its own",
     "jedes Pult im Update-Modus gleichzeitig aktualisieren, jedes in einem eigenen Prozess"},
    {"after each console, wait for the next one and update it too",
     "nach jedem Pult auf das nächste warten und es ebenfalls aktualisieren"},
    {"one JSON object per line for every event", "ein JSON-Objekt je Zeile für jedes Ereignis"},
    {"show the diagnostic log too", "auch das Diagnoseprotokoll zeigen"},
    {"print only each console's summary and what went wrong",
     "nur die Zusammenfassung jedes Pults und das, was schiefging, ausgeben"},
    {"check FILE as the console would be sent it, and send nothing",
     "FILE so prüfen, wie es an das Pult gesendet würde, und nichts senden"},
    {"the console's output report length in bytes, report ID included",
     "die Länge des Ausgabe-Reports des Pults in Bytes, Report-ID eingeschlossen"},
    {"the findings as one JSON object", "das Ergebnis als ein JSON-Objekt"},
    {"list the HID interfaces and mark the consoles in update mode",
     "die HID-Schnittstellen auflisten und die Pulte im Update-Modus kennzeichnen"},
    {"one JSON object per interface", "ein JSON-Objekt je Schnittstelle"},
    {"wake each console and show the model it names (without it nothing is written to any device)",
     "jedes Pult wecken und das Modell zeigen, das es nennt (ohne diese Option wird auf kein Gerät "
     "geschrieben)"},
    {"look for consoles on the virtual bus in DIR (also TESSAVO_BUS)",
     "Pulte auf dem virtuellen Bus in DIR suchen (auch TESSAVO_BUS)"},
    {"run a simulated console in this process", "ein simuliertes Pult in diesem Prozess betreiben"},
    {"Simulated console (with --simulate; --sim-appear-delay is {} unless given)",
     "Simuliertes Pult (mit --simulate; --sim-appear-delay ist {}, wenn nicht angegeben)"},
    {"a number of seconds above 0 and at most {}", "eine Anzahl Sekunden über 0 und höchstens {}"},
    {"expected {t}, got '{}'", "erwartet wird {t}, angegeben: '{}'"},
    {"The consoles are the system's HID devices, unless --simulate runs a simulated console in "
     "this\nprocess.",
     "Die Pulte sind die HID-Geräte des Systems, außer --simulate betreibt ein simuliertes Pult in diesem\n"
     "Prozess."},
    {"The consoles are the platform's HID devices unless --bus DIR (or the environment "
     "variable\nTESSAVO_BUS=DIR) "
     "names a virtual bus, or --simulate runs a simulated console in this process.",
     "Die Pulte sind die HID-Geräte des Systems, außer --bus DIR (oder die "
     "Umgebungsvariable\nTESSAVO_BUS=DIR) "
     "nennt einen virtuellen Bus, oder --simulate betreibt ein simuliertes Pult in diesem Prozess."},
    {"Exit codes:\n"
     "  0    the transfer completed\n"
     "  1    the transfer failed: the console sent ERROR, went away, did not answer within\n"
     "       --answer-timeout or --report-timeout, or a report could not be written\n"
     "  2    wrong usage\n"
     "  3    no console connected and identified itself within --wait-timeout\n"
     "  4    the data file was refused: it cannot be opened, or the check refused it\n"
     "  5    all went well, but standard output was closed or full and what was printed is lost,\n"
     "       or a line of the --record file could not be written (none of it is left there)\n"
     "  6    this user may not open a console or read where consoles are listed; the fix is\n"
     "       printed (list, and update when no console came within --wait-timeout)\n"
     "  130  interrupted (Ctrl-C, SIGTERM); a transfer cut short must be done again\n"
     "With --keep-going the exit code is that of the last console.",
     "Exit-Codes:\n"
     "  0    die Übertragung wurde abgeschlossen\n"
     "  1    die Übertragung schlug fehl: das Pult sendete ERROR, war weg, antwortete nicht innerhalb\n"
     "       von --answer-timeout oder --report-timeout, oder ein Report konnte nicht geschrieben werden\n"
     "  2    falscher Aufruf\n"
     "  3    innerhalb von --wait-timeout hat sich kein Pult verbunden und gemeldet\n"
     "  4    die Datendatei wurde abgelehnt: sie kann nicht geöffnet werden, oder die Prüfung lehnte sie ab\n"
     "  5    alles ging gut, aber die Standardausgabe war geschlossen oder voll und das Ausgegebene ist\n"
     "       verloren, oder eine Zeile der --record-Datei konnte nicht geschrieben werden (nichts davon\n"
     "       bleibt dort)\n"
     "  6    dieser Benutzer darf kein Pult öffnen oder nicht lesen, wo Pulte aufgeführt werden; die\n"
     "       Abhilfe wird ausgegeben (list, und update, wenn innerhalb von --wait-timeout kein Pult kam)\n"
     "  130  unterbrochen (Strg+C, SIGTERM); eine abgebrochene Übertragung muss wiederholt werden\n"
     "Mit --keep-going ist der Exit-Code der des letzten Pults."},
    {"Exit codes:\n  0  the file would be sent\n  2  wrong usage\n  4  the file was refused (or cannot be "
     "opened)",
     "Exit-Codes:\n  0  die Datei würde gesendet\n  2  falscher Aufruf\n  4  die Datei wurde abgelehnt (oder "
     "kann "
     "nicht geöffnet werden)"},
    {"Exit codes:\n  0  listed (also when nothing was found)\n  2  wrong usage",
     "Exit-Codes:\n  0  aufgelistet (auch wenn nichts gefunden wurde)\n  2  falscher Aufruf"},

    // The windows' command line (tessavo-updater --help and its refusals).
    {"Usage: {} [options]", "Aufruf: {} [Optionen]"},
    {"Options:", "Optionen:"},
    {"The simulated console, with --simulate:", "Das simulierte Pult, mit --simulate:"},
    {"Show these options and end.", "Diese Optionen zeigen und beenden."},
    {"Show the program's version and end.", "Die Version des Programms zeigen und beenden."},
    {"The window's language: en (English) or de (German); wins over the setting and the system's language.",
     "Die Sprache des Fensters: en (Englisch) oder de (Deutsch); gilt vor der Einstellung und der Sprache "
     "des Systems."},
    {"Run a simulated console in this program (also TESSAVO_SIMULATE=1).",
     "Ein simuliertes Pult in diesem Programm betreiben (auch TESSAVO_SIMULATE=1)."},
    {"Look for consoles on the virtual bus in DIR (also TESSAVO_BUS).",
     "Pulte auf dem virtuellen Bus in DIR suchen (auch TESSAVO_BUS)."},
    {"Print how long the window takes to appear.",
     "Ausgeben, wie lange das Fenster bis zum Erscheinen braucht."},
    {"Run with --help for the options.", "Die Optionen zeigt der Aufruf mit --help."},
    {"unknown option '{}'", "unbekannte Option '{}'"},
    {"{} takes no value", "{} nimmt keinen Wert"},
    {"{} needs a value ({})", "{} braucht einen Wert ({})"},
    {"--language: expected en or de, got '{}'", "--language: erwartet wird en oder de, angegeben: '{}'"},
    {"unexpected argument '{}'", "unerwartetes Argument '{}'"},
    {"--simulate and --bus exclude each other", "--simulate und --bus schließen einander aus"},
    {"{} needs --simulate", "{} braucht --simulate"},
    {"--bus needs a folder", "--bus braucht einen Ordner"},
    {"--measure-startup: this window does not measure its start-up",
     "--measure-startup: dieses Fenster misst seinen Start nicht"},

    // The windows' dialogs (ui/win32/updater.rc, which both windows are laid out from).
    {"EXIT", "BEENDEN"},
    {"Transfer Data", "Daten übertragen"},
    {"Tessavo Transfer Status", "Tessavo-Übertragungsstatus"},
    {"About Marvek TESSAVO Updater", "Info über Marvek TESSAVO Updater"},
    {"&About Marvek TESSAVO Updater", "Inf&o über Marvek TESSAVO Updater"},
    {"Loads updates into Tessavo consoles", "Lädt Updates in Tessavo-Pulte"},
    {"OK", "OK"},
    // The Win32 window's file dialog; the Qt window has its own, in its Qt translation.
    {"Data", "Daten"},

    // The simulated console's options (tessavo-sim, and --sim-* of the updaters).
    {"the model text it names itself with", "der Modelltext, mit dem es sich meldet"},
    {"answer data report N (and every later one) with ERROR",
     "Daten-Report N (und jeden späteren) mit ERROR beantworten"},
    {"go away on receiving data report N (0: the first wake-up)",
     "beim Empfang von Daten-Report N verschwinden (0: beim ersten Wecken)"},
    {"ask for data report N again", "Daten-Report N noch einmal anfordern"},
    {"ask for every Nth data report again", "jeden N-ten Daten-Report noch einmal anfordern"},
    {"send a text before answering data report N", "vor der Antwort auf Daten-Report N einen Text senden"},
    {"the text sent before the answer to the report the text option names",
     "der Text, der vor der Antwort auf den Report gesendet wird, den die Text-Option nennt"},
    {"send that text this many times in a row (a flood)",
     "diesen Text so oft nacheinander senden (eine Flut)"},
    {"no answer from data report N on (0: the first wake-up)",
     "ab Daten-Report N keine Antwort (0: ab dem ersten Wecken)"},
    {"from data report N on never answer: an unnamed status and a text fragment every 0.5 s",
     "ab Daten-Report N nie antworten: alle 0,5 s ein unbenannter Status und ein Textbruchstück"},
    {"from data report N on never answer: a complete text every 0.5 s",
     "ab Daten-Report N nie antworten: alle 0,5 s ein vollständiger Text"},
    {"milliseconds before the model text is sent", "Millisekunden, bevor der Modelltext gesendet wird"},
    {"milliseconds before each answer", "Millisekunden vor jeder Antwort"},
    {"milliseconds before it appears, and again after it went away",
     "Millisekunden, bevor es erscheint, und wieder, nachdem es verschwand"},
    {"consoles that appear one after another", "Pulte, die nacheinander erscheinen"},
    {"output report byte length, report ID included",
     "Länge des Ausgabe-Reports in Bytes, Report-ID eingeschlossen"},
    // tessavo-cli fleet: which console holds which update. The states (current, interrupted,
    // outdated) and the record's outcome words stay as they are in every language.
    {"which console holds which update, from the update records of every machine, and which need it again",
     "welches Pult welches Update hat, aus den Update-Protokollen aller Rechner, und welche es noch einmal "
     "brauchen"},
    {"an update record (as --record and the windows write it), or a folder of them (its *.jsonl files)",
     "ein Update-Protokoll (wie --record und die Fenster es schreiben) oder ein Ordner davon (seine "
     "*.jsonl-Dateien)"},
    {"the update every console should hold: others are outdated",
     "das Update, das jedes Pult haben soll: andere sind veraltet (outdated)"},
    {"one JSON object per console", "ein JSON-Objekt je Pult"},
    {"a table for a spreadsheet (RFC 4180)", "eine Tabelle für eine Tabellenkalkulation (RFC 4180)"},
    {"Exit codes:\n"
     "  0  every console listed is current\n"
     "  1  a console is interrupted (it needs the update again) or outdated\n"
     "  2  wrong usage, or a record that cannot be read",
     "Exit-Codes:\n"
     "  0  jedes aufgeführte Pult ist current (aktuell)\n"
     "  1  ein Pult ist interrupted (es braucht das Update noch einmal) oder outdated (veraltet)\n"
     "  2  falscher Aufruf, oder ein Protokoll, das nicht gelesen werden kann"},
    {"--record needs a file name", "--record braucht einen Dateinamen"},
    {"--target needs a file name", "--target braucht einen Dateinamen"},
    {"--all runs a process per console and cannot reach a console simulated in this process: use --bus DIR",
     "--all betreibt einen Prozess je Pult und erreicht kein in diesem Prozess simuliertes Pult: nehmen Sie "
     "--bus DIR"},
    {"--target {}: cannot be read", "--target {}: kann nicht gelesen werden"},
    {"--target {}: {}", "--target {}: {}"},
    {"{}: line {}: a torn last line (its writer stopped in the middle of it), skipped",
     "{}: Zeile {}: eine abgerissene letzte Zeile (ihr Schreiber hielt mitten in ihr an), übersprungen"},
    {"{}: line {}: not a line of an update record, skipped",
     "{}: Zeile {}: keine Zeile eines Update-Protokolls, übersprungen"},
    {"{}: cannot be read to its end", "{}: kann nicht bis zum Ende gelesen werden"},
    {"{}: not an update record (none of its lines is one)",
     "{}: kein Update-Protokoll (keine seiner Zeilen ist eine)"},
    {"{}: no such file or folder", "{}: diese Datei oder diesen Ordner gibt es nicht"},
    {"{}: not a record file or a folder of them", "{}: weder eine Protokolldatei noch ein Ordner davon"},
    {"{}: the folder cannot be listed: {}", "{}: der Ordner kann nicht aufgelistet werden: {}"},
    {"{}: cannot be opened", "{}: kann nicht geöffnet werden"},
    {"serial {}", "Seriennummer {}"},
    {"port {}", "Port {}"},
    {"no serial or port", "weder Seriennummer noch Port"},
    {"{} on {}", "{} an {}"},
    {" on {}", " an {}"},
    {"completed {}", "abgeschlossen {}"},
    {" (no file named)", " (keine Datei genannt)"},
    {", {} of {} reports sent", ", {} von {} Reports gesendet"},
    {", {} reports sent", ", {} Reports gesendet"},
    {"last attempt {} {}", "letzter Versuch {} {}"},
    {"(no outcome)", "(kein Ergebnis)"},
    {"never completed", "nie abgeschlossen"},
    {"  (1 attempt)", "  (1 Versuch)"},
    {"  ({} attempts)", "  ({} Versuche)"},
    {"Target: {} sha256 {}", "Ziel: {} sha256 {}"},
    {"No console in the records.", "Kein Pult in den Protokollen."},
    {"1 console: ", "1 Pult: "},
    {"{} consoles: ", "{} Pulte: "},
    // A console whose last update in the record did not complete.
    {"Console {} needs the update again: its last update",
     "Pult {} braucht das Update noch einmal: sein letztes Update"},
    {", with {},", " mit {}"},
    {" at {}", " am {}"},
    {" did not complete ({}, {})", " wurde nicht abgeschlossen ({}, {})"},
    {"{} of {} reports sent", "{} von {} Reports gesendet"},
    {"{} reports sent", "{} Reports gesendet"},
    {"append one JSON line per console to FILE: when, which console, which file, the outcome; a console "
     "whose last "
     "line there did not complete is named before it is updated again",
     "je Pult eine JSON-Zeile an FILE anhängen: wann, welches Pult, welche Datei, das Ergebnis; ein Pult, "
     "dessen "
     "letzte Zeile dort nicht abgeschlossen ist, wird genannt, bevor es erneut aktualisiert wird"},
    {"tessavo-updater: the built-in German texts are missing",
     "tessavo-updater: die eingebauten deutschen Texte fehlen"},
};

}  // namespace

// The table sits in an unnamed namespace, so this function is the way other files reach it. The
// span covers the entries in source order, which is by where a text is said and not alphabetical,
// so a binary search over it would miss entries. Near twins are entries of their own: "serial {}"
// and "  serial {}" differ only in the two leading blanks. In each entry the German carries the
// same {} and {t} marks as the English, in the same order, as in "{} of {} reports, {}" and "{}
// von {} Reports, {}"; a new entry should keep to that.
std::span<const Translation> Catalogue() {
  // The array converts to a span that takes its length from the array type, so an added or removed
  // entry needs no count changed here. No entry is copied: the span points into the array itself.
  // That is sound because a constexpr array at namespace scope has static storage and lives until
  // the program ends, so a caller may keep the span. The array is also initialized at compile
  // time, so a call made while another file's globals are still being constructed already sees the
  // full table. Were the array a plain local of this function, the span would dangle on return.
  return TRANSLATIONS;
}

}  // namespace tessavo
