#include "modelapi/request_handler.h"

#include "foundation/deployment.h"
#include "foundation/freed_memory.h"
#include "foundation/host_address.h"
#include "modelapi/logging.h"
#include "platform/bounded_reply.h"

#include "json/strict_decoder.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <limits>

namespace quillora {

namespace {

constexpr qsizetype kErrorBodyCap = 64 * 1024;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

ModelApiError httpStatusError(int status, const QByteArray &body)
{
    // Redirects are never followed (the bearer token would go along): the refusal is ours to
    // say, whatever the redirect's own page says.
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        return ModelApiError::redirectRefused(status);
    ErrorBody errorBody;
    std::optional<QJsonObject> object = answer::readObject(body);
    if (!object) {
        // Some relays wrap their error page as an event.
        EventStreamDecoder decoder;
        QList<EventStreamDecoder::Event> events;
        decoder.feed(body, events);
        decoder.finish(events);
        if (!events.isEmpty())
            object = answer::readObject(events.first().data);
    }
    if (object)
        errorBody = readErrorBody(*object);
    QString text = errorBodyText(errorBody);
    if (text.isEmpty())
        text = bodyExcerpt(body);
    return ModelApiError::httpStatus(status, std::move(text), std::move(errorBody));
}

HostAddress deploymentRelay()
{
    return parseHostAddress(Deployment::current().apiRelayHost);
}

} // namespace

QUrl defaultRelayBase()
{
    return deploymentRelay().base;
}

std::optional<QUrl> parseCustomHost(const QString &text)
{
    HostAddress address = parseHostAddress(text);
    if (!address.accepted())
        return std::nullopt;
    return std::move(address.base);
}

bool isTrustedRelayAnswer(const QUrl &answerUrl, const QUrl &relayBase)
{
    if (relayBase.host().isEmpty() || answerUrl.host().isEmpty())
        return false;
    if (answerUrl.scheme() != QLatin1String("https")
        || relayBase.scheme() != QLatin1String("https"))
        return false;
    return answerUrl.host().compare(relayBase.host(), Qt::CaseInsensitive) == 0
        && answerUrl.port(443) == relayBase.port(443);
}

HeaderList withoutRelayExtras(const HeaderList &headers)
{
    HeaderList out;
    for (const auto &header : headers) {
        if (!header.first.toLower().startsWith("x-quillora-"))
            out.append(header);
    }
    return out;
}

QString bodyExcerpt(const QByteArray &body)
{
    constexpr qsizetype kMax = 300; // UTF-16 units at most, cut between characters
    QString text = QString::fromUtf8(body.left(16 * 1024));
    static const QRegularExpression htmlStart(
        QStringLiteral("<(!doctype|html|head|body)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (htmlStart.match(text).hasMatch()) {
        static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::DotMatchesEverythingOption);
        const auto match = title.match(text);
        if (match.hasMatch() && !match.captured(1).trimmed().isEmpty()) {
            text = match.captured(1);
        } else {
            static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
            text.remove(tags);
        }
    }
    text = text.simplified();
    if (text.size() > kMax) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        graphemes.setPosition(kMax);
        if (!graphemes.isAtBoundary())
            graphemes.toPreviousBoundary();
        text = text.left(qMax<qsizetype>(graphemes.position(), 0)) + QStringLiteral("…");
    }
    return text;
}

HeaderList redactedHeaders(const HeaderList &headers)
{
    HeaderList out = headers;
    for (auto &[name, value] : out) {
        const QByteArray lower = name.toLower();
        if (lower == "authorization" || lower == "cookie" || lower == "proxy-authorization")
            value = "<redacted>";
    }
    return out;
}

