# SPDX-License-Identifier: MIT
# Counts the data reports the updater makes of a data file's lines (given without their CR LF): a
# report ends after the first 'Z' line (the header), after a line whose type character is not '3',
# and after the 32nd line of type '3'; lines left in an unfinished report at the end are not sent.
#   awk -f count_reports.awk LINES
BEGIN { awaitingHeader = 1; reports = 0; type3 = 0 }
{
  if (awaitingHeader && substr($0, 1, 1) == "Z") {
    awaitingHeader = 0
    close_report = 1
  } else if (substr($0, 2, 1) == "3" && type3 != 31) {
    type3++
    close_report = 0
  } else {
    close_report = 1
  }
  if (close_report) {
    reports++
    type3 = 0
  }
}
END { print reports }
