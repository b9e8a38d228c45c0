// The data element tree at model-file sizes: building, linking after a load,
// and the list sections of a model file. Each should grow linearly with the
// number of elements (a tenth of them owners, the rest linked under them).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/model/V_Objects.h"

namespace vorlin {

// Element that points to its owner through the FOwnerID key. GetReferenceKey hands that key out,
// and ReferrerChanged keeps it up to date.
class TBenchItem : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TBenchItem)
  std::string FItemName;
  int FOrder = 0;
  std::string FOwnerID;
  std::string GetReferenceKey(const TClassInfo* targetClass) const override;
  void ReferrerChanged(T_V_DataElement& referrer, bool removed) override;
};

class TBenchItemsList : public T_V_ListOf<TBenchItem> {
 public:
  using ListOf::ListOf;
};

class TBenchOwner : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TBenchOwner)
  TBenchOwner() { items_ = static_cast<TBenchItemsList*>(&AddChildList(std::make_unique<TBenchItemsList>(this))); }
  std::string FOwnerName;
  TBenchItemsList& Items() const { return *items_; }

 private:
  // Non-owning pointer to the list that AddChildList took ownership of in the constructor.
  TBenchItemsList* items_;
};

class TBenchOwnersList : public T_V_ListOf<TBenchOwner> {
 public:
  using ListOf::ListOf;
};

class TBenchModel : public T_V_Model {
 public:
  VORLIN_PUBLISHED_CLASS(TBenchModel)
  TBenchModel() : T_V_Model({&T_V_ListClassOf<TBenchOwnersList>, &T_V_ListClassOf<TBenchItemsList>}) {}
  TBenchOwnersList& Owners() const { return static_cast<TBenchOwnersList&>(ChildLists(0)); }
  TBenchItemsList& Items() const { return static_cast<TBenchItemsList&>(ChildLists(1)); }
};

// Registers the three item fields under their stream names, with Order defaulting to 0, and one
// field for the owner.
VORLIN_PUBLISH(TBenchItem, T_V_DataElement, Published<&TBenchItem::FItemName>("ItemName"),
               Published<&TBenchItem::FOrder>("Order").Default(0), Published<&TBenchItem::FOwnerID>("OwnerID"))
VORLIN_PUBLISH(TBenchOwner, T_V_DataElement, Published<&TBenchOwner::FOwnerName>("OwnerName"))
VORLIN_PUBLISH(TBenchModel, T_V_Model)

std::string TBenchItem::GetReferenceKey(const TClassInfo* targetClass) const {
  // Only lookups aimed at TBenchOwner or a subclass get FOwnerID. A null or unrelated class falls
  // through to the base.
  if (targetClass && targetClass->InheritsFrom(TBenchOwner::StaticClassInfo())) return FOwnerID;
  return T_V_DataElement::GetReferenceKey(targetClass);
}

void TBenchItem::ReferrerChanged(T_V_DataElement& referrer, bool removed) {
  // Only owner referrers matter. Removing the owner clears the key; any other change copies the
  // owner's current ID.
  if (dynamic_cast<TBenchOwner*>(&referrer)) FOwnerID = removed ? std::string() : referrer.InstanceID();
}

namespace {

// A linked model of n elements, built as an editor would.
std::unique_ptr<TBenchModel> BuildModel(int64_t n) {
  auto model = std::make_unique<TBenchModel>();
  // A tenth of the elements are owners. For n = 10000 that is 1000 owners and 9000 items, and item
  // i goes under owner i % 1000.
  int64_t owners = n / 10;
  for (int64_t i = 0; i < owners; ++i) {
    auto owner = std::make_unique<TBenchOwner>();
    owner->FOwnerName = "Owner " + std::to_string(i);
    owner->CreateInstanceID(false);
    model->Owners().Add(std::move(owner));
  }
  for (int64_t i = 0; i < n - owners; ++i) {
    auto item = std::make_unique<TBenchItem>();
    item->FItemName = "Item " + std::to_string(i);
    item->FOrder = static_cast<int>(i);
    item->CreateInstanceID(false);
    // Items are added under an owner's own list rather than the model's item list.
    model->Owners().Items(static_cast<int>(i % owners)).Items().Add(std::move(item));
  }
  return model;
}

// Saves owners first, then items. LoadModel must read the two lists in this same order.
std::string SaveModel(const TBenchModel& model) {
  TMemoryStream stream;
  model.Owners().SaveToStream(stream);
  model.Items().SaveToStream(stream);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// The lists of a model file read into a new model, not linked yet.
std::unique_ptr<TBenchModel> LoadModel(const std::string& bytes) {
  auto model = std::make_unique<TBenchModel>();
  TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The Loading flag is held for the whole scope, covering both list loads.
  T_V_ModelStateScope loading(*model, T_V_ModelStateScope::Flag::Loading);
  model->Owners().LoadFromStream(stream);
  model->Items().LoadFromStream(stream);
  return model;
}

// Sets n for the complexity fit and counts items processed as iterations × elements.
void Finish(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VObjectsBuild(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<TBenchModel> model = BuildModel(state.range(0));
    benchmark::DoNotOptimize(model.get());
    // Freeing the model is left out of the timing, so only the build is measured.
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  Finish(state);
}

void BM_VObjectsLinkAll(benchmark::State& state) {
  // Bytes are prepared once. Each iteration reloads them untimed, so only LinkAll is measured.
  const std::string bytes = SaveModel(*BuildModel(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TBenchModel> model = LoadModel(bytes);
    state.ResumeTiming();
    model->LinkAll();
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  Finish(state);
}

void BM_VObjectsStreamSave(benchmark::State& state) {
  std::unique_ptr<TBenchModel> model = BuildModel(state.range(0));
  // The same built model is saved on every iteration.
  for (auto _ : state) benchmark::DoNotOptimize(SaveModel(*model));
  Finish(state);
}

void BM_VObjectsStreamLoad(benchmark::State& state) {
  const std::string bytes = SaveModel(*BuildModel(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<TBenchModel> model = LoadModel(bytes);
    benchmark::DoNotOptimize(model.get());
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  Finish(state);
}

// Each iteration rebuilds a fresh model untimed. Only ClearLists is timed.
void BM_VObjectsDeleteAll(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TBenchModel> model = BuildModel(state.range(0));
    state.ResumeTiming();
    model->ClearLists();
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  Finish(state);
}

// Two sizes ten times apart, so the oN fit can test the linear growth that is expected.
BENCHMARK(BM_VObjectsBuild)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VObjectsLinkAll)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VObjectsStreamSave)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VObjectsStreamLoad)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VObjectsDeleteAll)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlin
