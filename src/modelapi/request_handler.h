#pragma once

#include "modelapi/event_stream_decoder.h"
#include "modelapi/logging.h"
#include "modelapi/model_api_error.h"
#include "modelapi/request.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillora {

// Where requests go in relay mode: the product relay's base (scheme, host, port). Empty when
// the deployment names no relay.
[[nodiscard]] QUrl defaultRelayBase();

// "customHost" as the user wrote it: a host, optionally with scheme and port. http is taken
// only for a loopback host (a model server on this machine); user info, a path, a query or a
// fragment are refused. nullopt when the text is refused.
[[nodiscard]] std::optional<QUrl> parseCustomHost(const QString &text);

// The relay's extras (its token count and user record) are believed only from the relay
// itself, reached over https.
[[nodiscard]] bool isTrustedRelayAnswer(const QUrl &answerUrl, const QUrl &relayBase);

// The response headers without the relay's extras, for answers that are not the relay's.
[[nodiscard]] HeaderList withoutRelayExtras(const HeaderList &headers);

// A short readable text of an error page or body: the message of an error body, the title
// of an HTML page, or the start of the text.
[[nodiscard]] QString bodyExcerpt(const QByteArray &body);

// The headers as they may be logged (at debug level): credentials replaced.
[[nodiscard]] HeaderList redactedHeaders(const HeaderList &headers);

// One request ready to go: every decision (relay mode, URL, headers, body) made once.
struct PreparedRequest
{
    QByteArray method;
    QUrl url;
    HeaderList headers;
    std::optional<QByteArray> body;
    bool relay = false;
    QUrl relayBase;
    int idleTimeoutMs = 60'000;
    // However the server trickles, the exchange ends by then.
    int overallTimeoutMs = 1'800'000;
    // The answer is kept whole as it came (takeBody()) instead of being read as events; it may
    // grow to kWholeBodyCap.
    bool wholeBody = false;
    // An answer not asked to be streamed, read as events as they arrive all the same: a server
    // may stream it anyway. Its body is kept (takeBody()) only while no event has come, up to
    // EventStreamDecoder::kEventCap, to be read whole at its end.
    bool oneShot = false;

    static constexpr qsizetype kWholeBodyCap = 16 * 1024 * 1024;
};

// One HTTP exchange whose body is read as server-sent events while it arrives. The typed
// reading happens in the templates below; this object only moves bytes and keeps state.
class StreamExchange : public QObject
{
    Q_OBJECT

public:
    enum class State { Running, Finished, Failed };

    StreamExchange(QNetworkAccessManager &nam, PreparedRequest request);
    ~StreamExchange() override;

    // Sends the request.
    void start();
    // Aborts the request at once; the exchange fails with Cancelled.
    void stop();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const std::optional<ModelApiError> &error() const { return m_error; }
    // The events decoded so far; the next batch is decoded from what the reply holds.
    [[nodiscard]] QList<EventStreamDecoder::Event> takeEvents();
    [[nodiscard]] const EventStreamDecoder &decoder() const { return m_decoder; }
    // The body of a whole-body exchange, once it has finished.
    [[nodiscard]] QByteArray takeBody() { return std::exchange(m_body, {}); }
    [[nodiscard]] qint64 receivedBytes() const { return m_received; }
    [[nodiscard]] int status() const { return m_status; }
    // The response headers; the relay's extras only when the answer is the relay's.
    [[nodiscard]] const HeaderList &responseHeaders() const { return m_headers; }
    [[nodiscard]] bool trustedRelay() const { return m_trustedRelay; }
    // The request has gone out whole (or an answer has begun, or the exchange has ended).
    [[nodiscard]] bool requestSent() const { return m_requestSent || m_state != State::Running; }
    // An answer not asked to be streamed that came as no events: it is read whole.
    [[nodiscard]] bool readsWhole() const { return m_request.oneShot && !m_decoder.sawData(); }