namespace answer {

std::optional<QJsonObject> readObject(const QByteArray &bytes)
{
    if (auto object = jsonio::parseObject(bytes))
        return jsonio::camelizeKeys(*object);
    return std::nullopt;
}

ModelApiError errorFromBody(const ErrorBody &body)
{
    return ModelApiError::errorBody(body);
}

bool isOneJsonValue(const QByteArray &bytes)
{
    try {
        (void)json::strict::parse(bytes);
        return true;
    } catch (const json::DecodingError &) {
        return false;
    }
}

void throwErrorBody(const QByteArray &bytes)
{
    if (const auto object = readObject(bytes)) {
        const ErrorBody body = readErrorBody(*object);
        if (!std::holds_alternative<std::monostate>(body))
            throw errorFromBody(body);
    }
}

} // namespace answer

// --- StreamExchange ---------------------------------------------------------------------

StreamExchange::StreamExchange(QNetworkAccessManager &nam, PreparedRequest request)
    : m_nam(nam)
    , m_request(std::move(request))
{
    const auto arm = [this](QTimer &timer, int intervalMs, TimedOut which) {
        timer.setSingleShot(true);
        timer.setInterval(intervalMs);
        connect(&timer, &QTimer::timeout, this, [this, which] {
            if (m_state != State::Running || !m_reply)
                return;
            m_timedOut = which;
            // Abort drops what the reply holds: what arrived is decoded first.
            if (readsEvents())
                pump(std::numeric_limits<qsizetype>::max());
            if (m_state == State::Running && m_reply)
                m_reply->abort();
        });
    };
    arm(m_idle, m_request.idleTimeoutMs, TimedOut::Idle);
    arm(m_overall, m_request.overallTimeoutMs, TimedOut::Overall);
}

StreamExchange::~StreamExchange()
{
    release();
}

ExchangePtr makeExchange(QNetworkAccessManager &nam, PreparedRequest request)
{
    // Deleted on a later turn of the event loop: the last owner may let go while this object
    // is still emitting.
    return ExchangePtr(new StreamExchange(nam, std::move(request)), [](StreamExchange *e) {
        e->stop();
        e->deleteLater();
    });
}

void StreamExchange::start()
{
    QNetworkRequest request(m_request.url);
    for (const auto &[name, value] : m_request.headers)
        request.setRawHeader(name, value);
    // A redirect would carry the bearer token to wherever it points.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    qCDebug(lcModelApi).noquote() << "url----:" + m_request.url.toString();
    if (lcModelApi().isDebugEnabled()) {
        for (const auto &[name, value] : redactedHeaders(m_request.headers))
            qCDebug(lcModelApi).noquote() << "header" << name << value;
        if (m_request.body)
            qCDebug(lcModelApi).noquote()
                << QStringLiteral("OpenAI API请求内容：") + QString::fromUtf8(*m_request.body);
    }

    m_reply = m_request.body ? m_nam.sendCustomRequest(request, m_request.method, *m_request.body)
                             : m_nam.sendCustomRequest(request, m_request.method);
    limitReadBuffer(m_reply, kReadBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &StreamExchange::onMetaData);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &StreamExchange::onUploadProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &StreamExchange::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &StreamExchange::onFinished);
    m_idle.start();
    m_overall.start();
}

void StreamExchange::stop()
{
    if (m_state != State::Running)
        return;
    m_events.clear();
    fail(ModelApiError::cancelled());
}

void StreamExchange::onUploadProgress(qint64 sent, qint64 total)
{
    if (m_requestSent || total < 0 || sent < total)
        return;
    m_requestSent = true;
    notify();
}

