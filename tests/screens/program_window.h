#pragma once

// The program's window for tests that drive it whole, and the warnings such a test collects
// while it runs (any one fails it).
#include "app/check_for_updates.h"
#include "app/main_window.h"

#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

namespace quillora::test {

inline QStringList &windowWarnings()
{
    static QStringList list;
    return list;
}

// Qt 6.4's web engine module says this of three of its own types as it registers them (a web
// page the window opens imports it); it is no fault of a view.
inline bool isWebEngineRegistrationNote(const QString &message)
{
    return message.startsWith(QLatin1String("QWebEngine"))
        && message.endsWith(
            QLatin1String("is neither a QObject, nor default- and copy-constructible. You should "
                          "not use it as a QML type."));
}

// Installs the collector in front of the handler there was.
inline void collectWindowWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if ((type == QtWarningMsg || type == QtCriticalMsg)
                && !isWebEngineRegistrationNote(message))
                windowWarnings().append(message);
            if (previous)
                previous(type, context, message);
        });
}

// Makes nothing of what the engine makes between frames (rows below a list's fold, screens
// made ahead): those stay half made, as on a busy machine, until the window is closed.
using HeldIncubation = QQmlIncubationController;

// The window as the program opens it, at its size, with an update check that finds nothing.
// An incubation controller of the test's takes the place of the window's own; it must outlive
// the window.
class ProgramWindow
{
public:
    QQuickWindow *open(QQmlIncubationController *incubation = nullptr)
    {
        m_noUpdates = std::make_unique<CheckForUpdatesViewModel>(
            nullptr, CheckForUpdatesViewModel::Banner {});
        m_engine = std::make_unique<QQmlApplicationEngine>();
        if (incubation)
            m_engine->setIncubationController(incubation);
        QQuickWindow *window = openMainWindow(*m_engine, m_noUpdates.get());
        // The offscreen screen is smaller than the window's default size.
        if (window)
            window->resize(1000, 940);
        return window;
    }
    void close() { m_engine.reset(); }

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<CheckForUpdatesViewModel> m_noUpdates;
};

} // namespace quillora::test
