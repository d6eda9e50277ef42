// Micro-benchmarks (Google Benchmark) of the work done per received byte and per command:
// DecodeStatusByte with its label refresh on the real window (offscreen, shown), the handler
// of one 100 ms tick, TextToInt and the cutting of a melody into codes. Each runs in repetitions;
// the row gives the median repetition and the spread over them. The floors are the nearest
// plain-C++ equivalent.

#include "BenchSupport.h"
#include "MainWindow.h"
#include "PtyBoard.h"
#include "board/Melody.h"
#include "program/WindowLayout.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <map>

namespace horavox::bench {
namespace {

// The same byte stream the line benchmarks use: every call changes one label's text.
const std::array<std::uint8_t, 1024>& Bytes() {
    static const auto bytes = [] {
        std::array<std::uint8_t, 1024> b{};
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = StatusByte(i);
        return b;
    }();
    return bytes;
}

void DecodeStatusByte(benchmark::State& state, MainWindow* window) {
    const auto& bytes = Bytes();
    // i only grows; masking with 1023 keeps the index in 0..1023, so i = 1025 reads bytes[1], and
    // the stream repeats every 1024 calls.
    std::size_t i = 0;
    for (auto _ : state)
        window->Handlers().DecodeStatusByte(bytes[i++ & 1023]);
}

// What the window does on every tick of 时钟1 while connected and idle: deliver nothing,
// find no chime due.
void TickHandler(benchmark::State& state, MainWindow* window) {
    // Each call sees the state main set up before the run, connected and with status byte 0x51
    // decoded, so no chime is found and no melody plays during the measurement.
    for (auto _ : state)
        window->Handlers().CheckHourlyChime();
}

void StoreStatusByteOnly(benchmark::State& state) {
    const auto& bytes = Bytes();
    // One clock is updated in place across all iterations, as the window's clock is.
    DeviceClock clock;
    std::size_t i = 0;
    for (auto _ : state) {
        StoreStatusByte(clock, bytes[i++ & 1023]);
        // Without this the stores into a clock that is never read could be dropped, and the row
        // would measure an empty loop.
        benchmark::DoNotOptimize(clock);
    }
}

void TextToIntOf(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        // Hiding the view from the optimiser stops the parse of a constant string from being
        // folded away at compile time.
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(TextToInt(text));
    }
}

void FromChars(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        std::int32_t value = 0;
        // Its result code is ignored. For "9600" and "19200" the value fits in 32 bits, so the
        // parse runs to the end of the text.
        std::from_chars(text.data(), text.data() + text.size(), value);
        benchmark::DoNotOptimize(value);
    }
}

void CutMelody(benchmark::State& state) {
    const std::string_view melody = kDesignMelody;
    for (auto _ : state) {
        benchmark::DoNotOptimize(melody);
        benchmark::DoNotOptimize(MelodyCodes(melody));
    }
}

// Keeps the time per iteration (ns) of every repetition, by benchmark name.
class Collector : public benchmark::BenchmarkReporter {
public:
    // Returning true lets the runs go ahead; this reporter prints no context.
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions above one the library also reports aggregate rows such as mean and
            // median. Only the plain per-repetition rows are kept, and errored ones are skipped,
            // so each name holds one time per repetition.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        }
    }
    // Keyed by the names given to RegisterBenchmark in main, which the lookups below must match
    // exactly.
    std::map<std::string, std::vector<double>> times;
};

std::string NsSpread(const Summary& s) {
    return Format("%.1f ns/op (min %.1f, max %.1f)", s.median, s.min, s.max);
}

} // namespace
} // namespace horavox::bench