    // co_await nextChange() suspends until the state changes or events arrive; it resumes
    // from the event loop, never inside a network callback. A coroutine destroyed while it
    // waits is simply forgotten.
    class ChangeAwaiter
    {
    public:
        explicit ChangeAwaiter(StreamExchange *exchange)
            : m_exchange(exchange)
        {
        }
        ChangeAwaiter(ChangeAwaiter &&other) noexcept
            : m_exchange(other.m_exchange)
            , m_handle(std::exchange(other.m_handle, {}))
        {
        }
        ChangeAwaiter &operator=(ChangeAwaiter &&) = delete;
        ~ChangeAwaiter()
        {
            if (m_exchange && m_handle && m_exchange->m_waiter == m_handle)
                m_exchange->m_waiter = {};
        }
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept
        {
            m_handle = handle;
            m_exchange->m_waiter = handle;
        }
        void await_resume() const noexcept { }

    private:
        StreamExchange *m_exchange;
        std::coroutine_handle<> m_handle;
    };
    [[nodiscard]] ChangeAwaiter nextChange() { return ChangeAwaiter(this); }

Q_SIGNALS:
    void changed();

private:
    void onMetaData();
    void onUploadProgress(qint64 sent, qint64 total);
    void onReadyRead();
    void onFinished();
    [[nodiscard]] bool readsEvents() const;
    // Decodes what the reply holds until a batch of events waits; finishes the exchange once
    // a finished reply has been read to its end.
    void pump(qsizetype batch = kEventBatch);
    static constexpr qsizetype kEventBatch = 64;
    // Qt reads no further ahead of us than this: a cap then bounds what the peer can make us hold.
    static constexpr qint64 kReadBufferSize = 64 * 1024;
    void keepWholeBody(const QByteArray &bytes);
    void fail(ModelApiError error);
    bool failIfCutShort();
    void finishOk();
    void release();
    void notify();

    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
    QNetworkAccessManager &m_nam;
    PreparedRequest m_request;
    QPointer<QNetworkReply> m_reply;
    QTimer m_idle;
    QTimer m_overall;
    State m_state = State::Running;
    std::optional<ModelApiError> m_error;
    EventStreamDecoder m_decoder;
    QList<EventStreamDecoder::Event> m_events;
    QByteArray m_errorBody; // body of a non-2xx answer, capped
    QByteArray m_body; // a whole-body exchange's answer
    qint64 m_received = 0;
    std::optional<qint64> m_expectedLength;
    int m_status = 0;
    bool m_headReady = false;
    bool m_requestSent = false;
    bool m_replyFinished = false; // the reply has all of the body; some may be unread
    qint64 m_readSinceTrim = 0;
    static constexpr qint64 kTrimStep = 2 * 1024 * 1024;
    // What each read of the reply goes into, made once: a new array of a whole piece for each
    // read, however little has come, lies past the heap's threshold and is a mapping of its own,
    // made and unmade each time.
    QByteArray m_piece;
    enum class TimedOut { No, Idle, Overall } m_timedOut = TimedOut::No;
    bool m_stopping = false;
    HeaderList m_headers;
    bool m_trustedRelay = false;
};

using ExchangePtr = std::shared_ptr<StreamExchange>;
[[nodiscard]] ExchangePtr makeExchange(QNetworkAccessManager &nam, PreparedRequest request);

// Lets whoever keeps it stop a running exchange (the stop button).
class StreamHandle
{
public:
    StreamHandle() = default;
    explicit StreamHandle(const ExchangePtr &exchange)
        : m_exchange(exchange)
    {
    }
    void stop() const
    {
        if (auto e = m_exchange.lock())
            e->stop();
    }
    [[nodiscard]] bool isRunning() const
    {
        auto e = m_exchange.lock();
        return e && e->state() == StreamExchange::State::Running;
    }

private:
    std::weak_ptr<StreamExchange> m_exchange;
};

using HeadersHandler = std::function<void(const HeaderList &)>;

