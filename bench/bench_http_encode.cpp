// Cost of composing one service request URL: builder creation, four encoded parameters, Build.
#include <benchmark/benchmark.h>

#include "http/curl.h"

namespace {

using velmora::http::NewGetBuilder;

void BM_BuildRequestUrl(benchmark::State& state) {
    const std::string_view endpoint = "https://www.googleapis.com/pagespeedonline/v5/runPagespeed";
    const std::string_view page =
        "https://www.example.com/catalog/shoes/running?color=red&size=42&utm_source=newsletter";
    const std::string_view key = "AIzaSyDq3v7Xk2LmN8pQr5sT1uVw9xYz0AbCdEf";  // 39 bytes
    for (auto _ : state) {
        auto builder = NewGetBuilder(endpoint);
        builder->Param("strategy", "desktop")
            .Param("category", "performance")
            .Param("url", page)
            .Param("key", key);
        std::string url = builder->Build();
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_BuildRequestUrl);

void BM_EncodeQueryPartUnchanged(benchmark::State& state) {
    const std::string_view key = "AIzaSyDq3v7Xk2LmN8pQr5sT1uVw9xYz0AbCdEf";
    for (auto _ : state) {
        std::string out = velmora::http::EncodeQueryPart(key);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeQueryPartUnchanged);

}  // namespace

BENCHMARK_MAIN();
