// What the agent reads from a model's reply, how it fills its templates, and its step record.
#include "agent/agent_reply.h"
#include "agent/auto_gpt.h"
#include "agent/auto_gpt_chunk.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora;

using OptText = std::optional<QString>;
// Lets std::optional<QString> travel in a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(OptText)

class TstAgentReply : public QObject
{
    Q_OBJECT

private slots:
    void readsReplies_data();
    void readsReplies();
    void fillsTemplatesInOnePass_data();
    void fillsTemplatesInOnePass();
    void templatesAreTheFixedTexts();
    void chunkJsonEqualityAndIdentity();
};

namespace {
const OptText none = std::nullopt;
// A text that is present: t("") is present but empty, while none is absent, and the rows below
// tell the two apart.
OptText t(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

void TstAgentReply::readsReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<OptText>("action");
    QTest::addColumn<OptText>("thought");
    QTest::addColumn<OptText>("input");
    QTest::addColumn<OptText>("answer");

    QTest::newRow("tool step") << "Thought: look it up\nAction: search\nAction Input: rubik record"
                               << t("search") << t("look it up") << t("rubik record") << none;
    // The prompt ends in "Thought:", so a first reply carries on without the mark. Such an
    // unmarked line gives no thought.
    QTest::newRow("first reply continues \"Thought:\"")
        << " I should search\nAction: search\nAction Input: x" << t("search") << none << t("x")
        << none;
    // Only the marked line is taken: the thought is "second", and the unmarked "first" is dropped.
    QTest::newRow("a later thought line counts")
        << " first\nAction: a\nThought: second\nAction Input: y" << t("a") << t("second") << t("y")
        << none;
    // With a repeated mark the last one wins, so the tool is calculator and not search.
    QTest::newRow("two action lines: the second")
        << "Action: search\nAction: calculator\nAction Input: 1+1" << t("calculator") << none
        << t("1+1") << none;
    QTest::newRow("blanks and tabs after the name")
        << "Action:  search \t\nAction Input: q" << t("search") << none << t("q") << none;
    QTest::newRow("letter case kept")
        << "Action: Search\nAction Input: q" << t("Search") << none << t("q") << none;
    // The quotes around an input are taken off; the next row shows that a single opening quote
    // goes as well.
    QTest::newRow("quoted input") << "Action: search\nAction Input: \"a b\"" << t("search") << none
                                  << t("a b") << none;
    QTest::newRow("one quote only")
        << "Action: search\nAction Input: \"a b" << t("search") << none << t("a b") << none;
    QTest::newRow("no input line") << "Action: search" << t("search") << none << none << none;
    // An action in the reply suppresses the final answer, which stays absent even though its mark
    // is there. The run then goes on with the tool instead of ending.
    QTest::newRow("action and final answer: the action wins")
        << "Action: search\nAction Input: q\nFinal Answer: done" << t("search") << none << t("q")
        << none;
    QTest::newRow("final answer") << " I now know the final answer\nThought: sure\nFinal Answer: 42"
                                  << none << t("sure") << none << t("42");
    // The answer runs on to the end of the reply: the inner line break stays, while the blanks and
    // line breaks after "seconds" go.
    QTest::newRow("final answer over lines, trailing blanks off")
        << "Final Answer: Max Park\n3.13 seconds  \n\n"
        << none << none << none << t("Max Park\n3.13 seconds");
    QTest::newRow("the last final answer mark")
        << "Final Answer: a\nFinal Answer: b" << none << none << none << t("b");
    // The mark with nothing after it gives an answer that is present and empty, unlike the next
    // row, where there is no mark and the answer is absent.
    QTest::newRow("empty final answer") << "Final Answer: " << none << none << none << t("");
    QTest::newRow("neither action nor answer") << "I am not sure." << none << none << none << none;
    QTest::newRow("empty reply") << "" << none << none << none << none;
    // The blank after the colon belongs to the mark, so "Action:search" names no tool.
    QTest::newRow("mark without its blank is no action")
        << "Action:search" << none << none << none << none;
}

void TstAgentReply::readsReplies()
{
    QFETCH(QString, reply);
    const AgentReply read = readAgentReply(reply);
    QTEST(read.action, "action");
    QTEST(read.thought, "thought");
    QTEST(read.actionInput, "input");
    QTEST(read.finalAnswer, "answer");
}

void TstAgentReply::fillsTemplatesInOnePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("filled");

