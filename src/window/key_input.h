#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

namespace quillora {

// One key as a single character, the way menus name key equivalents: printable keys are their
// character, the special keys the private-use characters of the function keys.
struct KeyEquivalent
{
    char32_t character = 0;

    static constexpr KeyEquivalent space() { return {U' '}; }
    static constexpr KeyEquivalent clear() { return {0xF739}; }
    static constexpr KeyEquivalent delete_() { return {0x7F}; }
    static constexpr KeyEquivalent deleteForward() { return {0xF728}; }
    static constexpr KeyEquivalent downArrow() { return {0xF701}; }
    static constexpr KeyEquivalent end() { return {0xF72B}; }
    static constexpr KeyEquivalent escape() { return {0x1B}; }
    static constexpr KeyEquivalent home() { return {0xF729}; }
    static constexpr KeyEquivalent leftArrow() { return {0xF702}; }
    static constexpr KeyEquivalent pageDown() { return {0xF72D}; }
    static constexpr KeyEquivalent pageUp() { return {0xF72C}; }
    static constexpr KeyEquivalent return_() { return {U'\r'}; }
    static constexpr KeyEquivalent rightArrow() { return {0xF703}; }
    static constexpr KeyEquivalent tab() { return {U'\t'}; }
    static constexpr KeyEquivalent upArrow() { return {0xF700}; }

    // The key of a Qt key event: a special key, else the event's text; nothing for keys
    // without either (a lone modifier).
    [[nodiscard]] static std::optional<KeyEquivalent> fromQtKey(int key, const QString &text);

    // "space", "down arrow" …; nothing for every other key.
    [[nodiscard]] std::optional<QString> displayName() const;
    // The display name with its first letter upper-case ("Down arrow"), else the character
    // as it is ("a").
    [[nodiscard]] QString description() const;

    [[nodiscard]] constexpr bool operator==(const KeyEquivalent &other) const = default;
};

// A channel for key presses: views send keys in, subscribers get every key sent after they
// connected. Finishing ends it for good. The program keeps one; nothing uses it yet.
class KeyInputSubjectWrapper : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KeyInputSubjectWrapper(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    void send(KeyEquivalent key);
    // The key of a Qt key event (see KeyEquivalent::fromQtKey).
    Q_INVOKABLE void sendKey(int key, const QString &text);
    void sendCompletion();
    // For the shortcut buttons: the description of a Qt key when it has a display name
    // ("Escape"), else empty; and the key with its modifiers as a shortcut sequence.
    Q_INVOKABLE QString namedDescription(int key, const QString &text) const;
    Q_INVOKABLE QString shortcutSequence(int key, int modifiers) const;
    [[nodiscard]] bool isFinished() const { return m_finished; }

Q_SIGNALS:
    // Each key, at once, on the sending thread; it also says the object changed.
    void objectWillChange(quillora::KeyEquivalent key);
    void finished();

private:
    bool m_finished = false;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::KeyEquivalent)
