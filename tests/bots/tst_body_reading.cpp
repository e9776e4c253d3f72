/*
 * Reads stored request bodies, kept as JSON text, into chat and completion requests and checks
 * what comes out. A data row names only the fields that should differ from the defaults. The test
 * lays them over a full table of defaults and compares that with the whole body written back, so a
 * field that is lost or added by mistake fails too. Further tests cover bodies that give no
 * request, a parameter changed through setBodyParameter(), and the message list in a bot's base
 * prompt.
 */
#include "bots/bot_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

// How a bot's stored body is read back: bodies come from this program's own writer, from the
// parameter editor (every value a text) and from imported bot files (either key form).

namespace {

// The text serves both as a whole body and as a value inside one, where JSON sits in a JSON string
// as the editor leaves it.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray &a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Only the body is filled in; the other fields keep what a new StoredRequest has.
StoredRequest storedBody(const QString &body)
{
    StoredRequest stored;
    stored.bodyData = body;
    return stored;
}

// The base is taken by value, so the shared defaults stay as they are. insert() replaces a key
// that exists and adds one that does not: {"n": 3} over the chat defaults turns n from 1 to 3,
// while {"maxTokens": 512} adds a key.
QJsonObject merged(QJsonObject base, const QJsonObject &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// A key that is not listed here, such as maxTokens, stop, user or messages, must be absent from
// the written body when it is unset, not written as null or as an empty list.
const QJsonObject kChatDefaults {{"model", ""}, {"temperature", 1}, {"topP", 1}, {"n", 1},
    {"stream", false}, {"presencePenalty", 0}, {"frequencyPenalty", 0}};
// Unlike a chat body, this one has a default token limit, 16, so a limit that cannot be read comes
// back as 16 instead of disappearing.
const QJsonObject kCompletionDefaults {{"model", ""}, {"maxTokens", 16}, {"temperature", 1},
    {"topP", 1}, {"n", 1}, {"stream", false}, {"echo", false}, {"presencePenalty", 0},
    {"frequencyPenalty", 0}, {"bestOf", 1}};

// This message is written just as it is read, so it serves as input and as expected output.
const QJsonObject kUserHi {{"role", "user"}, {"content", "hi"}};
// The content is a list of parts here. A single text part is written back as a plain text, which
// is the form of kAssistantAWritten.
const QJsonObject kAssistantA {
    {"role", "assistant"}, {"content", QJsonArray {QJsonObject {{"type", "text"}, {"text", "a"}}}}};
const QJsonObject kAssistantAWritten {{"role", "assistant"}, {"content", "a"}};

} // namespace

class TstBodyReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // input body -> the fields of the body read back that differ from the defaults.
    void chatBody_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("changed");

        QTest::newRow("empty object: defaults") << QJsonObject() << QJsonObject();
        // A null counts as a missing key: n comes back as 1, and keys without a default, such as
        // maxTokens, stay out.
        QTest::newRow("nulls take the defaults") << QJsonObject {{"model", QJsonValue::Null},
            {"temperature", QJsonValue::Null}, {"n", QJsonValue::Null},
            {"stream", QJsonValue::Null}, {"maxTokens", QJsonValue::Null},
            {"user", QJsonValue::Null}, {"stop", QJsonValue::Null}, {"logitBias", QJsonValue::Null},
            {"messages", QJsonValue::Null}, {"functions", QJsonValue::Null}}
                                                 << QJsonObject();
        // Values that already have the right type must pass through unchanged, a negative penalty
        // and bias included.
        QTest::newRow("typed values as written")
            << QJsonObject {{"model", "gpt-4"}, {"temperature", 0.6}, {"topP", 0.9}, {"n", 2},
                   {"stream", true}, {"stop", QJsonArray {"a", "b"}}, {"maxTokens", 1024},
                   {"presencePenalty", 0.5}, {"frequencyPenalty", -0.5},
                   {"logitBias", QJsonObject {{"50256", -100}}}, {"user", "u"}}
            << QJsonObject {{"model", "gpt-4"}, {"temperature", 0.6}, {"topP", 0.9}, {"n", 2},
                   {"stream", true}, {"stop", QJsonArray {"a", "b"}}, {"maxTokens", 1024},
                   {"presencePenalty", 0.5}, {"frequencyPenalty", -0.5},
                   {"logitBias", QJsonObject {{"50256", -100}}}, {"user", "u"}};

