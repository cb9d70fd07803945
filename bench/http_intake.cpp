// Reading one request off a connection piece by piece, as a server receives
// it: the intake, which remembers how far it has looked for the end of the
// header block, against parsing the whole buffer again after every piece.
// A header block of 1 MB in 4 KB pieces shows the difference (linear against
// quadratic); an 8 MB body in 64 KB pieces shows the intake's throughput.
#include <benchmark/benchmark.h>

#include <string>

#include "Platform/HTTPIntake.h"
#include "Platform/HTTPRequest.h"

namespace {

std::string longHead(size_t bytes) {
    return "GET /x HTTP/1.1\r\nX-Pad: " + std::string(bytes, 'p') + "\r\n\r\n";
}

void feedInPieces(benchmark::State& state, const std::string& request, size_t piece, bool reparse) {
    for (auto _ : state) {
        quavel::HTTPIntake intake;
        std::string buffer;
        bool complete = false;
        for (size_t at = 0; at < request.size() && !complete; at += piece) {
            const std::string_view bytes = std::string_view(request).substr(at, piece);
            if (reparse) {
                buffer.append(bytes);
                complete = quavel::HTTPRequest::parse(buffer).has_value();
            } else {
                complete = intake.feed(bytes) == quavel::HTTPIntake::State::Complete;
            }
        }
        if (!complete) state.SkipWithError("the request did not complete");
        benchmark::DoNotOptimize(complete);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size()));
}

void BM_HeadOf1MBIn4KBPieces_Intake(benchmark::State& state) {
    feedInPieces(state, longHead(1 << 20), 4096, false);
}
BENCHMARK(BM_HeadOf1MBIn4KBPieces_Intake)->Unit(benchmark::kMillisecond);

void BM_HeadOf1MBIn4KBPieces_ReparseEachPiece(benchmark::State& state) {
    feedInPieces(state, longHead(1 << 20), 4096, true);
}
BENCHMARK(BM_HeadOf1MBIn4KBPieces_ReparseEachPiece)->Unit(benchmark::kMillisecond);

void BM_BodyOf8MBIn64KBPieces_Intake(benchmark::State& state) {
    const std::string request =
        "POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(8 << 20) + "\r\n\r\n" + std::string(8 << 20, 'b');
    feedInPieces(state, request, 65536, false);
}
BENCHMARK(BM_BodyOf8MBIn64KBPieces_Intake)->Unit(benchmark::kMillisecond);

}  // namespace
