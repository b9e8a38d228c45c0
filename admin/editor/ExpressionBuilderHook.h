// The way into the expression builder dialog for the editors that offer a
// "Tvůrce..." button. The builder registers itself here when the program
// starts; until it has, the buttons stay disabled.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/model/Expression.h"

class QWidget;

namespace vorlin {

// Shows the builder on text with the built-in library, accepting results of
// acceptedType only; the edited text on OK, none when cancelled.
using TExpressionBuilder =
    std::function<std::optional<std::string>(QWidget* parent, const std::string& text, TExprType acceptedType)>;

// Replaces the builder (an empty function removes it).
void SetExpressionBuilder(TExpressionBuilder builder);
// The builder set; an empty function when none is.
const TExpressionBuilder& ExpressionBuilder();

}  // namespace vorlin
