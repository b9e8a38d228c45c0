// Per-request text helpers: formatting and parsing of dates and numbers, the
// user cookie's GUID form and the session checksum.
#include <benchmark/benchmark.h>

#include "common/html/CRC32.h"
#include "common/html/acgiLow.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {
namespace {

// The same date and time that BM_StrToDateTime's text gives, to the second.
const TDateTime kValue = EncodeDateTime(2012, 3, 7, 14, 5, 9, 45);

void BM_DateTimeToStr(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DateTimeToStr(kValue));
}
BENCHMARK(BM_DateTimeToStr);

void BM_FormatFloatGrouped(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FormatFloat("#,##0.00", 1234567.891));
}
BENCHMARK(BM_FormatFloatGrouped);

void BM_FloatToStr(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FloatToStr(1234.5678));
}
BENCHMARK(BM_FloatToStr);

void BM_StrToDateTime(benchmark::State& state) {
  // Day-first text with dot separators.
  for (auto _ : state) benchmark::DoNotOptimize(StrToDateTime("7.3.2012 14:05:09"));
}
BENCHMARK(BM_StrToDateTime);

void BM_NumberFromString(benchmark::State& state) {
  TNumberValue v;
  // One result object is reused across iterations.
  for (auto _ : state) benchmark::DoNotOptimize(NumberFromString("1 234,5", v));
}
BENCHMARK(BM_NumberFromString);

void BM_DateFromFormat(benchmark::State& state) {
  // The month is spelled out as a Czech word, matching the mmmm in the format.
  for (auto _ : state) benchmark::DoNotOptimize(DateFromFormat("d. mmmm yyyy", "7. březen 2012"));
}
BENCHMARK(BM_DateFromFormat);

void BM_DecodeGUIDText(benchmark::State& state) {
  // Encoded once outside the loop, so only decoding is timed.
  std::string text = EncodeGUIDText("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  for (auto _ : state) benchmark::DoNotOptimize(DecodeGUIDText(text));
}
BENCHMARK(BM_DecodeGUIDText);

void BM_EncodeGUIDText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EncodeGUIDText("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
}
BENCHMARK(BM_EncodeGUIDText);

void BM_CRC32OfBuffer(benchmark::State& state) {
  // The buffer length is the argument. At 4096 bytes, 1000 iterations count as 4 096 000 bytes
  // processed.
  std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(CRC32OfBuffer(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Two sizes, so the fixed cost per call and the cost per byte can be told apart.
BENCHMARK(BM_CRC32OfBuffer)->Arg(64)->Arg(4096);

}  // namespace
}  // namespace vorlin
