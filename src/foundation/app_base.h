#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace quillora {

// Facts about the running program: its version texts, its identifier, and the about text of
// the settings screen.
class AppBase
{
public:
    struct Info
    {
        std::optional<QString> shortVersion; // "1.4.2"
        std::optional<QString> buildVersion; // "87"
        std::optional<QString> bundleIdentifier; // "com.morvendale.Quillora"
    };

    // Read once from the build, kept for the process.
    static const Info &info();
    static void setInfoForTesting(const Info &info);

    // "Version 1.4.2 (87)"; a missing value leaves its place empty.
    static QString versionText();
    static std::optional<QString> shortVersion() { return info().shortVersion; }
    static std::optional<QString> buildVersion() { return info().buildVersion; }
    static std::optional<QString> bundleIdentifier() { return info().bundleIdentifier; }

    // The about text, built afresh each call: the version line and the maker line, then a
    // line for developer mode and one for the debug environment when they are on.
    static QString creditText();
    static QString makerLine();

    // Whether the running version is newer than `other`, compared part by part as integers.
    static bool isCurrentVersionNewer(const QString &other);
};

enum class UIEnvironmentType { release, debug };

QString toRawValue(UIEnvironmentType type);
std::optional<UIEnvironmentType> uiEnvironmentTypeFromRawValue(const QString &raw);

// The environment switch and developer mode, kept in the standard settings. Every read goes to
// the settings, so a change made by another holder is seen at once. A change takes effect at
// the next launch: writing saves it and asks for a restart (restartRequested), it never ends
// the process under the user.
class EnviromentDevMode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        bool developerMode READ isDeveloperMode WRITE setDeveloperMode NOTIFY restartRequested)

public:
    static EnviromentDevMode &shared();

    [[nodiscard]] UIEnvironmentType environment() const;
    void setEnvironment(UIEnvironmentType environment);
    [[nodiscard]] bool isDeveloperMode() const;
    void setDeveloperMode(bool on);

Q_SIGNALS:
    // The window asks the user to restart; the new value is read at the next launch.
    void restartRequested();

private:
    EnviromentDevMode() = default;
};

} // namespace quillora
