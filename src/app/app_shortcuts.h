#pragma once

#include "app/intents/ai_intent.h"
#include "app/intents/continue_intent.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace quillora {

// The place in a phrase where the application's name is said.
struct ApplicationNameToken
{
    bool operator==(const ApplicationNameToken &) const = default;
};

using PhrasePart = std::variant<QString, ApplicationNameToken>;

// One spoken phrase of a shortcut: its key text, then the application's name, then nothing.
struct ShortcutPhrase
{
    QString key; // "appShortcuts_openai_1"
    QList<PhrasePart> parts;

    // What the user says: the key's text from the phrase table, `applicationName` in its place.
    [[nodiscard]] QString spokenText(const QString &applicationName) const;
};

// A ready-made shortcut of one intent.
struct AppShortcut
{
    std::variant<AIIntent, ContinueIntent> intent;
    QList<ShortcutPhrase> phrases;
    std::optional<QString> shortTitle;
    QString icon; // our picture of it, as a resource URL
};

// The shortcuts the program would offer a voice assistant. Nothing on Linux reads such a list,
// so it is data only: the command line and the bus calls are how a user runs the intents.
struct AppShortcuts
{
    // The placeholder of the application's name in the phrase table's texts.
    static constexpr auto kApplicationNamePlaceholder = "${applicationName}";

    // Navy.
    [[nodiscard]] static QColor shortcutTileColor();
    // The ask-a-model shortcut (seven phrases), then the continue one (one phrase); built anew on
    // every call, with default intents.
    [[nodiscard]] static QList<AppShortcut> appShortcuts();
    // The phrase table: a key's text in the user's language, with the placeholder at its end;
    // empty for a key the table does not have.
    [[nodiscard]] static QString phraseText(const QString &key);
};

} // namespace quillora
