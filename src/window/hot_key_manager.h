#pragma once

#include <QLatin1StringView>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// The application's hot keys, Ctrl+, (settings) and Ctrl+Shift+N ("NewChat"). The window
// declares them as application-wide shortcuts bound to `enabled`; the application delegate
// turns them on while this application is active and off while it is not. Shift+Return is
// the conversation input's own key, never application-wide, so other editors keep it.
class HotKeyManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)

public:
    static HotKeyManager &shared();
    static HotKeyManager *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    // Registering again leaves one registration of each key; unregistering while off changes
    // nothing. Calls take effect in their order.
    Q_INVOKABLE void registerKeys() { setEnabled(true); }
    Q_INVOKABLE void unregisterKeys() { setEnabled(false); }

    // The keys' actions. Settings only ever opens the sheet, it never closes it.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void newChat();

Q_SIGNALS:
    void enabledChanged();

private:
    explicit HotKeyManager(QObject *parent = nullptr);
    void setEnabled(bool enabled);
    // A read-only text (an answer the user clicked into) claims every key combination before
    // the window's shortcuts see it; it keeps only the keys it uses.
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool m_enabled = false;
};

} // namespace quillora
