#pragma once

#include "modelapi/request_handler.h"

namespace quillora {

// Binds an endpoint's request type to its result type:
//   struct ChatPair { using Request = CreateChatRequest; using Result = Chat; };
template<class P>
concept OpenAPIProtocolPair = requires
{
    typename P::Request;
    typename P::Result;
};

// Throws ModelApiError(NoValue) when an answer held no value at all, so no exchange ends in an
// empty success.
template<class T> void requireAnyValue(const QList<T> &values)
{
    if (values.isEmpty())
        throw ModelApiError::emptyAnswer();
}

// The first value of type T the answer to `request` holds; fails with ModelApiError(NoValue)
// when it holds none.
template<class T>
[[nodiscard]] QCoro::Task<T> performFirst(const RequestHandler &handler, const Request &request)
{
    QList<T> values = co_await handler.template perform<T>(request);
    requireAnyValue(values);
    co_return std::move(values.first());
}

// The base of every endpoint provider: one request handler and the one-shot exchange that
// answers the first decoded value.
template<class Pair> class HandlerProvider
{
public:
    using RequestType = typename Pair::Request;
    using Result = typename Pair::Result;

    explicit HandlerProvider(RequestHandler handler)
        : requestHandler(std::move(handler))
    {
    }
    virtual ~HandlerProvider() = default;

    const RequestHandler requestHandler;

    // Fails with ModelApiError(NoValue) when the answer held no value at all.
    [[nodiscard]] QCoro::Task<Result> perform(const RequestType &request) const
    {
        return performFirst<Result>(requestHandler, request);
    }

protected:
    // The first answer object with the choices of every later one in the body joined into
    // it; fails like perform() when there is none.
    [[nodiscard]] QCoro::Task<Result> performJoiningChoices(const RequestType &request) const
    {
        auto task = requestHandler.template perform<Result>(request);
        QList<Result> values = co_await std::move(task);
        requireAnyValue(values);
        Result first = values.takeFirst();
        for (const Result &more : std::as_const(values))
            first.choices += more.choices;
        co_return first;
    }
};

} // namespace quillora
