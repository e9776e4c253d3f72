/*
 * Checks the catalogue of voices: the service name of each voice, the way back from a name to a
 * voice, and the language to listen for while a voice is chosen. Two tables probe names and
 * languages that break the obvious pattern, and the last test walks the whole catalogue, so that a
 * voice which can't be found by its own name is noticed.
 */
#include "chat/chinese_voice.h"

#include <QTest>
#include <set>

using namespace quillora;

Q_DECLARE_METATYPE(std::optional<quillora::ChineseVoice>)

class TstChineseVoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameToVoice_data();
    void nameToVoice();
    void inputLanguage_data();
    void inputLanguage();
    void catalogueOrderAndNames();
};

// The service name can't be worked out from the enum member. Both sample members for Hong Kong and
// Wu carry a 1, but only the Hong Kong name does; the Shandong member carries a 2 that its name
// lacks. Matching is exact, letter case included.
void TstChineseVoice::nameToVoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<ChineseVoice>>("expected");
    QTest::newRow("Hong Kong name with its digit")
        << u"zh-HK-WanLungNeural1"_qs << std::optional(ChineseVoice::zh_HK_WanLungNeural1_male);
    QTest::newRow("Hong Kong name without its digit")
        << u"zh-HK-WanLungNeural"_qs << std::optional<ChineseVoice>();
    QTest::newRow("Wu name") << u"wuu-CN-XiaotongNeural"_qs
                             << std::optional(ChineseVoice::wuu_CN_XiaotongNeural1_female);
    QTest::newRow("Wu name with a digit the service does not use")
        << u"wuu-CN-XiaotongNeural1"_qs << std::optional<ChineseVoice>();
    QTest::newRow("capitals do not match")
        << u"ZH-CN-XIAOXIAONEURAL"_qs << std::optional<ChineseVoice>();
    QTest::newRow("empty name") << QString() << std::optional<ChineseVoice>();
    QTest::newRow("dialect voice")
        << u"zh-CN-shandong-YunxiangNeural"_qs
        << std::optional(ChineseVoice::zh_CN_shandong_YunxiangNeural2_male);
}

void TstChineseVoice::nameToVoice()
{
    QFETCH(QString, name);
    QFETCH(std::optional<ChineseVoice>, expected);
    QCOMPARE(chineseVoiceFromRawValue(name), expected);
    // The same unknown name that gives no voice above gives the default voice here.
    QCOMPARE(
        chineseVoiceOrDefault(name), expected.value_or(ChineseVoice::zh_CN_XiaoxiaoNeural_female));
}

// The language is not simply the start of the voice's name: es-US becomes es-ES, and wuu-CN,
// yue-CN and zh-TW become zh-CN, while en-GB and zh-HK stay.
void TstChineseVoice::inputLanguage_data()
{
    QTest::addColumn<ChineseVoice>("voice");
    QTest::addColumn<QString>("voiceName");
    QTest::addColumn<QString>("language");
    QTest::newRow("US Spanish voice listens for Spain")
        << ChineseVoice::spain << u"es-US-PalomaNeural"_qs << u"es-ES"_qs;
    QTest::newRow("British English")
        << ChineseVoice::enEnglish << u"en-GB-BellaNeural"_qs << u"en-GB"_qs;
    QTest::newRow("Wu listens for Mandarin")
        << ChineseVoice::wuu_CN_YunzheNeural1_male << u"wuu-CN-YunzheNeural"_qs << u"zh-CN"_qs;
    QTest::newRow("Cantonese of the mainland listens for Mandarin")
        << ChineseVoice::yue_CN_XiaoMinNeural1_female << u"yue-CN-XiaoMinNeural"_qs << u"zh-CN"_qs;
    QTest::newRow("Hong Kong") << ChineseVoice::zh_HK_HiuGaaiNeural_female
                               << u"zh-HK-HiuGaaiNeural"_qs << u"zh-HK"_qs;
    QTest::newRow("Taiwan listens for Mandarin")
        << ChineseVoice::zh_TW_HsiaoYuNeural_female << u"zh-TW-HsiaoYuNeural"_qs << u"zh-CN"_qs;
}

void TstChineseVoice::inputLanguage()
{
    QFETCH(ChineseVoice, voice);
    QFETCH(QString, voiceName);
    QFETCH(QString, language);
    QCOMPARE(rawValue(voice), voiceName);
    // The namespace is written out because this method has the same name and would hide the
    // function.
    QCOMPARE(quillora::inputLanguage(voice), language);
}

void TstChineseVoice::catalogueOrderAndNames()
{
    const auto &all = allChineseVoices();
    QCOMPARE(int(all.size()), 43);
    QCOMPARE(all.front(), ChineseVoice::spain);
    QCOMPARE(all.back(), ChineseVoice::zh_TW_YunJheNeural_male);
    // Counted from 0. A voice added or removed before this place moves the default and fails here.
    QCOMPARE(all[18], defaultChineseVoice());
    QCOMPARE(rawValue(defaultChineseVoice()), u"zh-CN-XiaoxiaoNeural"_qs);
    // A set keeps equal names once, so 43 entries at the end mean that no two voices share a name.
    std::set<QString> names;
    int hongKong = 0;
    for (ChineseVoice v : all) {
        QCOMPARE(chineseVoiceFromRawValue(rawValue(v)), std::optional(v));
        names.insert(rawValue(v));
        // The comparison adds 1 when it holds and 0 when it does not.
        hongKong += quillora::inputLanguage(v) == u"zh-HK";
    }
    QCOMPARE(int(names.size()), 43);
    QCOMPARE(hongKong, 3);
}

QTEST_GUILESS_MAIN(TstChineseVoice)
#include "tst_chinese_voice.moc"