namespace answer {

// The JSON object of one event (or whole body), with the answer's keys in camelCase.
[[nodiscard]] std::optional<QJsonObject> readObject(const QByteArray &bytes);
[[nodiscard]] ModelApiError errorFromBody(const ErrorBody &body);
// True when the bytes are one JSON value, however it is laid out over lines.
[[nodiscard]] bool isOneJsonValue(const QByteArray &bytes);
// Throws the error body the bytes hold; returns when they hold none.
void throwErrorBody(const QByteArray &bytes);

// Reads events as T, or throws the first error body that fits.
template<class T> class Reader
{
public:
    Reader() = default;
    explicit Reader(bool trustedRelay)
        : m_trustedRelay(trustedRelay)
    {
    }
    void setTrustedRelay(bool trusted) { m_trustedRelay = trusted; }

    // An event that is neither a T nor an error body ends the answer with its excerpt: no
    // event is dropped silently, and the values before it stay delivered.
    T event(const QByteArray &data)
    {
        if (auto value = plainValue(data))
            return std::move(*value);
        qCDebug(lcModelApi).noquote() << "error: event is neither an answer nor an error body:"
                                      << QString::fromUtf8(data.left(200));
        throw ModelApiError::unreadableAnswer(bodyExcerpt(data.left(2048)));
    }

    // The body has ended. Judges what was kept aside, and may still give whole answers that
    // came as plain JSON (one object, or one object per line) rather than as events.
    QList<T> end(const EventStreamDecoder &decoder, bool emptyIsError)
    {
        QList<T> out;
        const QByteArray &plain = decoder.plainText();
        if (!plain.isEmpty() && !decoder.plainTextTruncated()) {
            if (readObject(plain)) {
                if (auto value = plainValue(plain))
                    out.append(std::move(*value));
            } else {
                for (const QByteArray &line : plain.split('\n')) {
                    if (readObject(line)) {
                        if (auto value = plainValue(line))
                            out.append(std::move(*value));
                    }
                }
            }
        }
        if (decoder.hasUnfinishedEvent())
            throw ModelApiError::cutOffInsideEvent();
        if (m_values == 0 && !plain.isEmpty())
            throw ModelApiError(ModelApiError::Kind::PlainText, bodyExcerpt(plain));
        if (decoder.sawData() && !decoder.isDone())
            throw ModelApiError::missingEndMarker();
        if (m_values == 0 && emptyIsError && !decoder.isDone())
            throw ModelApiError::emptyAnswer();
        return out;
    }

    // A whole answer: one JSON value (pretty-printed or not) is one T, or fails with the error
    // body it is, or with NoValue naming what it lacks; any other body is read line by line as
    // events and lines of plain JSON.
    QList<T> whole(const QByteArray &body)
    {
        if (isOneJsonValue(body)) {
            try {
                return {take(body)};
            } catch (const JsonReadError &error) {
                throwErrorBody(body);
                throw ModelApiError::missingValue(error.key());
            }
        }
        EventStreamDecoder decoder;
        QList<EventStreamDecoder::Event> events;
        decoder.feed(body, events);
        if (decoder.overflowed())
            throw ModelApiError::eventTooLarge(EventStreamDecoder::kEventCap);
        decoder.finish(events);
        QList<T> out;
        for (const auto &event : std::as_const(events))
            out.append(this->event(event.data));
        out += end(decoder, false);
        return out;
    }

    [[nodiscard]] int values() const { return m_values; }

private:
    // Records with a wire reader are read straight from the bytes; the others from the object.
    static T read(const QByteArray &bytes)
    {
        if constexpr (requires { T::fromWire(QByteArrayView()); }) {
            return T::fromWire(bytes);
        } else {
            const auto object = readObject(bytes);
            if (!object)
                throw JsonReadError(JsonReadError::Kind::DataCorrupted, QString());
            return T::fromJson(*object);
        }
    }

    // Throws JsonReadError when the bytes are no T.
    T take(const QByteArray &bytes)
    {
        T value = read(bytes);
        if constexpr (requires(T t) { t.dropRelayExtras(); }) {
            if (!m_trustedRelay)
                value.dropRelayExtras();
        }
        ++m_values;
        return value;
    }

    std::optional<T> plainValue(const QByteArray &bytes)
    {
        try {
            return take(bytes);
        } catch (const JsonReadError &) {
            throwErrorBody(bytes);
        }
        return std::nullopt;
    }

    bool m_trustedRelay = false;
    int m_values = 0;
};

} // namespace answer

