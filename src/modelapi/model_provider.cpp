/*
 * Fetches the list of models or a single model through the inherited request handler.
 */
#include "modelapi/model_provider.h"

namespace quillora {

QCoro::Task<QList<Model>> ModelProvider::list() const
{
    const ListModelsRequest request;
    QList<ListModelsResponse> values = co_await requestHandler.perform<ListModelsResponse>(request);
    requireAnyValue(values);
    // first() needs a non-empty list, so requireAnyValue must run before it.
    co_return values.first().data;
}

QCoro::Task<Model> ModelProvider::retrieve(const QString &id) const
{
    const RetrieveModelRequest request(id);
    co_return co_await perform(request);
}

} // namespace quillora
