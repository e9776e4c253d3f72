#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quillora {

// The value of an arithmetic expression: decimal numbers, + - * /, parentheses and unary
// minus, with the usual precedence. Blanks between tokens are allowed. Nothing else is read,
// so the model's input can never run as code. nullopt for unreadable input, division by zero
// or a result that is not finite.
[[nodiscard]] std::optional<double> evaluateArithmetic(QStringView expression);

// The calculator tool's observation: the value as the model should read it ("10", "0.25"),
// or the empty text (with a log line) when the input is no arithmetic.
[[nodiscard]] QString calculatorObservation(const QString &input);

} // namespace quillora