// An answer streamed as values of T. values() is the stream (iterate it once, with
// QCORO_FOREACH or co_await ++it); stop() or handle().stop() aborts the request at once and
// the iteration then throws ModelApiError(Cancelled). Every failure reaches the iteration as
// a ModelApiError; values delivered before it stay delivered. The headers handler runs once,
// after the last value and before the normal end.
template<class T> class ResponseStream
{
public:
    ResponseStream(ExchangePtr exchange, HeadersHandler headersHandler)
        : m_exchange(std::move(exchange))
        , m_headersHandler(std::move(headersHandler))
    {
    }

    [[nodiscard]] QCoro::AsyncGenerator<T> values() { return run(m_exchange, m_headersHandler); }
    // Resumes once the request has gone out whole, or the exchange has ended: the request's
    // body is handed to the network from this thread, so work here waits until then.
    [[nodiscard]] QCoro::Task<> sent() const
    {
        const ExchangePtr ex = m_exchange;
        while (!ex->requestSent())
            co_await ex->nextChange();
    }
    void stop() const { m_exchange->stop(); }
    [[nodiscard]] StreamHandle handle() const { return StreamHandle(m_exchange); }

private:
    static QCoro::AsyncGenerator<T> run(ExchangePtr ex, HeadersHandler headersHandler)
    {
        answer::Reader<T> reader;
        for (;;) {
            // Trust is known once the head has arrived, which is before any event.
            reader.setTrustedRelay(ex->trustedRelay());
            const QList<EventStreamDecoder::Event> events = ex->takeEvents();
            for (const auto &event : events) {
                if (ex->state() == StreamExchange::State::Failed
                    && ex->error()->kind() == ModelApiError::Kind::Cancelled)
                    throw *ex->error();
                // Read before the yield: GCC 12 loses an exception thrown inside its operand.
                T value = reader.event(event.data);
                co_yield std::move(value);
            }
            if (!events.isEmpty())
                continue; // more may have come while the consumer had the last value
            if (ex->state() == StreamExchange::State::Failed)
                throw *ex->error();
            if (ex->state() == StreamExchange::State::Finished) {
                QList<T> rest;
                if (ex->readsWhole()) {
                    const QByteArray body = ex->takeBody();
                    if (body.isEmpty())
                        throw ModelApiError::fromRequestHandlerError(
                            RequestHandlerError::responseBodyMissing);
                    rest = reader.whole(body);
                } else {
                    rest = reader.end(ex->decoder(), true);
                }
                for (T &last : rest)
                    co_yield std::move(last);
                if (headersHandler)
                    headersHandler(ex->responseHeaders());
                co_return;
            }
            co_await ex->nextChange();
        }
    }

    ExchangePtr m_exchange;
    HeadersHandler m_headersHandler;
};

// A whole answer with a 2xx status.
struct WholeAnswer
{
    QByteArray body;
    HeaderList headers; // the relay's extras only when the answer is the relay's
    bool trustedRelay = false;
};

// Sends requests to the model API and reads their answers. Copies share the HTTP client.
class RequestHandler
{
public:
    RequestHandler(QNetworkAccessManager &httpClient, Configuration configuration);

    QNetworkAccessManager *httpClient;
    Configuration configuration;
    QString resbyteBufferString;
    // The server may stay silent this long before the exchange fails with Timeout.
    int performTimeoutMs = 60'000;
    int streamTimeoutMs = 180'000;
    // No exchange lasts longer than this, even when bytes keep trickling in.
    int overallTimeoutMs = 1'800'000;
    // Overrides the deployment's relay (tests play the relay on 127.0.0.1).
    std::optional<QUrl> relayBase;

    [[nodiscard]] QUrl effectiveRelayBase() const;

