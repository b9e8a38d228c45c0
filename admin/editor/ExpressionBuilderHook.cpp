#include "admin/editor/ExpressionBuilderHook.h"

#include <utility>

namespace vorlin {

namespace {

// Touched from the user-interface thread only.
TExpressionBuilder& Builder() {
  static TExpressionBuilder builder;
  return builder;
}

}  // namespace

void SetExpressionBuilder(TExpressionBuilder builder) { Builder() = std::move(builder); }

const TExpressionBuilder& ExpressionBuilder() { return Builder(); }

}  // namespace vorlin
