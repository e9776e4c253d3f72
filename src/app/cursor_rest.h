#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace quillora {

// Text cursors blink for a while after the user's last key, click or typed text, then rest
// solid, as the desktop's own editors do: each blink draws a frame of the whole window, and a
// window left alone with a field holding the keys (the settings' key, a sheet's search) would
// draw two a second without end. Watches every event of the application it is made in.
class CursorRest : public QObject
{
    Q_OBJECT

public:
    explicit CursorRest(
        std::chrono::milliseconds blinking = std::chrono::seconds(10), QObject *parent = nullptr);
    // The cursors blink again as the desktop says.
    ~CursorRest() override;

    [[nodiscard]] bool resting() const { return m_resting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wake();
    void rest();

    int m_flashTime;
    QTimer m_timer;
    bool m_resting = false;
};

} // namespace quillora
