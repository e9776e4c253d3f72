#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// What views read of the program: its static configuration (AppEnviroment) and the defaults of
// the values that travel down the view tree. The configuration is filled before any window
// exists, so these never change. Secrets and the settings suite's internal key names are left out.
class ViewEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appEnName READ appEnName CONSTANT)
    Q_PROPERTY(QStringList avaliableSchemes READ avaliableSchemes CONSTANT)
    Q_PROPERTY(QString appUsagePolicy READ appUsagePolicy CONSTANT)
    Q_PROPERTY(QString appPrivacyPolicy READ appPrivacyPolicy CONSTANT)
    Q_PROPERTY(QString appHowToUse READ appHowToUse CONSTANT)
    Q_PROPERTY(QString appQRCode READ appQRCode CONSTANT)
    Q_PROPERTY(bool distrubuteByCustomWeb READ distrubuteByCustomWeb CONSTANT)
    Q_PROPERTY(bool isToB READ isToB CONSTANT)
    Q_PROPERTY(BuildMode buildMode READ buildMode CONSTANT)
    Q_PROPERTY(bool liveChatMode READ liveChatMode CONSTANT)
    Q_PROPERTY(int galleryAppsCount READ galleryAppsCount CONSTANT)
    Q_PROPERTY(QColor themeColor READ themeColor CONSTANT)

public:
    enum class BuildMode { Debug, Adhoc, Release };
    Q_ENUM(BuildMode)

    static ViewEnvironment &shared();
    static ViewEnvironment *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString appName() const;
    [[nodiscard]] QString appEnName() const;
    [[nodiscard]] QStringList avaliableSchemes() const;
    [[nodiscard]] QString appUsagePolicy() const;
    [[nodiscard]] QString appPrivacyPolicy() const;
    [[nodiscard]] QString appHowToUse() const;
    [[nodiscard]] QString appQRCode() const;
    [[nodiscard]] bool distrubuteByCustomWeb() const;
    [[nodiscard]] bool isToB() const;
    [[nodiscard]] BuildMode buildMode() const;
    [[nodiscard]] bool liveChatMode() const;
    [[nodiscard]] int galleryAppsCount() const;
    [[nodiscard]] QColor themeColor() const;

private:
    using QObject::QObject;
};

} // namespace quillora
