#include "platform/bounded_reply.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace quillora {

void limitReadBuffer(QNetworkReply *reply, qint64 bytes)
{
    reply->setReadBufferSize(bytes);
    // Queued behind the reply's own start, so the HTTP thread has its request by then.
    QMetaObject::invokeMethod(
        reply, [reply, bytes] { reply->setReadBufferSize(bytes); }, Qt::QueuedConnection);
}

BoundedReply::BoundedReply(QNetworkReply *reply, qint64 cap, Overflow overflow)
    : QObject(reply)
    , m_reply(reply)
    , m_cap(cap)
    , m_overflow(overflow)
{
    limitReadBuffer(reply);
    // A length announced beyond the cap is refused before its body is read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        bool known = false;
        const qint64 length
            = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > m_cap && !m_overCap && m_overflow == Overflow::Refuse)
            cutOff();
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::drain);
}

void BoundedReply::drain()
{
    if (m_overCap)
        return;
    const qint64 room = m_cap - m_body.size();
    const qint64 incoming = qMin(room, m_reply->bytesAvailable());
    // Grown by doubling, but never past the cap, so a body near the cap costs the cap.
    if (m_body.capacity() < m_body.size() + incoming)
        m_body.reserve(qMin(m_cap, qMax(2 * m_body.capacity(), m_body.size() + incoming)));
    const qint64 had = m_body.size();
    m_body.resize(had + incoming);
    const qint64 got = m_reply->read(m_body.data() + had, incoming);
    m_body.resize(had + qMax<qint64>(got, 0));
    if (m_reply->bytesAvailable() > 0)
        cutOff();
}

void BoundedReply::cutOff()
{
    m_overCap = true;
    if (m_overflow == Overflow::Refuse) {
        m_body.clear();
        m_body.squeeze();
    }
    Q_EMIT capExceeded();
    m_reply->abort();
}

QByteArray BoundedReply::takeBody()
{
    if (m_reply->isOpen())
        drain();
    if (m_overCap && m_overflow == Overflow::Refuse)
        return {};
    return std::exchange(m_body, {});
}

QString BoundedReply::overCapText(qint64 cap)
{
    const qint64 mib = 1024 * 1024;
    if (cap >= mib && cap % mib == 0)
        return QCoreApplication::translate("quillora::BoundedReply", "回答大于 %1 MB，已停止接收")
            .arg(cap / mib);
    return QCoreApplication::translate("quillora::BoundedReply", "回答大于 %1 KB，已停止接收")
        .arg((cap + 1023) / 1024);
}

} // namespace quillora
