/*
 * Offers the model endpoints as coroutines on top of HandlerProvider.
 */
#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/model.h"

namespace quillora {

// The types HandlerProvider is instantiated with; retrieve() relies on them, while list() names
// its own response type.
struct ModelsPair
{
    using Request = RetrieveModelRequest;
    using Result = Model;
};

class ModelProvider : public HandlerProvider<ModelsPair>
{
public:
    using HandlerProvider::HandlerProvider;

    // "GET" "/v1/models".
    [[nodiscard]] QCoro::Task<QList<Model>> list() const;
    // "GET" "/v1/models/<id>".
    [[nodiscard]] QCoro::Task<Model> retrieve(const QString &id) const;
};

} // namespace quillora
