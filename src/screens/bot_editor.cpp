/*
 * Holds a bot's request body, context messages and phrases as editable copies and turns them back
 * into a stored bot. open() splits the stored request into a table of key and text; setParam()
 * edits that table, rebuilds the body and reads it back, so a value the body cannot hold blocks
 * saving through m_blockText. save() joins the edited request, prompt text and phrases and hands
 * them to the view model, else to the store, else keeps them in memory. open() has to run before
 * edits, since the other methods work on what it loaded.
 */
#include "screens/bot_editor.h"

#include "bots/prompter.h"
#include "screens/context_message.h"
#include "store/core_data_stack.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

namespace {

// The body gave the value back: the same text, number or JSON.
bool sameValue(const QString &wanted, const QString &got)
{
    // Texts are compared first, then numbers, then JSON, so "0.70" matches "0.7" and "[ 1 ]"
    // matches "[1]". Once one side is a number the other must be one too, and text that is neither
    // number nor JSON matches only itself.
    if (wanted == got)
        return true;
    bool wantedNumber = false;
    bool gotNumber = false;
    const double a = wanted.toDouble(&wantedNumber);
    const double b = got.toDouble(&gotNumber);
    if (wantedNumber || gotNumber)
        return wantedNumber && gotNumber && a == b;
    const QJsonDocument x = QJsonDocument::fromJson(wanted.toUtf8());
    return !x.isNull() && x == QJsonDocument::fromJson(got.toUtf8());
}

const QString kStopKey = QStringLiteral("stop");

// The stop row takes what a user types: nothing or [] for no stop words, a JSON array of
// texts, or plain words as one stop word. Other JSON (an object, a broken array) stays as
// typed for the body to refuse.
QString stopWordsValue(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("[]");
    // Plain END is no valid JSON and has no opening bracket, so it becomes ["END"]; a text such as
    // ["a","b"] parses and passes through, and ["a" fails to parse but is kept for its bracket.
    QJsonParseError error;
    QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError || trimmed.startsWith(u'[')
        || trimmed.startsWith(u'{'))
        return typed;
    return QString::fromUtf8(QJsonDocument(QJsonArray {typed}).toJson(QJsonDocument::Compact));
}

// The value the body is built from: the stop row's text as the array it stands for.
QString bodyValue(const QString &key, const QString &typed)
{
    return key.toLower() == kStopKey ? stopWordsValue(typed) : typed;
}

// What the rebuilt body holds for a key; the body leaves an empty stop list out.
QString bodyGave(const BodyParameters &back, const QString &key)
{
    // Without this an accepted [] would read back as empty text and look refused.
    const QString value = back.value(key);
    return value.isEmpty() && key.toLower() == kStopKey ? QStringLiteral("[]") : value;
}

} // namespace

BotEditor::BotEditor(QObject *parent)
    : BotEditor(nullptr, parent)
{
}

