#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace quillora {

// The pages pushed on an embedded navigation stack, bottom up. Pages inside the stack reach
// it to push (append) and go back (removeLast); the stack view follows the list.
class NavigationStackPathManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int depth READ depth NOTIFY pathChanged)

public:
    explicit NavigationStackPathManager(QObject *parent = nullptr);

    [[nodiscard]] QVariantList path() const { return m_path; }
    void setPath(const QVariantList &path);
    [[nodiscard]] int depth() const { return int(m_path.size()); }

    Q_INVOKABLE void append(const QVariant &destination);
    Q_INVOKABLE void removeLast();

Q_SIGNALS:
    void pathChanged();
    void pushed(const QVariant &destination);
    void popped();

private:
    QVariantList m_path;
};

} // namespace quillora
