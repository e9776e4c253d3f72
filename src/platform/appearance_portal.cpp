#include "platform/appearance_portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace quillora {

Q_LOGGING_CATEGORY(lcAppearance, "quillora.platform.appearance")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; portals differ in how deep, so unwrap all.
QVariant unwrap(QVariant value)
{
    while (
        value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

int schemeOf(const QVariant &value)
{
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    return ok && scheme <= 2 ? int(scheme) : 0;
}

} // namespace

AppearancePortal::AppearancePortal(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(this, &AppearancePortal::ready, Qt::QueuedConnection);
        return;
    }
    // The slot's argument types are looked up by name: unless the variant type is registered
    // by then, connect() fails quietly and no change on the desktop is ever seen.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(portalService, portalPath, settingsInterface,
            QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcAppearance) << "changes of the desktop's colour scheme cannot be followed";
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError()) {
            qCDebug(lcAppearance) << "no appearance portal:" << reply.error().message();
        } else if (!m_answered) {
            apply(schemeOf(reply.value()));
        }
        Q_EMIT ready();
    });
}

void AppearancePortal::onSettingChanged(
    const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        apply(schemeOf(value.variant()));
}

void AppearancePortal::apply(int scheme)
{
    m_answered = true;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT colorSchemeChanged(scheme);
}

} // namespace quillora

// Its meta-object sits with its code: a program that takes the platform without the portal (the
// command line) takes none of its D-Bus calls.
#include "moc_appearance_portal.cpp"