    // The URL for the mode given; throws ModelApiError(InvalidUrl).
    [[nodiscard]] QUrl makeURL(const Request &request, bool relayMode) const;
    [[nodiscard]] QUrl makeURL(const Request &request) const;
    // Opens the connection `request` would go over, on the network's thread, so that a request
    // made and sent later need not wait for it; nothing where its address is refused.
    void connectAhead(const Request &request) const;

    // Reads the relay setting once, so headers and URL always agree; encodes the body.
    // Throws ModelApiError (InvalidUrl, InvalidValue).
    [[nodiscard]] PreparedRequest prepare(const Request &request, int idleTimeoutMs) const;
    // The same with the body given, as the request encodes it: a long one is written off the
    // caller's thread beforehand. Throws ModelApiError (InvalidUrl).
    [[nodiscard]] PreparedRequest prepare(
        const Request &request, std::optional<QByteArray> body, int idleTimeoutMs) const;

    // One exchange read whole, its body as it came. A status outside 2xx fails with
    // HttpStatus (through the error bodies). `handle`, when given, can stop it.
    [[nodiscard]] QCoro::Task<WholeAnswer> performWhole(
        const Request &request, StreamHandle *handle = nullptr) const;

    // One exchange read whole: a body of one JSON value is one T, however it is laid out;
    // otherwise the values of every line in order (possibly none). Fails like performWhole(),
    // and with BodyMissing for an empty body.
    template<class T>
    QCoro::Task<QList<T>> perform(const Request &request, StreamHandle *handle = nullptr) const
    {
        const WholeAnswer answer = co_await performWhole(request, handle);
        if (answer.body.isEmpty())
            throw ModelApiError::fromRequestHandlerError(RequestHandlerError::responseBodyMissing);
        co_return answer::Reader<T>(answer.trustedRelay).whole(answer.body);
    }

    // One exchange not asked to be streamed, its values as they are read: one JSON value is one
    // T, and events a server streams anyway are read as they arrive, so what came before a
    // fault stays delivered. Fails like perform(); the idle limit is performTimeoutMs.
    template<class T>
    [[nodiscard]] ResponseStream<T> oneShot(
        const Request &request, HeadersHandler headersHandler = {}) const
    {
        PreparedRequest prepared = prepare(request, performTimeoutMs);
        prepared.oneShot = true;
        ExchangePtr ex = makeExchange(*httpClient, std::move(prepared));
        ex->start();
        return ResponseStream<T>(std::move(ex), std::move(headersHandler));
    }

    // The answer as a stream of T; the request is sent at once. Throws (before anything is
    // sent) ModelApiError for a URL or body that cannot be made.
    template<class T>
    [[nodiscard]] ResponseStream<T> stream(
        const Request &request, HeadersHandler headersHandler = {}) const
    {
        ExchangePtr ex = makeExchange(*httpClient, prepare(request, streamTimeoutMs));
        ex->start();
        return ResponseStream<T>(std::move(ex), std::move(headersHandler));
    }

    // stream() and oneShot() of a request whose body was encoded beforehand.
    template<class T>
    [[nodiscard]] ResponseStream<T> streamEncoded(const Request &request,
        std::optional<QByteArray> body, HeadersHandler headersHandler = {}) const
    {
        ExchangePtr ex
            = makeExchange(*httpClient, prepare(request, std::move(body), streamTimeoutMs));
        ex->start();
        return ResponseStream<T>(std::move(ex), std::move(headersHandler));
    }
    template<class T>
    [[nodiscard]] ResponseStream<T> oneShotEncoded(const Request &request,
        std::optional<QByteArray> body, HeadersHandler headersHandler = {}) const
    {
        PreparedRequest prepared = prepare(request, std::move(body), performTimeoutMs);
        prepared.oneShot = true;
        ExchangePtr ex = makeExchange(*httpClient, std::move(prepared));
        ex->start();
        return ResponseStream<T>(std::move(ex), std::move(headersHandler));
    }

private:
    [[nodiscard]] PreparedRequest prepareWithoutBody(
        const Request &request, int idleTimeoutMs) const;
};

} // namespace quillora
