#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// What a new bot of an API type starts with, for the screens that make or edit one: the model
// names its picker offers and the default request and base prompt, all from the settings at
// the moment of the call. API types are their raw texts ("chatgpt", "completions", …), as the
// store's lists give them; a text that names no type has nothing.
class RequestDefaults : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The type's models, then the server's extra models not yet listed.
    Q_INVOKABLE [[nodiscard]] QStringList modelNames(const QString &apiType) const;
    // The model a new request of the type uses.
    Q_INVOKABLE [[nodiscard]] QString defaultModelName(const QString &apiType) const;
    // The stored request text of the type's default request; empty for a type without one.
    Q_INVOKABLE [[nodiscard]] QString storedRequest(const QString &apiType) const;
    // The base prompt a new bot of the type starts with; empty for a type without one.
    Q_INVOKABLE [[nodiscard]] QString initialBasePrompt(const QString &apiType) const;
};

} // namespace quillora
