#pragma once

#include <QPointer>
#include <QQmlComponent>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace quillora {

// A view as it travels to a container: what to instantiate (a QML file or a component) and
// the initial properties to give it. typeName is what logs call it.
struct ContainerView
{
    QString typeName;
    QUrl source;
    QPointer<QQmlComponent> component;
    QVariantMap properties;

    [[nodiscard]] bool isEmpty() const { return source.isEmpty() && !component; }
};

} // namespace quillora
