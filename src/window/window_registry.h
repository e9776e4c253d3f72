#pragma once

#include "window/page.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// What the window shows that later modules build: the screen of each page kind, the contents
// of the window's sheets, and the handler of opened URLs. src/app fills it before the window
// loads; a page kind nobody registered shows a placeholder titled with the page's title, a
// sheet nobody registered shows nothing. Every page screen gets the initial property `page`
// (the Page it shows). GUI thread only.
class WindowRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Below this width the root view folds its sidebar away.
    Q_PROPERTY(qreal sidebarCollapseWidth READ sidebarCollapseWidth CONSTANT)

public:
    static constexpr int kSidebarCollapseWidth = 900;

    enum class Sheet {
        CharacterPicker, // the robot browser that starts a chat with the picked robot
        Agent, // the agent screen
        SignIn, // the login page
        UserBanner, // the sidebar's user banner
    };
    Q_ENUM(Sheet)

    static WindowRegistry &shared();
    [[nodiscard]] static qreal sidebarCollapseWidth() { return kSidebarCollapseWidth; }
    static WindowRegistry *create(QQmlEngine *, QJSEngine *);

    // A QML file (qrc:/…) for the kind, replacing an earlier registration.
    void registerPage(Page::Kind kind, const QUrl &source);
    // A component made in QML; kept while the component lives.
    Q_INVOKABLE void registerPageComponent(quillora::Pages::Kind kind, QQmlComponent *component);
    void registerSheet(Sheet sheet, const QUrl &source);
    Q_INVOKABLE void registerSheetComponent(
        quillora::WindowRegistry::Sheet sheet, QQmlComponent *component);
    // Forgets every registration (tests).
    void clear();

    // The component registered for a kind or sheet, else null.
    Q_INVOKABLE QQmlComponent *pageComponent(quillora::Pages::Kind kind) const;
    Q_INVOKABLE QQmlComponent *sheetComponent(quillora::WindowRegistry::Sheet sheet) const;
    // The file registered for a kind, else the placeholder page.
    Q_INVOKABLE QUrl pageSource(quillora::Pages::Kind kind) const;
    // The file registered for a sheet, else an empty URL.
    Q_INVOKABLE QUrl sheetSource(quillora::WindowRegistry::Sheet sheet) const;
    Q_INVOKABLE bool hasSheet(quillora::WindowRegistry::Sheet sheet) const;

    // Opened URLs (the app's own scheme) go here; without a handler they are refused.
    using UrlHandler = std::function<bool(const QUrl &)>;
    void setUrlHandler(UrlHandler handler) { m_urlHandler = std::move(handler); }
    Q_INVOKABLE bool handleUrl(const QUrl &url) const;

    [[nodiscard]] static QUrl placeholderSource();

Q_SIGNALS:
    void changed();

private:
    explicit WindowRegistry(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    struct Entry
    {
        QUrl source;
        QPointer<QQmlComponent> component;
    };
    QHash<int, Entry> m_pages;
    QHash<int, Entry> m_sheets;
    UrlHandler m_urlHandler;
};

} // namespace quillora