int main(int argc, char** argv) {
    using namespace horavox::bench;
    const auto app = OffscreenApplication(argc, argv);
    horavox::ProgramState state;
    horavox::MainWindow window(state);
    window.ShowCentred();
    // Lets the show and first layout be handled before the window's labels are timed.
    QCoreApplication::processEvents();
    horavox::TempPortDir dir;
    horavox::PtyBoard board(dir.Path(), 19);
    // The port directory must name the pseudo-terminal's directory before ConnectDevice runs, so
    // the connection finds the board.
    state.ports.portDir = dir.Path();
    window.Handlers().ConnectDevice();
    window.Handlers().DecodeStatusByte(0x51); // minute 1x: no chime can be due

    const long repetitions = Option(argc, argv, "repetitions", 7);
    std::string repetitionFlag = Format("--benchmark_repetitions=%ld", repetitions);
    std::string minTimeFlag = "--benchmark_min_time=0.2";
    // Only these flags reach the library, so the program's own options never reach its parser.
    char* args[] = {argv[0], repetitionFlag.data(), minTimeFlag.data()};
    // Must equal the number of entries in args; Initialize takes the count by pointer.
    int count = 3;
    benchmark::Initialize(&count, args);

    const std::string_view fullWidth = "\xA3\xB1\xA3\xB9\xA3\xB2\xA3\xB0\xA3\xB0"; // １９２００
    const std::string_view saturating = "99999999999999999999";
    benchmark::RegisterBenchmark("DecodeStatusByte", DecodeStatusByte, &window);
    benchmark::RegisterBenchmark("StoreStatusByte", StoreStatusByteOnly);
    benchmark::RegisterBenchmark("Tick", TickHandler, &window);
    benchmark::RegisterBenchmark("TextToInt/9600", TextToIntOf, std::string_view("9600"));
    benchmark::RegisterBenchmark("TextToInt/fullwidth", TextToIntOf, fullWidth);
    benchmark::RegisterBenchmark("TextToInt/saturating", TextToIntOf, saturating);
    benchmark::RegisterBenchmark("from_chars/9600", FromChars, std::string_view("9600"));
    benchmark::RegisterBenchmark("from_chars/19200", FromChars, std::string_view("19200"));
    benchmark::RegisterBenchmark("MelodyCodes", CutMelody);
    Collector collector;
    std::fprintf(stderr, "micro: %ld repetitions each\n", repetitions);
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto get = [&](const char* name) { return Summarize(collector.times[name]); };
    // The gap between these two medians is the cost of refreshing the labels. At 300 kB/s a byte
    // arrives every 1e9 / 300000 ≈ 3333 ns, so a 500 ns decode takes 15 %.
    const Summary decode = get("DecodeStatusByte"), store = get("StoreStatusByte");
    PrintRow({"micro: DecodeStatusByte + label refresh (a label changes every call)",
              NsSpread(decode) + Format("; %.0f %% of the 3333 ns a byte has at 300 kB/s",
                                        100 * decode.median / 3333.3),
              NsSpread(store) + " (StoreStatusByte alone)",
              Format("%+.1f ns", decode.median - store.median), "report ns/op", "-"});
    // At 10 ticks a second a tick of m ns takes 10·m ns of each second, which is m·1e-8 of a core
    // or m·1e-6 %. For example, 2000 ns gives 0.002 %.
    const Summary tick = get("Tick");
    PrintRow({"micro: one tick's handler (CheckHourlyChime, connected, nothing pending)",
              NsSpread(tick) + Format("; %.2g %% of a core at 10 ticks/s", tick.median * 1e-6), "-",
              "-", "report ns/op", "-"});
    // A row with a null floor has no plain-C++ counterpart and prints dashes in place of the floor
    // and ratio.
    struct {
        const char* label;
        const char* name;
        const char* floor;
    } const ints[] = {{"\"9600\"", "TextToInt/9600", "from_chars/9600"},
                      {"full-width \"19200\"", "TextToInt/fullwidth", "from_chars/19200"},
                      {"20 nines (saturates)", "TextToInt/saturating", nullptr}};
    for (const auto& row : ints) {
        const Summary s = get(row.name);
        if (row.floor) {
            const Summary f = get(row.floor);
            PrintRow({Format("micro: TextToInt(%s)", row.label), NsSpread(s),
                      NsSpread(f) + " (std::from_chars, ASCII)",
                      Format("%.1f x", s.median / f.median), "report ns/op", "-"});
        } else {
            PrintRow({Format("micro: TextToInt(%s)", row.label), NsSpread(s), "-", "-",
                      "report ns/op", "-"});
        }
    }
    const Summary cut = get("MelodyCodes");
    // The melody cuts into 21 codes, so the median divided by 21 is the time per note.
    PrintRow({"micro: MelodyCodes(design-time melody, 21 codes)",
              NsSpread(cut) + Format("; %.1f ns a note", cut.median / 21), "-", "-", "report ns/op",
              "-"});
    // Frees the library's state only after every row has been read from the collector.
    benchmark::Shutdown();
    return 0;
}