        // The editor's texts.
        QTest::newRow("number texts")
            << QJsonObject {{"temperature", "0.25"}, {"n", "3"}, {"maxTokens", "512"}}
            << QJsonObject {{"temperature", 0.25}, {"n", 3}, {"maxTokens", 512}};
        // Spaces around a number are ignored, for fractions and whole numbers alike.
        QTest::newRow("number texts with spaces") << QJsonObject {
            {"temperature", " 0.6 "}, {"n", " 3"}} << QJsonObject {{"temperature", 0.6}, {"n", 3}};
        // A whole-number field accepts a decimal point as long as nothing is lost: "3.0" is 3. A
        // real fraction is refused, as the 512.5 row below shows.
        QTest::newRow("whole number written with a point") << QJsonObject {
            {"n", "3.0"}, {"maxTokens", "5.0"}} << QJsonObject {{"n", 3}, {"maxTokens", 5}};
        QTest::newRow("Booleans as numbers") << QJsonObject {{"temperature", true}, {"n", true}}
                                             << QJsonObject {{"temperature", 1}, {"n", 1}};
        // Each field falls back by itself: temperature, topP and n to 1, presencePenalty to 0.
        QTest::newRow("text that is no number: default") << QJsonObject {{"temperature", "abc"},
            {"topP", ""}, {"n", "x"}, {"presencePenalty", QJsonArray {1}}}
                                                         << QJsonObject();
        // An infinite value could not be sent, and the whole body would be lost with it.
        QTest::newRow("text of no finite number: default") << QJsonObject {{"temperature", "inf"},
            {"topP", "nan"}, {"presencePenalty", "1e999"}} << QJsonObject();
        // Zero tokens would cut every answer off; a cleared or mistyped limit means no limit.
        QTest::newRow("unreadable token limit: none")
            << QJsonObject {{"maxTokens", "x"}} << QJsonObject();
        QTest::newRow("empty token limit: none")
            << QJsonObject {{"maxTokens", ""}} << QJsonObject();
        // The limit is not rounded to 512 or 513; it is dropped, and the written body has no
        // maxTokens.
        QTest::newRow("fractional token limit: none")
            << QJsonObject {{"maxTokens", 512.5}} << QJsonObject();
        QTest::newRow("token limit of another kind: none")
            << QJsonObject {{"maxTokens", QJsonArray {1}}} << QJsonObject();
        QTest::newRow("stream texts on")
            << QJsonObject {{"stream", "1"}} << QJsonObject {{"stream", true}};
        QTest::newRow("stream text true")
            << QJsonObject {{"stream", "true"}} << QJsonObject {{"stream", true}};
        QTest::newRow("stream text yes")
            << QJsonObject {{"stream", "yes"}} << QJsonObject {{"stream", true}};
        QTest::newRow("stream number")
            << QJsonObject {{"stream", 1}} << QJsonObject {{"stream", true}};
        // Off is also the default, so the rows for "0", "false" and "no" expect no changed field.
        QTest::newRow("stream texts off") << QJsonObject {{"stream", "0"}} << QJsonObject();
        QTest::newRow("stream text false") << QJsonObject {{"stream", "false"}} << QJsonObject();
        QTest::newRow("stream text no") << QJsonObject {{"stream", "no"}} << QJsonObject();
        // The value is a string whose content is the list ["a","b"]; it has to be parsed a second
        // time to give two stop words.
        QTest::newRow("stop words as JSON text")
            << QJsonObject {{"stop", compact(QJsonArray {"a", "b"})}}
            << QJsonObject {{"stop", QJsonArray {"a", "b"}}};
        QTest::newRow("stop words as JSON text with spaces")
            << QJsonObject {{"stop", " " + compact(QJsonArray {"a"}) + " "}}
            << QJsonObject {{"stop", QJsonArray {"a"}}};
        // A plain text becomes a list of one, "x" giving ["x"], because the body always writes
        // stop words as a list.
        QTest::newRow("one stop word as a text")
            << QJsonObject {{"stop", "x"}} << QJsonObject {{"stop", QJsonArray {"x"}}};
        // It starts like a list but does not parse, so the whole text is kept as a stop word
        // instead of being lost.
        QTest::newRow("a text that is no JSON list is one stop word")
            << QJsonObject {{"stop", "[broken"}} << QJsonObject {{"stop", QJsonArray {"[broken"}}};
        // Entries that are not texts are turned into them, 1 into "1" and true into "true", so no
        // entry is dropped.
        QTest::newRow("stop words of numbers and Booleans")
            << QJsonObject {{"stop", QJsonArray {"a", 1, true}}}
            << QJsonObject {{"stop", QJsonArray {"a", "1", "true"}}};
        QTest::newRow("logit bias as JSON text")
            << QJsonObject {{"logitBias", compact(QJsonObject {{"1", 2}})}}
            << QJsonObject {{"logitBias", QJsonObject {{"1", 2}}}};
        // Only the values are converted, "5" to 5; the keys stay texts, as JSON object keys must
        // be.
        QTest::newRow("logit bias values as texts")
            << QJsonObject {{"logitBias", QJsonObject {{"1", -100}, {"2", "5"}}}}
            << QJsonObject {{"logitBias", QJsonObject {{"1", -100}, {"2", 5}}}};
        QTest::newRow("user and model of numbers") << QJsonObject {
            {"user", 5}, {"model", true}} << QJsonObject {{"user", "5"}, {"model", "true"}};
        // A number can be turned into a text, but a list cannot, so the field is left out.
        QTest::newRow("user of another kind: none")
            << QJsonObject {{"user", QJsonArray {1}}} << QJsonObject();

