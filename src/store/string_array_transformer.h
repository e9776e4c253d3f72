#pragma once

#include <QStringList>
#include <QVariant>
#include <optional>

namespace quillora {

// The stored form of the two image lists of an exchange: a JSON array of strings in a text
// column. Anything that is not a list of texts has no stored form, and a stored form that is
// not such an array reads as nothing; neither direction throws.
struct StringArrayTransformer
{
    [[nodiscard]] static std::optional<QString> transformedValue(const QVariant &value);
    [[nodiscard]] static std::optional<QStringList> reverseTransformedValue(const QVariant &stored);
};

} // namespace quillora
