/*
 * Answers version questions from the build's constants and keeps two switches, environment and
 * developer mode, in the standard settings. The version facts sit in one slot behind a mutex,
 * filled on first use or by a test, and the version texts and comparison draw on it. The switches
 * hold no copy of their own: getters read the store, setters write it and then signal that a
 * restart is wanted. The credit text joins both halves.
 */
#include "foundation/app_base.h"

#include "foundation/logging.h"
#include "foundation/settings_store.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>

#ifndef QUILLORA_VERSION
#define QUILLORA_VERSION ""
#endif
#ifndef QUILLORA_BUILD_NUMBER
#define QUILLORA_BUILD_NUMBER ""
#endif

namespace quillora {

namespace {

const auto kEnvironmentKey = QStringLiteral("EnviromentKey");
const auto kDeveloperModeKey = QStringLiteral("DeveloperModeKey");

// Turns an empty text into no value, so an undefined build constant reads as absent.
std::optional<QString> nonEmpty(const char *text)
{
    const QString s = QString::fromUtf8(text);
    return s.isEmpty() ? std::nullopt : std::optional(s);
}

QMutex &infoMutex()
{
    static QMutex m;
    return m;
}

std::optional<AppBase::Info> &infoSlot()
{
    // Guarded by infoMutex(); take the lock before touching it.
    static std::optional<AppBase::Info> slot;
    return slot;
}

// A decimal integer with an optional sign, nothing else.
std::optional<qint64> strictInteger(const QString &piece)
{
    bool ok = false;
    const qint64 v = piece.toLongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

} // namespace

const AppBase::Info &AppBase::info()
{
    QMutexLocker lock(&infoMutex());
    auto &slot = infoSlot();
    // Filled once. Values a test has put in the slot earlier are kept, not overwritten by the
    // build's.
    if (!slot)
        slot = Info {nonEmpty(QUILLORA_VERSION), nonEmpty(QUILLORA_BUILD_NUMBER),
            QStringLiteral("com.morvendale.Quillora")};
    return *slot;
}

void AppBase::setInfoForTesting(const Info &info)
{
    QMutexLocker lock(&infoMutex());
    infoSlot() = info;
}

QString AppBase::versionText()
{
    return QCoreApplication::translate("AppBase", "Version %1 (%2)")
        .arg(shortVersion().value_or(QString()), buildVersion().value_or(QString()));
}

QString AppBase::makerLine()
{
    return QCoreApplication::translate("AppBase", "Made by Morvendale");
}

QString AppBase::creditText()
{
    QString text = versionText() + QLatin1Char('\n') + makerLine();
    if (EnviromentDevMode::shared().isDeveloperMode())
        text += QLatin1Char('\n') + QCoreApplication::translate("AppBase", "开发者模式");
    if (EnviromentDevMode::shared().environment() == UIEnvironmentType::debug)
        text += QLatin1Char('\n') + QCoreApplication::translate("AppBase", "调试环境");
    return text;
}

bool AppBase::isCurrentVersionNewer(const QString &other)
{
    const auto current = shortVersion();
    if (!current)
        return false;
    // Empty parts are dropped, so "1..4" compares like "1.4".
    const QStringList mine = current->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList theirs = other.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (mine.isEmpty())
        return false;
    if (theirs.isEmpty())
        return true;
    for (qsizetype i = 0;; ++i) {
        const auto m = strictInteger(mine[i]);
        const auto t = strictInteger(theirs[i]);
        // A part that is not an integer ends the comparison as newer: "1.4" against "1.4b" gives
        // true at the second part.
        if (!m || !t)
            return true;
        if (*t < *m)
            return true;
        if (*t > *m)
            return false;
        // Checked before the other side's length, so equal versions give false, as does "1.4"
        // against "1.4.2".
        if (i + 1 >= mine.size())
            return false;
        // All shared parts were equal and ours has more: "1.4.2" against "1.4" gives true.
        if (i + 1 >= theirs.size())
            return true;
    }
}

QString toRawValue(UIEnvironmentType type)
{
    return type == UIEnvironmentType::debug ? QStringLiteral("debug") : QStringLiteral("release");
}

std::optional<UIEnvironmentType> uiEnvironmentTypeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("release"))
        return UIEnvironmentType::release;
    if (raw == QLatin1String("debug"))
        return UIEnvironmentType::debug;
    return std::nullopt;
}

EnviromentDevMode &EnviromentDevMode::shared()
{
    // Created on first use and never deleted, so it outlives objects destroyed at exit.
    static EnviromentDevMode *mode = new EnviromentDevMode;
    return *mode;
}

UIEnvironmentType EnviromentDevMode::environment() const
{
    const QJsonValue v = SettingsStore::standard().value(kEnvironmentKey);
    // A missing or unknown text falls back to release.
    return uiEnvironmentTypeFromRawValue(v.toString()).value_or(UIEnvironmentType::release);
}

void EnviromentDevMode::setEnvironment(UIEnvironmentType environment)
{
    SettingsStore::standard().setValue(kEnvironmentKey, toRawValue(environment));
    qCInfo(lcFoundation) << "environment set to" << toRawValue(environment)
                         << "- takes effect after a restart";
    // Emitted on every call, even when the stored value was already the same.
    Q_EMIT restartRequested();
}

bool EnviromentDevMode::isDeveloperMode() const
{
    const QJsonValue v = SettingsStore::standard().value(kDeveloperModeKey);
    // Only a real boolean counts; a stored text such as "true" reads as off.
    return v.isBool() && v.toBool();
}

void EnviromentDevMode::setDeveloperMode(bool on)
{
    SettingsStore::standard().setValue(kDeveloperModeKey, on);
    qCInfo(lcFoundation) << "developer mode" << (on ? "on" : "off")
                         << "- takes effect after a restart";
    // Comes after the write, so a binding on developerMode that reads again on this signal asks
    // the store once it has been told the new value.
    Q_EMIT restartRequested();
}

} // namespace quillora
