/*
 * Builds a $GPRMC line for the given time with fixed other fields, then appends the XOR checksum
 * as two hex digits and CRLF.
 */
#include "Nmea.h"

#include <cstdio>

namespace horavox::board {

std::string NmeaSentence(int secondOfDay) {
    char body[96];
    // Hours wrap at 24: 90061 gives 01:01:01.
    std::snprintf(body, sizeof body,
                  "GPRMC,%02d%02d%02d.00,A,3114.5400,N,12128.3000,E,0.00,0.00,131226,,,A",
                  secondOfDay / 3600 % 24, secondOfDay / 60 % 60, secondOfDay % 60);
    // The checksum: every character between '$' and '*' XORed together.
    unsigned sum = 0;
    for (const char* c = body; *c != '\0'; ++c)
        sum ^= static_cast<unsigned char>(*c);
    char line[112];
    std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
    return line;
}

} // namespace horavox::board
