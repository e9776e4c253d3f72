#pragma once

#include "platform/regular_file.h"

#include <QByteArray>
#include <QObject>

class QNetworkReply;

namespace quillora {

// Qt's HTTP thread reads ahead of whoever consumes a reply, without limit, unless the reply has
// a read buffer; this is the one every reply of the program gets.
inline constexpr qint64 kReplyReadBufferBytes = 64 * 1024;

// Gives the reply a read buffer of `bytes` that Qt's HTTP thread keeps to. A reply with a body
// to send (POST) starts on the next turn of the event loop, and a size set before that never
// reaches the HTTP thread, which then reads as fast as the peer sends: the size is set again
// once the reply has started.
void limitReadBuffer(QNetworkReply *reply, qint64 bytes = kReplyReadBufferBytes);

// Keeps a reply's body within a cap whatever the peer sends: the reply gets the small read
// buffer, so Qt stops taking bytes from the socket until they are read, its bytes are collected
// as they arrive, and it is aborted the moment the body passes the cap. Nothing is read beyond
// the cap, and a peer that never ends its answer costs at most the cap.
//
// Created as a child of the reply right after the request is made, before the event loop runs.
class BoundedReply : public QObject
{
    Q_OBJECT

public:
    // With Overflow::Truncate the first cap bytes are kept (a page whose head is all we read).
    BoundedReply(QNetworkReply *reply, qint64 cap, Overflow overflow = Overflow::Refuse);

    // Whether the body passed the cap and the reply was aborted for it.
    [[nodiscard]] bool overCap() const { return m_overCap; }
    [[nodiscard]] qint64 cap() const { return m_cap; }
    // The whole body, or when it passed the cap nothing (Refuse) or its first cap bytes
    // (Truncate); what the reply still holds is read first.
    [[nodiscard]] QByteArray takeBody();

    // The text a user reads when an answer passed the cap: "… larger than 1 MB".
    [[nodiscard]] static QString overCapText(qint64 cap);

Q_SIGNALS:
    // Emitted once, before the reply's finished, when the body passed the cap.
    void capExceeded();

private:
    void drain();
    void cutOff();

    QNetworkReply *m_reply;
    qint64 m_cap;
    Overflow m_overflow;
    QByteArray m_body;
    bool m_overCap = false;
};

} // namespace quillora
