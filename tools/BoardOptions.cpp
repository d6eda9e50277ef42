/*
 * Turns the command line into a BoardOptions value and supplies the --help text. ParseBoardOptions
 * walks the arguments once and splits "--name=value" forms. It sets the two flags directly, takes
 * any other option's value from the same or the next argument, and checks that value with
 * ParseInteger, ParseSpeed or the clock parsers ParseTimeOfDay and ParseTemperature. The first
 * failure returns empty options with a message. A repeated option overwrites its earlier value.
 */
#include "BoardOptions.h"

#include "BoardClock.h"

#include <charconv>
#include <cmath>

namespace horavox::board {

namespace {

// Accepts only text that is a whole base-10 integer inside [low, high]: ptr must reach the end, so
// "19" gives 19 but "19x" or " 19" fail, and "0" fails with low 1.
std::optional<long> ParseInteger(const std::string& text, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // An empty string is rejected here before any of from_chars's results are trusted.
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// A positive board-speed factor of at most 86400, for example "0.5" or "1e3". "0", "-2" and
// "86401" are rejected.
std::optional<double> ParseSpeed(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also parses "inf" and "nan", so isfinite is what keeps them out.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 ||
        value > 86400)
        return std::nullopt;
    return value;
}

} // namespace

ParsedOptions ParseBoardOptions(const std::vector<std::string>& args) {
    BoardOptions options;
    // Options are read strictly left to right, and an option that takes a value consumes the next
    // argument, so i can advance by two in one pass.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only names starting with "--" are split, at the first '=': "--wav=a=b" gives value
        // "a=b", while "-h=x" stays one name and is reported as unknown.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Flags take no value, so "--nmea=1" is an error rather than being ignored.
        if (name == "--help" || name == "-h" || name == "--nmea") {
            if (value)
                return {std::nullopt, name + " takes no value"};
            (name == "--nmea" ? options.nmea : options.help) = true;
            continue;
        }
        // Only these names take a value; anything else, including a stray value with no option,
        // stops parsing as unknown.
        const bool known = name == "--port" || name == "--dir" || name == "--start" ||
                           name == "--speed" || name == "--temp" || name == "--interval" ||
                           name == "--wav" || name == "--line-baud";
        if (!known)
            return {std::nullopt, "unknown option " + name};
        // The next argument is taken as the value even if it looks like an option: "--dir --port"
        // sets dir to "--port".
        if (!value) {
            if (i + 1 >= args.size())
                return {std::nullopt, name + " needs a value"};
            value = args[++i];
        }
        // Builds the error for the current option, for example "--port 0: expected a port number
        // 1..9999".
        const auto bad = [&](const char* expected) {
            return ParsedOptions{std::nullopt, name + " " + *value + ": expected " + expected};
        };
        // Exactly one branch handles each known name; the final else can only be --wav.
        if (name == "--port") {
            const auto port = ParseInteger(*value, 1, 9999);
            if (!port)
                return bad("a port number 1..9999");
            options.port = static_cast<int>(*port);
        } else if (name == "--dir") {
            // "--dir=" reaches here with an empty value and is refused, since an empty dir means a
            // fresh temporary folder.
            if (value->empty())
                return bad("a folder");
            options.dir = *value;
        } else if (name == "--start") {
            // The parse result is stored as it is, and an empty result means the text was
            // rejected.
            options.start = ParseTimeOfDay(*value);
            if (!options.start)
                return bad("a time HH:MM or HH:MM:SS");
        } else if (name == "--speed") {
            const auto speed = ParseSpeed(*value);
            if (!speed)
                return bad("a factor above 0, at most 86400");
            options.speed = *speed;
        } else if (name == "--temp") {
            const auto tenths = ParseTemperature(*value);
            if (!tenths)
                return bad("a temperature 0.0..99.9 with at most one decimal");
            options.temperatureTenths = *tenths;
        } else if (name == "--line-baud") {
            // "follow" becomes kFollowProgramBaud and so skips the 50..4000000 range check that
            // applies to numbers.
            const auto baud = *value == "follow" ? std::optional<long>(kFollowProgramBaud)
                                                 : ParseInteger(*value, 50, 4000000);
            if (!baud)
                return bad("a baud rate 50..4000000, or follow");
            options.lineBaud = static_cast<int>(*baud);
        } else if (name == "--interval") {
            const auto ms = ParseInteger(*value, 10, 60000);
            if (!ms)
                return bad("milliseconds 10..60000");
            options.interval = std::chrono::milliseconds(*ms);
        } else {
            if (value->empty())
                return bad("a file name");
            options.wav = *value;
        }
    }
    // Success is options present with an empty error string.
    return {options, {}};
}

