# SPDX-License-Identifier: MIT
# Writes a data file shaped like a real update, for when no example file is at hand and for the large
# file of the rate figure: the 'Z' header line, an S0 record, `records` S3 records of 16 data bytes
# and an S7 record, CR LF line ends, every checksum correct.
#   awk -v records=N -f make_dat.awk > FILE
# Plain POSIX awk (mawk and busybox awk too): no bit operations, numbers stay well inside a double.

function hex2(value) { return sprintf("%02X", value) }

# 'S', the type, the count, the address in `addressBytes` bytes, the data bytes (hex pairs in `data`)
# and the checksum: the ones' complement of the low byte of the sum of the bytes before it.
function record(type, addressBytes, address, data,    count, sum, line, i, byte, digits) {
  count = addressBytes + length(data) / 2 + 1
  sum = count
  digits = ""
  for (i = 0; i < addressBytes; i++) {
    byte = address % 256
    address = (address - byte) / 256
    sum += byte
    digits = hex2(byte) digits
  }
  line = "S" type hex2(count) digits
  for (i = 1; i <= length(data); i += 2) {
    sum += hexValue[substr(data, i, 2)]
  }
  return line data hex2(255 - sum % 256)
}

BEGIN {
  if (records == "") records = 400
  for (i = 0; i < 256; i++) hexValue[hex2(i)] = i
  start = 524288  # 0x00080000
  printf "%s\r\n", "ZTESSAVO-FW 4.2.1 A4"
  for (i = 32; i < 127; i++) code[sprintf("%c", i)] = i
  name = ""
  text = "tessavo-fw.bin"
  for (i = 1; i <= length(text); i++) name = name hex2(code[substr(text, i, 1)])
  printf "%s\r\n", record("0", 2, 0, name)
  # Park-Miller's generator: the same bytes everywhere, and products stay below 2^53.
  seed = 1
  for (r = 0; r < records; r++) {
    data = ""
    for (i = 0; i < 16; i++) {
      seed = (seed * 16807) % 2147483647
      data = data hex2(int(seed / 8388608) % 256)
    }
    printf "%s\r\n", record("3", 4, start + 16 * r, data)
  }
  printf "%s\r\n", record("7", 4, start, "")
}
