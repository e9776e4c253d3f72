#pragma once

#include "hud/container_configuration.h"
#include "hud/container_view.h"

#include <QColor>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillora {

// The configuration of every HUD container (the main window's and each sheet's): one column
// of up to four banners, 3 points apart, in the middle of the host; more wait and move up half
// a second after room is made.
struct HUDContainerConfiguration : ContainerConfiguration
{
    HUDContainerConfiguration();
    [[nodiscard]] static QVariantMap toVariant();
};

// The QML file that draws a banner.
[[nodiscard]] QUrl messageViewSource();

// A banner: a capsule with an optional icon, a bold title and an optional subtitle. It is its
// own per-view configuration: a tap removes it, it slides in from the top, and it leaves by
// itself after `delay` seconds unless it is a loading banner.
struct Message
{
    double height = 50;
    QString background = QStringLiteral("regular");
    QString title;
    std::optional<QString> subTitle;
    QColor textColor;
    std::optional<QUrl> icon;
    std::optional<QColor> iconTint;
    bool loading = false;
    double delay = 2.5;

    [[nodiscard]] ContainerView containerView() const;
    [[nodiscard]] ContainerViewConfiguration configuration() const;
    [[nodiscard]] QString description() const;
};

} // namespace quillora
