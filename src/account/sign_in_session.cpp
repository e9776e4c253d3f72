/*
 * Keeps one registered sign-in attempt and ties its web page to it with a random state value.
 * start ends the older session and registers the new one, address puts the state on the page's
 * URL, and take accepts that state once while the session is live. reopen allows one more take;
 * after end no state is accepted.
 */
#include "account/sign_in_session.h"

#include "account/url_handler.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace quillora {

namespace {

QPointer<SignInSession> &liveSession()
{
    static QPointer<SignInSession> session;
    return session;
}

QString randomState()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString text;
    // Zero-padded to eight hex digits a word, so the text has 32 characters: 0x1f gives 0000001f.
    for (quint32 word : words)
        text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return text;
}

} // namespace

SignInSession::SignInSession(QStringList schemes, QObject *parent)
    : QObject(parent)
    , m_state(randomState())
    , m_schemes(std::move(schemes))
{
}

SignInSession::~SignInSession()
{
    // A newer session may be registered by now and must stay.
    if (liveSession() == this)
        liveSession() = nullptr;
}

SignInSession *SignInSession::start(const QStringList &schemes, QObject *parent)
{
    if (SignInSession *older = liveSession())
        older->end();
    auto *session = new SignInSession(schemes, parent);
    liveSession() = session;
    return session;
}

SignInSession *SignInSession::current()
{
    return liveSession();
}

QUrl SignInSession::address(const QUrl &page) const
{
    QUrl url = page;
    QUrlQuery query(url);
    // Leaves exactly one state in the query when the page already had one.
    query.removeAllQueryItems(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), m_state);
    url.setQuery(query);
    return url;
}

bool SignInSession::handle(const QUrl &url)
{
    return UrlHandler::handle(url, m_schemes, UrlSource::page(this));
}

void SignInSession::end()
{
    if (liveSession() == this)
        liveSession() = nullptr;
    if (!m_live)
        return;
    m_live = false;
    Q_EMIT liveChanged();
}

bool SignInSession::take(const QString &state)
{
    if (!m_live || m_used || state != m_state)
        return false;
    m_used = true;
    return true;
}

void SignInSession::reopen()
{
    if (m_live)
        m_used = false;
}

} // namespace quillora