BotEditor::BotEditor(CoreDataStack *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

void BotEditor::open(const Bot &bot)
{
    m_bot = bot;
    m_stored = storedRequest(bot);
    // Taken from m_stored, so a bot without a stored request opens with an empty table.
    m_params = m_stored ? bodyParameters(*m_stored) : BodyParameters();
    m_openedParams = m_params;
    m_contextMessages.setMessages(quillora::contextMessages(bot));
    m_phrases.setWords(bot.commonWords.value_or(QList<UserCommonWord>()));
    setBlockText({});
    setErrorText({});
    emit botChanged();
    emit paramsChanged();
}

void BotEditor::setViewModel(ViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // open() sends botChanged itself, so only the null case emits it here; clearing the view model
    // leaves the loaded bot in place.
    m_viewModel = viewModel;
    if (viewModel)
        open(viewModel->botWithRequest());
    else
        emit botChanged();
}

QVariantMap BotEditor::paramsMap() const
{
    QVariantMap map;
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QStringList BotEditor::modelNames() const
{
    QStringList names;
    for (const Model::GPT3 model : gpt3Models(m_bot.apiType))
        names << modelId(model);
    return mergeExtraModelNames(names);
}

QVariantMap BotEditor::address() const
{
    const StoredRequest none;
    const StoredRequest &s = m_stored ? *m_stored : none;
    return {{QStringLiteral("method"), m_stored ? httpMethodName(s.method) : QString()},
        {QStringLiteral("scheme"), s.scheme}, {QStringLiteral("host"), s.host},
        {QStringLiteral("path"), s.path}};
}

bool BotEditor::hasTypedBody() const
{
    return m_bot.apiType == BotAPIType::chatgpt || m_bot.apiType == BotAPIType::completions;
}

std::optional<EditParam> BotEditor::findDescriptor(const QString &key) const
{
    const Model::GPT3 model
        = modelFromName(m_params.value(QStringLiteral("model"), QStringLiteral("gpt-3.5-turbo")))
              .value_or(Model::GPT3::gpt3_5Turbo);
    for (const EditParam &param : EditParam::params(model))
        if (param.key == key)
            return param;
    return std::nullopt;
}

QString BotEditor::controlKind(const QString &key) const
{
    if (!hasTypedBody() || !m_params.contains(key))
        return {};
    if (key.toLower().contains(QLatin1String("model")))
        return QStringLiteral("model");
    if (key.toLower() == QLatin1String("stop"))
        return QStringLiteral("stop");
    if (!findDescriptor(key))
        return {};
    return key == QLatin1String("stream") ? QStringLiteral("switch") : QStringLiteral("slider");
}

QVariantMap BotEditor::descriptor(const QString &key) const
{
    const QString kind = controlKind(key);
    if (kind == QLatin1String("stop"))
        return EditParam::stopParam().toVariant();
    // controlKind() names these two kinds only after findDescriptor() found the key, so the
    // optional holds a value here.
    if (kind == QLatin1String("switch") || kind == QLatin1String("slider"))
        return findDescriptor(key)->toVariant();
    return {};
}

void BotEditor::setParam(const QString &value, const QString &key)
{
    if (!hasTypedBody())
        return;
    m_params.insert(key, value);
    // A new model also resets maxTokens to its context limit, but to no less than 256: a limit of
    // 200 would give "256", one of 4096 "4096". An unknown name leaves maxTokens alone.
    if (key == QLatin1String("model")) {
        if (const auto model = modelFromName(value))
            m_params.insert(QStringLiteral("maxTokens"),
                QString::number(std::max<qint64>(256, contextTokenLimit(*model))));
    }
    emit paramsChanged();
    if (!m_stored)
        return;
    // Back to what the sheet opened with: the stored body as it was.
    if (m_params == m_openedParams) {
        m_stored = storedRequest(m_bot);
        setBlockText({});
        return;
    }
    // Only this copy has the stop words turned into an array; m_params keeps what the user typed,
    // so the row shows it unchanged.
    BodyParameters table = m_params;
    for (auto it = table.begin(); it != table.end(); ++it)
        it.value() = bodyValue(it.key(), it.value());
    StoredRequest rebuilt = *m_stored;
    setBodyParameters(rebuilt, table, m_bot.apiType);
    bool taken = rebuilt.bodyData.has_value();
    // Reading the body back shows whether each edited value survived; values equal to the opened
    // ones are accepted untested. m_stored changes only when the check passes, so a blocked edit
    // leaves the last accepted request in place.
    if (taken) {
        const BodyParameters back = bodyParameters(rebuilt);
        for (auto it = m_params.cbegin(); it != m_params.cend() && taken; ++it)
            taken = m_openedParams.value(it.key()) == it.value()
                || sameValue(table.value(it.key()), bodyGave(back, it.key()));
    }
    if (!taken) {
        setBlockText(tr("有参数无法使用，请改回后再保存"));
        return;
    }
    m_stored = rebuilt;
    setBlockText({});
}

bool BotEditor::save()
{
    if (!canSave())
        return false;
    Bot edited = m_bot;
    // basePromptText() gets the unedited m_bot, because it decides from the old prompt whether the
    // rows were read from it.
    edited.basePrompt
        = basePromptText(m_bot, m_contextMessages.messages(), m_contextMessages.isChanged());
    if (m_stored) {
        if (const auto text = jsonText(*m_stored))
            edited.setStoredRequestEncodeString(*text, m_params.value(QStringLiteral("model")));
    } else if (!m_bot.storedRequestEncodeString()) {
        edited.setStoredRequestEncodeString(QStringLiteral("null"));
    }
    if (m_viewModel || m_store) {
        // The view model goes first when both are set. On failure the method returns before m_bot
        // is touched, so the sheet's edits stay for another try.
        const StoreResult<Bot> result = m_viewModel
            ? m_viewModel->saveBotEdits(edited, m_phrases.words())
            : m_store->saveBotEdits(edited, m_phrases.words());
        if (!result) {
            setErrorText(result.error().message);
            return false;
        }
        edited = *result;
    } else {
        QList<UserCommonWord> words;
        for (const UserCommonWord &word : m_phrases.words())
            if (!word.displayName.isEmpty())
                words.append(word);
        edited.commonWords = words;
    }
    m_bot = edited;
    setErrorText({});
    emit saved(m_bot);
    return true;
}

void BotEditor::setBlockText(const QString &text)
{
    if (m_blockText == text)
        return;
    m_blockText = text;
    emit blockChanged();
}

void BotEditor::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

} // namespace quillora