        // Imported bots may carry the wire form.
        QTest::newRow("snake_case keys")
            << QJsonObject {{"top_p", 0.5}, {"max_tokens", "100"}, {"presence_penalty", 1},
                   {"frequency_penalty", 2}, {"logit_bias", QJsonObject {{"1", 1}}}}
            << QJsonObject {{"topP", 0.5}, {"maxTokens", 100}, {"presencePenalty", 1},
                   {"frequencyPenalty", 2}, {"logitBias", QJsonObject {{"1", 1}}}};
        // With both forms present the result is 0.4, and the wire form's 0.5 is ignored.
        QTest::newRow("the stored key wins over the snake_case one")
            << QJsonObject {{"topP", 0.4}, {"top_p", 0.5}} << QJsonObject {{"topP", 0.4}};

        // This key keeps its snake_case form even in the stored style, unlike topP or maxTokens.
        QTest::newRow("function call mode")
            << QJsonObject {{"function_call", "auto"}} << QJsonObject {{"function_call", "auto"}};
        // Only a mode text is kept: an empty mode would have the request refused.
        QTest::newRow("function call of another kind: none")
            << QJsonObject {{"function_call", QJsonObject {{"name", "x"}}}} << QJsonObject();

        // A message that does not read is left out, never sent as an empty one.
        QTest::newRow("messages as JSON text")
            << QJsonObject {{"messages", compact(QJsonArray {kUserHi})}}
            << QJsonObject {{"messages", QJsonArray {kUserHi}}};
        // Of four entries two remain, in their order: 5 is no object and "bogus" is no known role.
        // The assistant's list of parts comes back as a plain text.
        QTest::newRow("unreadable messages are left out")
            << QJsonObject {{"messages",
                   QJsonArray {
                       kUserHi, 5, QJsonObject {{"role", "bogus"}, {"content", "x"}}, kAssistantA}}}
            << QJsonObject {{"messages", QJsonArray {kUserHi, kAssistantAWritten}}};
        // One message object without a list around it is not taken as a list of one, as a lone
        // stop word is; the request is still made, without messages.
        QTest::newRow("messages of another kind: none")
            << QJsonObject {{"messages", QJsonObject {{"role", "user"}}}} << QJsonObject();
        QTest::newRow("unreadable functions are left out")
            << QJsonObject {{"functions", QJsonArray {QJsonObject {{"name", "f"}}, 3}}}
            << QJsonObject {{"functions", QJsonArray {QJsonObject {{"name", "f"}}}}};
        QTest::newRow("functions as JSON text")
            << QJsonObject {{"functions", compact(QJsonArray {QJsonObject {{"name", "f"}}})}}
            << QJsonObject {{"functions", QJsonArray {QJsonObject {{"name", "f"}}}}};
        QTest::newRow("functions of another kind: none")
            << QJsonObject {{"functions", 5}} << QJsonObject();
    }
    void chatBody()
    {
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, changed);
        // The input goes through its JSON text, the form in which a stored body is kept, so the
        // parsing is tested as well.
        const auto request = chatRequest(storedBody(compact(input)));
        QVERIFY(request && request->bodyData);
        // The result is written with the stored keys, which is why rows with top_p as input expect
        // topP.
        QCOMPARE(
            request->bodyData->toJson(jsonio::KeyStyle::Stored), merged(kChatDefaults, changed));
    }

    void completionBody_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("changed");

        QTest::newRow("empty object: defaults") << QJsonObject() << QJsonObject();
        QTest::newRow("prompts") << QJsonObject {{"prompt", QJsonArray {"a", "b"}}}
                                 << QJsonObject {{"prompt", QJsonArray {"a", "b"}}};
        QTest::newRow("one prompt as a text")
            << QJsonObject {{"prompt", "x"}} << QJsonObject {{"prompt", QJsonArray {"x"}}};
        QTest::newRow("prompts as JSON text") << QJsonObject {{"prompt", compact(QJsonArray {"a"})}}
                                              << QJsonObject {{"prompt", QJsonArray {"a"}}};
        // A newline is a real stop word. Trimming may help to recognise a JSON list, but the text
        // that is kept must not be trimmed, or this one would become empty.
        QTest::newRow("one stop word as a text")
            << QJsonObject {{"stop", "\n"}} << QJsonObject {{"stop", QJsonArray {"\n"}}};
        QTest::newRow("token limit texts") << QJsonObject {{"maxTokens", "64"}, {"bestOf", "2"},
            {"logprobs", "3"}} << QJsonObject {{"maxTokens", 64}, {"bestOf", 2}, {"logprobs", 3}};
        // Here the fields have defaults to return to, 16 for maxTokens and 1 for bestOf, where the
        // chat body drops its limit.
        QTest::newRow("unreadable token limit: default")
            << QJsonObject {{"maxTokens", "x"}, {"bestOf", ""}} << QJsonObject();
        // logprobs has no default, so a value that cannot be read leaves the key out.
        QTest::newRow("unreadable log probabilities: none")
            << QJsonObject {{"logprobs", "x"}} << QJsonObject();
        QTest::newRow("echo text") << QJsonObject {{"echo", "1"}} << QJsonObject {{"echo", true}};
        QTest::newRow("suffix of a number")
            << QJsonObject {{"suffix", 5}} << QJsonObject {{"suffix", "5"}};
        // Both conversions apply together: the key changes its form and the text becomes a number,
        // so max_tokens "20" gives maxTokens 20.
        QTest::newRow("snake_case keys")
            << QJsonObject {{"max_tokens", "20"}, {"best_of", "2"}, {"temperature", "0.2"},
                   {"top_p", "0.3"}}
            << QJsonObject {{"maxTokens", 20}, {"bestOf", 2}, {"temperature", 0.2}, {"topP", 0.3}};
        QTest::newRow("text of no finite number: default")
            << QJsonObject {{"temperature", "inf"}} << QJsonObject();
    }
    void completionBody()
    {
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, changed);
        const auto request = completionRequest(storedBody(compact(input)));
        QVERIFY(request && request->bodyData);
        QCOMPARE(request->bodyData->toJson(jsonio::KeyStyle::Stored),
            merged(kCompletionDefaults, changed));
    }

    // The first three bodies are valid JSON of another kind; the last two do not parse at all.
    void bodyThatIsNoObjectGivesNoRequest_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("a list") << "[1]";
        QTest::newRow("a number") << "5";
        QTest::newRow("null") << "null";
        QTest::newRow("broken text") << "{broken";
        QTest::newRow("empty text") << "";
    }
    // Both readers must give nothing here, not a request made of defaults. Only an object, even
    // the empty one, yields those.
    void bodyThatIsNoObjectGivesNoRequest()
    {
        QFETCH(QString, body);
        QVERIFY(!chatRequest(storedBody(body)));
        QVERIFY(!completionRequest(storedBody(body)));
    }

    // A value typed in the editor that cannot be sent falls back to its default; the rest of
    // the body, messages included, stays.
    void editedValueNeverLosesTheBody()
    {
        StoredRequest stored = storedBody(compact(QJsonObject {
            {"model", "gpt-4"}, {"temperature", 0.5}, {"messages", QJsonArray {kUserHi}}}));
        setBodyParameter(
            stored, QStringLiteral("temperature"), QStringLiteral("inf"), BotAPIType::chatgpt);
        QVERIFY(stored.bodyData);
        const auto request = chatRequest(stored);
        QVERIFY(request && request->bodyData);
        // The body started with 0.5, but the result is the default 1.0: the value from before the
        // edit does not come back.
        QCOMPARE(request->bodyData->temperature, 1.0);
        QCOMPARE(request->bodyData->model, QStringLiteral("gpt-4"));
        QCOMPARE(request->bodyData->messages.size(), 1);
    }

    // A count of -1 means that there is no list at all, which differs from 0, a list that was read
    // and is empty.
    void basePromptMessagesSkipUnreadableEntries_data()
    {
        QTest::addColumn<QString>("basePrompt");
        QTest::addColumn<int>("count");
        QTest::newRow("readable") << compact(QJsonArray {kUserHi, kAssistantA}) << 2;
        QTest::newRow("unreadable left out")
            << compact(QJsonArray {kUserHi, "x", QJsonObject {{"role", "bogus"}}, kAssistantA})
            << 2;
        QTest::newRow("empty list") << "[]" << 0;
        QTest::newRow("an object is no list") << compact(kUserHi) << -1;
        QTest::newRow("no JSON") << "hello" << -1;
    }
    void basePromptMessagesSkipUnreadableEntries()
    {
        QFETCH(QString, basePrompt);
        QFETCH(int, count);
        Bot bot;
        bot.basePrompt = basePrompt;
        const auto messages = basePromptMessages(bot);
        // The missing list is mapped to -1 before the size is asked for, so both cases fit in one
        // comparison.
        QCOMPARE(messages ? int(messages->size()) : -1, count);
        // Both rows with two messages must give the same two in the same order, so an entry
        // skipped between them may neither shift nor replace one. The second is stored as a list
        // of parts, and text() still gives "a".
        if (count == 2) {
            QCOMPARE(messages->at(0).text(), std::optional<QString>("hi"));
            QCOMPARE(messages->at(1).text(), std::optional<QString>("a"));
        }
    }
};

// Nothing here needs a window, so a core application is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TstBodyReading)
#include "tst_body_reading.moc"
