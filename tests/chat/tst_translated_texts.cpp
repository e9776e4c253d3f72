// The engine's user-facing texts reach the user through the installed translator, with the
// Chinese text as the source it looks up.
#include "bots/bot_file.h"
#include "chat/exchange_bookkeeping.h"
#include "foundation/app_base.h"
#include "modelapi/model_api_error.h"
#include "server/face_task.h"
#include "server/network_api_interactor.h"
#include "store/bot_type.h"
#include "store/user_chat_gpt_pair.h"

#include <QTest>
#include <QTranslator>
#include <functional>

using namespace quillora;

namespace {

// Marks every text it is asked for, so a text that skipped the translator shows unmarked.
class MarkingTranslator : public QTranslator
{
public:
    // No translation file is loaded into this object, so the base class would report it as empty.
    // installTranslator() returns false for an empty translator, and the QVERIFY in initTestCase()
    // would fail.
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(
        const char *, const char *sourceText, const char *, int) const override
    {
        // Context, disambiguation and plural count are ignored, so the marks show the bare source
        // text. A "%1" in it passes through untouched and is filled by the caller afterwards,
        // inside the marks.
        return u'‹' + QString::fromUtf8(sourceText) + u'›';
    }
};

struct Text
{
    // Held as a callable so that the text is made in the test function when its row runs, not
    // while the table is being filled.
    std::function<QString()> make;
};

// Gives back only the reason that readBotFile() writes through its second argument. The parsed
// result is dropped on purpose, hence the cast to void.
QString refusalOf(const QByteArray &bytes)
{
    QString message;
    (void)readBotFile(bytes, &message);
    return message;
}

} // namespace

// addColumn() and QFETCH carry the struct through QVariant, which needs it known to the meta-type
// system.
Q_DECLARE_METATYPE(Text)

class TstTranslatedTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QCoreApplication::installTranslator(&m_translator)); }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_translator); }

    void goesThroughTranslator_data();
    void goesThroughTranslator();

private:
    MarkingTranslator m_translator;
};

void TstTranslatedTexts::goesThroughTranslator_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("list title") << Text {[] { return BotType::templet().description(); }}
                                << u"‹模板›"_qs;
    // The marks close before 你好: only the label is looked up, and what the user typed is joined on
    // afterwards.
    QTest::newRow("exchange line") << Text {[] {
        UserChatGPTPair pair;
        pair.user = u"你好"_qs;
        return pair.userLine();
    }} << u"‹我：›你好"_qs;
    QTest::newRow("face task status")
        << Text {[] { return title(FaceTaskStatus::fail); }} << u"‹失败›"_qs;
    QTest::newRow("upload failure")
        << Text {[] { return ImageUploadBatch::failureText(); }} << u"‹存在上传失败图片›"_qs;
    QTest::newRow("cancelled answer") << Text {[] {
        return exchange::failureText(ModelApiError(ModelApiError::Kind::Cancelled, {})).text;
    }} << u"‹回复取消›"_qs;
    // The expected text gets its argument after the marks are in place, as the lookup must happen
    // on the text with "%1" still in it. A lookup of the finished sentence would find no entry.
    QTest::newRow("answer without the needed value")
        << Text {[] { return ModelApiError::missingValue(u"usage"_qs).message(); }}
        << u"‹回答中没有所需的结果：缺少“%1”›"_qs.arg(u"usage"_qs);
    QTest::newRow("multipart boundary refused")
        << Text {[] { return ModelApiError::invalidBoundary().message(); }}
        << u"‹请求正文的分隔符无效，无法发送›"_qs;
    QTest::newRow("bot file refused")
        << Text {[] { return refusalOf("not json"); }} << u"‹不是有效的机器人文件›"_qs;
    QTest::newRow("untitled file name")
        << Text {[] { return botFileBaseName(std::nullopt); }} << u"‹未命名›"_qs;
    QTest::newRow("maker line") << Text {[] { return AppBase::makerLine(); }}
                                << u"‹Made by Morvendale›"_qs;
}

void TstTranslatedTexts::goesThroughTranslator()
{
    QFETCH(Text, text);
    QFETCH(QString, expected);
    QCOMPARE(text.make(), expected);
}

QTEST_GUILESS_MAIN(TstTranslatedTexts)
#include "tst_translated_texts.moc"
