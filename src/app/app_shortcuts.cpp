/*
 * Describes two ready-made shortcuts, one per intent, as plain data, and turns their phrase keys
 * into text. A shortcut's phrases hold keys, not wording; the wording is looked up in one table
 * and translated when `phraseText` is called. `spokenText` then puts the application's name in
 * place of the placeholder. A key used in `appShortcuts` therefore needs a row in the table, or
 * its spoken text is empty.
 */
#include "app/app_shortcuts.h"

#include <QCoreApplication>

namespace quillora {

namespace {

// One row of the phrase table. `text` is the untranslated source, which doubles as the lookup key
// for the translation, so changing it detaches existing translations.
struct Phrase
{
    const char *key;
    const char *text;
};

// Each text ends with the application's name, as the assistant expects it.
constexpr Phrase kPhrases[] = {
    {"appShortcuts_openai_1", QT_TRANSLATE_NOOP("AppShortcuts", "问问${applicationName}")},
    {"appShortcuts_openai_2",
        QT_TRANSLATE_NOOP("AppShortcuts", "我有个问题要问${applicationName}")},
    {"appShortcuts_openai_3", QT_TRANSLATE_NOOP("AppShortcuts", "帮我问一下${applicationName}")},
    {"appShortcuts_openai_4", QT_TRANSLATE_NOOP("AppShortcuts", "新问题交给${applicationName}")},
    {"appShortcuts_openai_5", QT_TRANSLATE_NOOP("AppShortcuts", "让我问问${applicationName}")},
    {"appShortcuts_openai_6", QT_TRANSLATE_NOOP("AppShortcuts", "去问${applicationName}")},
    {"appShortcuts_openai_7", QT_TRANSLATE_NOOP("AppShortcuts", "提问${applicationName}")},
    {"appShortcuts_conversation_1",
        QT_TRANSLATE_NOOP("AppShortcuts", "继续对话${applicationName}")},
};

// Builds the three parts in their fixed order: key, name token, empty text. The key is stored
// twice, as the phrase's own `key` and as its first part, and the two must agree.
ShortcutPhrase phrase(const char *key)
{
    const QString k = QString::fromLatin1(key);
    return {k, {k, ApplicationNameToken {}, QString()}};
}

} // namespace

QString ShortcutPhrase::spokenText(const QString &applicationName) const
{
    // With the name "Quillora" and no translation loaded, "appShortcuts_openai_6" gives
    // "去问Quillora". A translation must keep the placeholder verbatim, or the name is left out.
    QString text = AppShortcuts::phraseText(key);
    text.replace(QLatin1String(AppShortcuts::kApplicationNamePlaceholder), applicationName);
    return text;
}

QColor AppShortcuts::shortcutTileColor()
{
    return QColor(0, 0, 128);
}

QList<AppShortcut> AppShortcuts::appShortcuts()
{
    AppShortcut ask;
    ask.intent = AIIntent {};
    // The phrases are appended in this order, which is the order a reader of the list sees.
    for (const char *key : {"appShortcuts_openai_1", "appShortcuts_openai_2",
             "appShortcuts_openai_3", "appShortcuts_openai_4", "appShortcuts_openai_5",
             "appShortcuts_openai_6", "appShortcuts_openai_7"})
        ask.phrases.append(phrase(key));
    ask.icon = QStringLiteral("qrc:/quillora/icons/bubbles-and-sparkles.svg");

    // Like the first shortcut, this one leaves `shortTitle` unset.
    AppShortcut continuing;
    continuing.intent = ContinueIntent {};
    continuing.phrases.append(phrase("appShortcuts_conversation_1"));
    continuing.icon = QStringLiteral("qrc:/quillora/icons/bubble-left.svg");
    return {ask, continuing};
}

QString AppShortcuts::phraseText(const QString &key)
{
    // A linear search is enough for a table this small. Translating here and not in the table lets
    // a later call follow a changed language.
    for (const Phrase &p : kPhrases) {
        if (key == QLatin1String(p.key))
            return QCoreApplication::translate("AppShortcuts", p.text);
    }
    return {};
}

} // namespace quillora
