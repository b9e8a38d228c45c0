// Template expansion and HTML encoding throughput.
//
// A page template of about 20 KB with 200 tags (half with parameters, some
// quoted) is expanded through a tag event that answers like a request
// context: it compares the name with a few known names and returns a short
// value. Throughput counts template bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/html/acgiHtml.h"
#include "platform/core/TextUtil.h"
#include "platform/web/PageProducer.h"

namespace vorlin {
namespace {

std::string MakeTemplate() {
  std::string t = "<html><head><title><#tag_evidence_name></title></head><body>\n";
  const std::string filler =
      "<tr class=\"row\"><td class=\"label\">Položka</td><td align=\"right\">";
  for (int i = 0; i < 200; ++i) {
    t += filler;
    if (i % 2 == 0)
      t += "<#FIELD_" + std::to_string(i % 17) + ">";
    else
      t += "<#tag_param_ID" + std::to_string(i) + " format=\"d. m. yyyy\" protocol=https>";
    t += "</td></tr>\n";
  }
  t += "</body></html>\n";
  return t;
}

void OnTag(TTag, std::string_view name, const TStringList& params, std::string& out) {
  if (SameText(name, "tag_evidence_name")) {
    out = "Seznam jachet";
  } else if (StartsText("tag_param_", name)) {
    out = params.Values("format");
  } else if (StartsText("FIELD_", name)) {
    out = "12 345,00";
  }
}

std::string WriteTemplateFile(const std::string& text) {
  char path[] = "/tmp/vorlin_template_benchXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  ::close(fd);
  std::ofstream(path, std::ios::binary) << text;
  // Old enough to be kept in the parsed-template cache.
  timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, path, times, 0);
  return path;
}

void BM_ExpandTemplateFile(benchmark::State& state) {
  const std::string text = MakeTemplate();
  const std::string path = WriteTemplateFile(text);
  sleep(2);  // let the change time settle so the parse is cached
  TPageProducer producer;
  producer.SetOnHTMLTag(OnTag);
  producer.SetHTMLFile(path);
  for (auto _ : state) benchmark::DoNotOptimize(producer.Content());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["template_bytes"] = static_cast<double>(text.size());
  ::unlink(path.c_str());
}
BENCHMARK(BM_ExpandTemplateFile);

void BM_ExpandTemplateText(benchmark::State& state) {
  const std::string text = MakeTemplate();
  TPageProducer producer;
  producer.SetOnHTMLTag(OnTag);
  for (auto _ : state) benchmark::DoNotOptimize(producer.ContentFromString(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExpandTemplateText);

// Kind 0: Czech prose with quotes, markup and line breaks; 1: nothing but
// bytes to replace; 2: plain letters (nothing to replace).
std::string MakeText(size_t size, int kind) {
  const std::string pattern = kind == 0   ? "Žluťoučký kůň pěl \"ďábelské\" ódy & <b>tučně</b>.\r\n"
                              : kind == 1 ? "<&\"> \r\n"
                                          : "Zlutoucky_kun_pel_dabelske_ody.";
  std::string s;
  s.reserve(size + pattern.size());
  while (s.size() < size) s += pattern;
  s.resize(size);
  return s;
}

void BM_ZMQHTMLEncode(benchmark::State& state) {
  const std::string text = MakeText(1 << 20, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ZMQHTMLEncode(text, true, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ZMQHTMLEncode)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"text_kind"});

}  // namespace
}  // namespace vorlin