// The text is returned as one raw string literal, so its layout, including each line break and
// indent, is printed exactly as written.
std::string BoardUsage() {
    return R"(Usage: horavox-board [options]

A virtual Horavox alarm-clock board on a pseudo-terminal. It publishes the line as
DIR/comN, which Horavox opens as COMn when HORAVOX_PORT_DIR=DIR is set, reports its clock
and temperature the way the board does, and logs every melody it is sent.

Options:
  --port N        publish the line as comN, opened as COMN (default 19)
  --dir DIR       the port folder (default: a fresh temporary folder, removed at the end;
                  a DIR that does not exist is created and removed at the end if empty)
  --start HH:MM[:SS]
                  the board's time at start (default: the local time)
  --speed F       board seconds per real second (default 1); with a large F, report
                  often enough (--interval) to report every minute
  --temp T        the temperature shown, 0.0..99.9 (default 25.6)
  --interval MS   how often the board reports, 10..60000 ms (default 1000)
  --wav FILE      write each melody as a WAV file (mono, 16 bit, 22050 Hz): the first to
                  FILE, later ones to FILE-2, FILE-3, ... (before the extension)
  --line-baud N   the line as a receiver set to N baud takes it: the board talks at 9600,
                  so at any other rate Horavox gets what a real UART decodes from it (most
                  often 0x00 characters and odd bytes), and the board hears the program's
                  codes as a 9600-baud receiver would; "follow" takes N from the rate
                  Horavox set on its end of the line (try 115200, 19200 or 4800 in 波特率)
  --nmea          be another device on the port: a GPS receiver's NMEA sentence
                  ($GPRMC) each report instead of the board's seven bytes
  --help          this text

Each report is seven status bytes, one per digit, the field in the high nibble and the
digit in the low one: 0x temperature tens, 1x ones, 2x tenths, 3x hour tens, 4x hour ones,
5x minute tens, 6x minute ones.

What the board hears are 4-byte little-endian codes: 1..7 = L1..L7, 8..14 = M1..M7,
15..21 = H1..H7, 0 ends the melody. It sounds each code for 500 ms in numbered notation
(L1 = C4 261.63 Hz, M1 = C5, H1 = C6, major scale); other codes are silent, and the
closing 0 stops the sound, so a melody of N notes and its 0 sound for N x 0.5 s.

Standard output, one line each, fields separated by one space:
  HORAVOX_PORT_DIR=DIR              first, the setting to start Horavox with
  port COMN DIR/comN -> /dev/pts/K  the published line
  clock HH:MM:SS temp TT.T bytes B0 B1 B2 B3 B4 B5 B6
                                    the first report and each one whose HH:MM changed,
                                    with the bytes sent in hexadecimal
  nmea $GPRMC,...                   the same with --nmea: the sentence sent
  line BAUD                         with --line-baud: the rate the program's end runs at,
                                    first and whenever it changes
  note S CODE NAME                  a received code: S seconds since the melody's first
                                    code (3 decimals), the code, L1..H7, "end" or "?"
  melody M notes N seconds S[ wav FILE]
                                    after the closing 0: the melody's number, its notes
                                    without the 0, the seconds from the first code to the 0
  melody M notes N seconds S unfinished[ wav FILE]
                                    at the end, for a melody whose closing 0 is missing
  stopped                           the end: the line is unpublished
Errors go to standard error.

Ctrl+C, SIGTERM and SIGHUP stop the board cleanly. Exit status: 0 after a signal, 1 on an
error, 2 for a bad command line.
)";
}

} // namespace horavox::board