void StreamExchange::onMetaData()
{
    if (!m_requestSent) {
        m_requestSent = true;
        notify();
    }
    if (m_headReady || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_headReady = true;
    m_status = status.toInt();
    m_trustedRelay = m_request.relay && isTrustedRelayAnswer(m_reply->url(), m_request.relayBase);
    const auto pairs = m_reply->rawHeaderPairs();
    HeaderList headers(pairs.begin(), pairs.end());
    m_headers = m_trustedRelay ? headers : withoutRelayExtras(headers);
    bool ok = false;
    const qint64 length
        = headerValue(headers, "content-length").value_or(QByteArray()).toLongLong(&ok);
    if (ok)
        m_expectedLength = length;
}

void StreamExchange::onReadyRead()
{
    if (m_state != State::Running || !m_reply)
        return;
    m_idle.start();
    onMetaData();
    if (readsEvents()) {
        const qsizetype before = m_events.size();
        pump();
        if (m_state == State::Running && m_events.size() != before)
            notify();
        return;
    }
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return;
    m_received += bytes.size();
    if (m_headReady && !isSuccess(m_status)) {
        if (m_errorBody.size() < kErrorBodyCap)
            m_errorBody.append(bytes.left(kErrorBodyCap - m_errorBody.size()));
        return;
    }
    keepWholeBody(bytes);
}

// The cap holds as bytes arrive: a body that never ends is refused at the cap, not read whole.
void StreamExchange::keepWholeBody(const QByteArray &bytes)
{
    const qsizetype cap
        = m_request.oneShot ? EventStreamDecoder::kEventCap : PreparedRequest::kWholeBodyCap;
    if (m_body.size() + bytes.size() > cap) {
        m_body = QByteArray();
        fail(ModelApiError::eventTooLarge(cap));
        return;
    }
    m_body.append(bytes);
}

// The body is events unless the exchange reads it whole or it is an error status's body.
bool StreamExchange::readsEvents() const
{
    return !m_request.wholeBody && (!m_headReady || isSuccess(m_status));
}

QList<EventStreamDecoder::Event> StreamExchange::takeEvents()
{
    // Qt can put bytes in the reply before the readyRead that announces them: they are read
    // now, so the reader is never told "nothing yet" while events wait decoded.
    if (m_events.isEmpty())
        pump();
    QList<EventStreamDecoder::Event> events = std::exchange(m_events, {});
    pump();
    return events;
}

// A server can send a long answer much faster than it is shown: what has arrived stays in the
// reply, and only a batch of events is decoded ahead of the reader. Decoding all of it at once
// held every event of the answer at the same moment, and reading it at once a copy of it.
void StreamExchange::pump(qsizetype batch)
{
    constexpr qint64 kReadPiece = 64 * 1024;
    while (
        m_state == State::Running && m_reply && m_reply->isReadable() && m_events.size() < batch) {
        if (m_piece.size() != kReadPiece)
            m_piece = QByteArray(kReadPiece, Qt::Uninitialized);
        const qint64 read = m_reply->read(m_piece.data(), kReadPiece);
        if (read <= 0)
            break;
        const QByteArray bytes(m_piece.constData(), read);
        m_received += bytes.size();
        // What a fast server sent waits in the reply in small pieces: read, they are free.
        m_readSinceTrim += bytes.size();
        if (m_readSinceTrim >= kTrimStep) {
            m_readSinceTrim = 0;
            returnFreedMemory();
        }
        if (lcModelApi().isDebugEnabled()) {
            qCDebug(lcModelApi).noquote()
                << QStringLiteral("收到原始string:") + QString::fromUtf8(bytes);
            if (bytes.contains("x-quillora-tokens"))
                qCDebug(lcModelApi).noquote() << QStringLiteral("x-quillora-tokens 来饿了！！！");
            if (m_expectedLength && *m_expectedLength > 0)
                qCDebug(lcModelApi).noquote()
                    << QStringLiteral("stream 进度: %1%")
                           .arg(qint64(double(m_received) * 100.0 / double(*m_expectedLength)));
        }
        m_decoder.feed(bytes, m_events);
        if (readsWhole()) {
            keepWholeBody(bytes);
            if (m_state != State::Running)
                return;
        } else if (m_request.oneShot && !m_body.isNull()) {
            m_body = QByteArray(); // events: the body is read as they are
        }
        if (m_decoder.overflowed()) {
            fail(ModelApiError::eventTooLarge(EventStreamDecoder::kEventCap));
            return;
        }
        if (m_decoder.isDone()) {
            finishOk();
            return;
        }
    }
    if (m_state == State::Running && m_replyFinished && m_reply && m_reply->bytesAvailable() == 0) {
        if (failIfCutShort())
            return;
        m_decoder.finish(m_events);
        qCDebug(lcModelApi).noquote() << QStringLiteral("did receive %1 bytes").arg(m_received);
        finishOk();
    }
}

void StreamExchange::onFinished()
{
    if (m_state != State::Running || !m_reply)
        return;
    m_idle.stop();
    onMetaData();
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool events = readsEvents();
    if (error == QNetworkReply::NoError && events) {
        // The rest is decoded as the reader gets to it; no server is waited for any more.
        m_replyFinished = true;
        m_overall.stop();
        const qsizetype before = m_events.size();
        pump();
        if (m_state == State::Running && m_events.size() != before)
            notify();
        return;
    }
    if (error == QNetworkReply::NoError || (m_headReady && !isSuccess(m_status))) {
        const QByteArray rest = m_reply->readAll();
        m_received += rest.size();
        if (m_headReady && !isSuccess(m_status)) {
            m_errorBody.append(rest.left(qMax<qsizetype>(0, kErrorBodyCap - m_errorBody.size())));
            fail(httpStatusError(m_status, m_errorBody));
            return;
        }
        keepWholeBody(rest);
        if (m_state != State::Running)
            return;
        if (failIfCutShort())
            return;
        finishOk();
        return;
    }
    // What arrived before the failure is still delivered before it.
    if (events)
        pump(std::numeric_limits<qsizetype>::max());
    if (m_state != State::Running)
        return;
    if (m_timedOut != TimedOut::No) {
        fail(ModelApiError::timedOut(m_timedOut == TimedOut::Overall));
        return;
    }
    // Qt's own text is English and may name the address: the log has it, the user ours.
    qCDebug(lcModelApi).noquote() << "network error" << int(error) << m_reply->errorString();
    fail(ModelApiError::network(int(error)));
}

// Qt can end a reply that stopped short of its Content-Length without an error, when the
// close arrives with the last bytes: that is a closed connection. Compressed bodies are counted
// after decoding: not checked.
bool StreamExchange::failIfCutShort()
{
    if (!m_expectedLength || m_received >= *m_expectedLength || !m_reply)
        return false;
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity")
        return false;
    fail(ModelApiError::network(int(QNetworkReply::RemoteHostClosedError)));
    return true;
}

void StreamExchange::finishOk()
{
    m_state = State::Finished;
    release();
    notify();
}

void StreamExchange::fail(ModelApiError error)
{
    // The failure reaches the user through the caller; a warning here would print it twice on
    // the command line.
    if (error.kind() != ModelApiError::Kind::Cancelled)
        qCDebug(lcModelApi).noquote() << "request failed:" << error.message();
    m_state = State::Failed;
    m_error = std::move(error);
    release();
    notify();
}

void StreamExchange::notify()
{
    Q_EMIT changed();
    if (m_waiter && !m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_wakePosted = false;
                if (auto handle = std::exchange(m_waiter, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }
}

void StreamExchange::release()
{
    m_idle.stop();
    m_overall.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

// --- RequestHandler ---------------------------------------------------------------------

RequestHandler::RequestHandler(QNetworkAccessManager &nam, Configuration config)
    : httpClient(&nam)
    , configuration(std::move(config))
{
}

QUrl RequestHandler::effectiveRelayBase() const
{
    return relayBase ? *relayBase : defaultRelayBase();
}

QUrl RequestHandler::makeURL(const Request &request, bool relayMode) const
{
    QUrl url;
    if (relayMode) {
        HostAddress base
            = relayBase ? HostAddress {*relayBase, HostAddress::Refusal::None} : deploymentRelay();
        if (base.refusal == HostAddress::Refusal::Empty
            || (base.accepted() && base.base.host().isEmpty()))
            throw ModelApiError::noRelayHost();
        if (!base.accepted())
            throw ModelApiError::hostRefused(true, base.refusal == HostAddress::Refusal::Insecure);
        url = base.base;
    } else {
        const QString host = request.host();
        if (host == QLatin1String(kPublicModelApiHost)) {
            url.setScheme(request.scheme());
            url.setHost(host);
        } else {
            const HostAddress custom = parseHostAddress(host);
            if (!custom.accepted())
                throw ModelApiError::hostRefused(
                    false, custom.refusal == HostAddress::Refusal::Insecure);
            url = custom.base;
        }
    }
    // Paths come percent-encoded (a model id is one encoded segment).
    url.setPath(request.path(), QUrl::TolerantMode);
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    const bool climbs
        = segments.contains(QLatin1String(".")) || segments.contains(QLatin1String(".."));
    if (!url.isValid() || url.host().isEmpty() || climbs)
        throw ModelApiError::fromRequestHandlerError(RequestHandlerError::invalidURLGenerated);
    return url;
}

QUrl RequestHandler::makeURL(const Request &request) const
{
    return makeURL(request, modelapi_settings::relayMode());
}

void RequestHandler::connectAhead(const Request &request) const
{
    QUrl url;
    try {
        url = makeURL(request);
    } catch (const ModelApiError &) {
        return; // the request itself tells why
    }
    if (url.scheme() == QLatin1String("https"))
        httpClient->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else if (url.scheme() == QLatin1String("http"))
        httpClient->connectToHost(url.host(), quint16(url.port(80)));
}

PreparedRequest RequestHandler::prepare(const Request &request, int idleTimeoutMs) const
{
    PreparedRequest out = prepareWithoutBody(request, idleTimeoutMs);
    out.body = request.hasBodyData() ? request.jsonBody() : request.encodedBody();
    return out;
}

PreparedRequest RequestHandler::prepare(
    const Request &request, std::optional<QByteArray> body, int idleTimeoutMs) const
{
    PreparedRequest out = prepareWithoutBody(request, idleTimeoutMs);
    out.body = std::move(body);
    return out;
}

PreparedRequest RequestHandler::prepareWithoutBody(const Request &request, int idleTimeoutMs) const
{
    const bool relay = modelapi_settings::relayMode();
    PreparedRequest out;
    out.method = httpMethodName(request.method()).toLatin1();
    out.url = makeURL(request, relay);
    // The request's own header wins over the configuration's of the same name (a multipart
    // body's Content-Type over the relay's JSON one), so each goes out once.
    const HeaderList own = request.headers();
    for (const auto &header : configuration.headers(relay)) {
        if (!headerValue(own, header.first))
            out.headers.append(header);
    }
    out.headers += own;
    out.relay = relay;
    out.relayBase = relay ? effectiveRelayBase() : QUrl();
    out.idleTimeoutMs = idleTimeoutMs;
    out.overallTimeoutMs = overallTimeoutMs;
    return out;
}

QCoro::Task<WholeAnswer> RequestHandler::performWhole(
    const Request &request, StreamHandle *handle) const
{
    PreparedRequest prepared = prepare(request, performTimeoutMs);
    prepared.wholeBody = true;
    ExchangePtr ex = makeExchange(*httpClient, std::move(prepared));
    if (handle)
        *handle = StreamHandle(ex);
    ex->start();
    while (ex->state() == StreamExchange::State::Running)
        co_await ex->nextChange();
    if (ex->state() == StreamExchange::State::Failed)
        throw *ex->error();
    co_return WholeAnswer {ex->takeBody(), ex->responseHeaders(), ex->trustedRelay()};
}

} // namespace quillora
