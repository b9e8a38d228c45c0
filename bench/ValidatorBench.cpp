// Cost of the client-script part of one list page: a validator per request
// context, the paging and filter checks, and the tag_script block.
#include <benchmark/benchmark.h>

#include "common/html/validator.h"

namespace vorlin {
namespace {

void BM_ValidatorCreate(benchmark::State& state) {
  for (auto _ : state) {
    TZMQHTMLFormValidator v;
    benchmark::DoNotOptimize(v.FindFunction("isEmail"));
  }
}
BENCHMARK(BM_ValidatorCreate);

void BM_ListPageScript(benchmark::State& state) {
  const TStringList params;
  const TStringList lines({"", "function GoToUrl(_href){", " var s='&locationreferer=aHR0cA%3d%3d';",
                           " window.location=_href+s;", " return false}"});
  for (auto _ : state) {
    TZMQHTMLFormValidator v;
    v.AddIntegerRule("frm_filter", "cislo", true, "musíte zadat platné celé číslo");
    v.AddDateRule("frm_filter", "datum", false, "musíte zadat platné datum");
    v.AddRangeRule("frm_goto", "page_no", 1, 12, false, "Neplatné číslo stránky");
    v.AddPositiveRule("frm_goto", "rows", false, "Neplatný počet řádek");
    std::string attribute = v.FormAttribute("frm_filter");
    std::string script = v.ScriptBlock(params, lines);
    benchmark::DoNotOptimize(attribute);
    benchmark::DoNotOptimize(script);
  }
}
BENCHMARK(BM_ListPageScript);

}  // namespace
}  // namespace vorlin