    QTest::newRow("every occurrence") << "${question}|${tools}|${question}"
                                      << "Q"
                                      << "T"
                                      << "Q|T|Q";
    // Inserted text is not searched again. Replacing the question first and the tools second would
    // turn the question into "what is search: x?".
    QTest::newRow("placeholder in the question stays") << "Question: ${question}\n${tools}"
                                                       << "what is ${tools}?"
                                                       << "search: x"
                                                       << "Question: what is ${tools}?\nsearch: x";
    // The mirror case: replacing the tools first and the question second would give "see q / q".
    // With the row above, this rules out two successive replacements in either order.
    QTest::newRow("placeholder in the inserted text stays") << "${tools} / ${question}"
                                                            << "q"
                                                            << "see ${question}"
                                                            << "see ${question} / q";
    QTest::newRow("case-sensitive") << "${Question} ${question}"
                                    << "x"
                                    << ""
                                    << "${Question} x";
    // A placeholder must match whole, closing brace included, or the text is left as it stands.
    QTest::newRow("unclosed") << "${question"
                              << "x"
                              << ""
                              << "${question";
}

void TstAgentReply::fillsTemplatesInOnePass()
{
    QFETCH(QString, text);
    QFETCH(QString, question);
    QFETCH(QString, other);
    // The second value always fills "${tools}", whatever the row's text holds; a placeholder that
    // the text lacks has no effect.
    QTEST(fillTemplate(text,
              {{QStringLiteral("${question}"), question}, {QStringLiteral("${tools}"), other}}),
        "filled");
}

void TstAgentReply::templatesAreTheFixedTexts()
{
    std::unique_ptr<AutoGPT> agent(makeDefaultAutoGPT());
    // The sizes count UTF-16 units and pin the texts: an edit that changes the length of a
    // template has to change the number here too.
    QCOMPARE(agent->promptTemplate().size(), 559);
    QCOMPARE(agent->mergeTemplate().size(), 194);
    QVERIFY(agent->promptTemplate().endsWith(QStringLiteral("Question: ${question}\nThought:")));
    QVERIFY(agent->mergeTemplate().startsWith(QStringLiteral("Given the following conversation")));
    QCOMPARE(agent->promptTemplate().count(QStringLiteral("${tools}")), 1);
    QCOMPARE(agent->mergeTemplate().count(QStringLiteral("${history}")), 1);
    // The order counts as well as the names, since the prompt lists the tools with calculator
    // first.
    QCOMPARE(agent->tools().keys(),
        (QStringList {QStringLiteral("calculator"), QStringLiteral("search")}));
    QVERIFY(agent->chunks().isEmpty());
    QVERIFY(agent->history().isEmpty());
}

void TstAgentReply::chunkJsonEqualityAndIdentity()
{
    AutoGPTChunk step;
    step.action = QStringLiteral("search");
    step.thought = QStringLiteral("t");
    // Assigning a null QString still makes the optional present, so the JSON below has
    // "observation":"". The fields never set are left out, and so is error, although it is set.
    step.observation = QString();
    step.error = QStringLiteral("not in the JSON");
    QCOMPARE(QJsonDocument(json::toStored(step)).toJson(QJsonDocument::Compact),
        QByteArray(R"({"action":"search","observation":"","thought":"t"})"));

    // A null reads as absent, and the unknown key "x" is ignored instead of failing the decode.
    const auto read
        = json::decode<AutoGPTChunk>(QByteArray(R"({"thought":null,"final_answer":"ok","x":1})"));
    QVERIFY(read);
    QVERIFY(!read->thought);
    QCOMPARE(read->final_answer, t("ok"));
    QVERIFY(!read->action && !read->action_input && !read->observation && !read->error);

    AutoGPTChunk a;
    a.thought = QStringLiteral("x");
    AutoGPTChunk b;
    b.thought = QStringLiteral("x");
    QCOMPARE(a, b);
    // Now b differs from a only by an empty observation. That breaks equality but not the id, so
    // two unequal steps can share an id.
    b.observation = QString();
    QVERIFY(!(a == b)); // absent is not empty
    QCOMPARE(a.id(), b.id());
    AutoGPTChunk c;
    c.action = QStringLiteral("x"); // same texts in another field: same identity
    QCOMPARE(c.id(), a.id());
}

QTEST_GUILESS_MAIN(TstAgentReply)
#include "tst_agent_reply.moc"
