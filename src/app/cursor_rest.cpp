#include "app/cursor_rest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace quillora {

CursorRest::CursorRest(std::chrono::milliseconds blinking, QObject *parent)
    : QObject(parent)
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(blinking);
    connect(&m_timer, &QTimer::timeout, this, &CursorRest::rest);
    qApp->installEventFilter(this);
    m_timer.start();
}

CursorRest::~CursorRest()
{
    if (m_resting)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CursorRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorRest::wake()
{
    // A flash time of none already: the desktop wants no blinking, and there is nothing to rest.
    if (m_flashTime <= 0)
        return;
    if (m_resting) {
        m_resting = false;
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    }
    m_timer.start();
}

void CursorRest::rest()
{
    if (m_flashTime <= 0 || m_resting)
        return;
    m_resting = true;
    // No flash time: a text's cursor shows solid, and draws no frame until it moves.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

} // namespace quillora
