/*
 * Holds, for each page kind and each sheet, either a QML file or a component, and answers lookups
 * by kind. Each registration replaces the whole entry, so a slot has a source or a component but
 * not both, and then emits changed(). The component and the source of a slot are asked for
 * separately; a missing page source turns into a fallback file, a missing sheet source stays
 * empty.
 */
#include "window/window_registry.h"

#include "foundation/qml_singleton.h"
#include "window/logging.h"

namespace quillora {

WindowRegistry &WindowRegistry::shared()
{
    // A static pointer has no destructor to run at exit, so the registry is not torn down after
    // Qt's own objects.
    static WindowRegistry *registry = new WindowRegistry;
    return *registry;
}

WindowRegistry *WindowRegistry::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

void WindowRegistry::registerPage(Page::Kind kind, const QUrl &source)
{
    m_pages.insert(int(kind), {source, nullptr});
    Q_EMIT changed();
}

void WindowRegistry::registerPageComponent(Pages::Kind kind, QQmlComponent *component)
{
    m_pages.insert(int(kind), {{}, component});
    Q_EMIT changed();
}

void WindowRegistry::registerSheet(Sheet sheet, const QUrl &source)
{
    m_sheets.insert(int(sheet), {source, nullptr});
    Q_EMIT changed();
}

void WindowRegistry::registerSheetComponent(Sheet sheet, QQmlComponent *component)
{
    m_sheets.insert(int(sheet), {{}, component});
    Q_EMIT changed();
}

void WindowRegistry::clear()
{
    m_pages.clear();
    m_sheets.clear();
    m_urlHandler = {};
    Q_EMIT changed();
}

QQmlComponent *WindowRegistry::pageComponent(Pages::Kind kind) const
{
    // A missing key gives a default Entry with a null pointer; a destroyed component reads as null
    // too.
    return m_pages.value(int(kind)).component;
}

QQmlComponent *WindowRegistry::sheetComponent(Sheet sheet) const
{
    return m_sheets.value(int(sheet)).component;
}

QUrl WindowRegistry::pageSource(Pages::Kind kind) const
{
    const QUrl source = m_pages.value(int(kind)).source;
    // A kind registered with a component has an empty source as well, so a fallback from here does
    // not mean that nothing is registered.
    if (source.isEmpty() && kind == Pages::Kind::Markdown)
        return QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Window/EmptyPage.qml"));
    return source.isEmpty() ? placeholderSource() : source;
}

QUrl WindowRegistry::sheetSource(Sheet sheet) const
{
    return m_sheets.value(int(sheet)).source;
}

bool WindowRegistry::hasSheet(Sheet sheet) const
{
    const Entry entry = m_sheets.value(int(sheet));
    return entry.component || !entry.source.isEmpty();
}

bool WindowRegistry::handleUrl(const QUrl &url) const
{
    if (!m_urlHandler) {
        qCDebug(lcWindow) << "no handler for opened URLs; refused:" << url.scheme();
        return false;
    }
    return m_urlHandler(url);
}

QUrl WindowRegistry::placeholderSource()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Window/PagePlaceholder.qml"));
}

} // namespace quillora
