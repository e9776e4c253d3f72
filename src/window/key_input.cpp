/*
 * Translates Qt key events into single-character key equivalents, names them, and passes them to
 * subscribers. One table maps Qt key codes to equivalents and another maps equivalents to names.
 * sendKey() looks a key up and hands it to send(), which emits until sendCompletion() closes the
 * channel.
 */
#include "window/key_input.h"

#include <QKeySequence>
#include <array>
#include <utility>

namespace quillora {

namespace {

// In the order they are compared.
constexpr std::array<std::pair<KeyEquivalent, const char *>, 15> kNamedKeys {{
    {KeyEquivalent::space(), "space"},
    {KeyEquivalent::clear(), "clear"},
    {KeyEquivalent::delete_(), "delete"},
    {KeyEquivalent::deleteForward(), "delete forward"},
    {KeyEquivalent::downArrow(), "down arrow"},
    {KeyEquivalent::end(), "end"},
    {KeyEquivalent::escape(), "escape"},
    {KeyEquivalent::home(), "home"},
    {KeyEquivalent::leftArrow(), "left arrow"},
    {KeyEquivalent::pageDown(), "page down"},
    {KeyEquivalent::pageUp(), "page up"},
    {KeyEquivalent::return_(), "return"},
    {KeyEquivalent::rightArrow(), "right arrow"},
    {KeyEquivalent::tab(), "tab"},
    {KeyEquivalent::upArrow(), "up arrow"},
}};

// Return and the keypad's Enter share one equivalent. Backspace maps to delete_() and the Delete
// key to deleteForward(), so the names do not match one to one.
constexpr std::array<std::pair<int, KeyEquivalent>, 16> kQtKeys {{
    {Qt::Key_Space, KeyEquivalent::space()},
    {Qt::Key_Clear, KeyEquivalent::clear()},
    {Qt::Key_Backspace, KeyEquivalent::delete_()},
    {Qt::Key_Delete, KeyEquivalent::deleteForward()},
    {Qt::Key_Down, KeyEquivalent::downArrow()},
    {Qt::Key_End, KeyEquivalent::end()},
    {Qt::Key_Escape, KeyEquivalent::escape()},
    {Qt::Key_Home, KeyEquivalent::home()},
    {Qt::Key_Left, KeyEquivalent::leftArrow()},
    {Qt::Key_PageDown, KeyEquivalent::pageDown()},
    {Qt::Key_PageUp, KeyEquivalent::pageUp()},
    {Qt::Key_Return, KeyEquivalent::return_()},
    {Qt::Key_Enter, KeyEquivalent::return_()},
    {Qt::Key_Right, KeyEquivalent::rightArrow()},
    {Qt::Key_Tab, KeyEquivalent::tab()},
    {Qt::Key_Up, KeyEquivalent::upArrow()},
}};

} // namespace

std::optional<KeyEquivalent> KeyEquivalent::fromQtKey(int key, const QString &text)
{
    // The table goes first because special keys may carry no text, or a control character, in
    // their event.
    for (const auto &[qtKey, equivalent] : kQtKeys) {
        if (qtKey == key)
            return equivalent;
    }
    const QList<uint> units = text.toUcs4();
    // Counting code points rather than UTF-16 units lets a character outside the basic plane pass
    // as one. Empty text and sequences of several characters give nothing.
    if (units.size() != 1)
        return std::nullopt;
    return KeyEquivalent {char32_t(units.first())};
}

std::optional<QString> KeyEquivalent::displayName() const
{
    for (const auto &[key, name] : kNamedKeys) {
        if (key == *this)
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

QString KeyEquivalent::description() const
{
    const std::optional<QString> name = displayName();
    if (!name) {
        const char32_t units[] = {character};
        // The array has no terminating zero, so the length must be passed.
        return QString::fromUcs4(units, 1);
    }
    return name->left(1).toUpper() + name->mid(1).toLower();
}

void KeyInputSubjectWrapper::send(KeyEquivalent key)
{
    if (m_finished)
        return;
    Q_EMIT objectWillChange(key);
}

void KeyInputSubjectWrapper::sendKey(int key, const QString &text)
{
    if (const auto equivalent = KeyEquivalent::fromQtKey(key, text))
        send(*equivalent);
}

QString KeyInputSubjectWrapper::namedDescription(int key, const QString &text) const
{
    const auto equivalent = KeyEquivalent::fromQtKey(key, text);
    // Printable keys such as "a" have no display name and give an empty string; the space key has
    // one and gives "Space".
    return equivalent && equivalent->displayName() ? equivalent->description() : QString();
}

QString KeyInputSubjectWrapper::shortcutSequence(int key, int modifiers) const
{
    // Portable text does not depend on the platform or language, for example "Ctrl+Shift+N".
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key)))
        .toString(QKeySequence::PortableText);
}

void KeyInputSubjectWrapper::sendCompletion()
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls send() or sendCompletion() in response is
    // already ignored.
    m_finished = true;
    Q_EMIT finished();
}

} // namespace quillora
