/*
 * Translates between voices, the names the speech service knows and the languages voice input
 * listens for. One constant table holds it all: a voice finds its row by ordinal, while a name
 * goes through a hash filled from the same rows on first use. The enumeration, its count and the
 * table therefore have to change together, and the build stops when a row is out of order.
 */
#include "chat/chinese_voice.h"

#include <QHash>

namespace quillora {

namespace {

// The texts are pointers to literals, so the whole table can be a compile-time constant.
struct VoiceEntry
{
    // Repeats the row's position so that the order can be checked, and gives the name lookup its
    // result.
    ChineseVoice voice;
    const char *name;
    // Written out for each row because the name does not settle it: "es-US-PalomaNeural" goes with
    // es-ES, and "wuu-CN-XiaotongNeural" and "zh-TW-YunJheNeural" both go with zh-CN.
    const char *inputLanguage;
};

// In declaration order; the position of an entry is its voice's ordinal.
constexpr VoiceEntry kVoices[kChineseVoiceCount] = {
    {ChineseVoice::spain, "es-US-PalomaNeural", "es-ES"},
    {ChineseVoice::amEnglish, "en-US-AriaNeural", "en-US"},
    {ChineseVoice::enEnglish, "en-GB-BellaNeural", "en-GB"},
    {ChineseVoice::de, "de-DE-BerndNeural", "de-DE"},
    {ChineseVoice::itala, "it-IT-ElsaNeural", "it-IT"},
    {ChineseVoice::japan, "ja-JP-MayuNeural", "ja-JP"},
    {ChineseVoice::french, "fr-FR-BrigitteNeural", "fr-FR"},
    {ChineseVoice::wuu_CN_XiaotongNeural1_female, "wuu-CN-XiaotongNeural", "zh-CN"},
    {ChineseVoice::wuu_CN_YunzheNeural1_male, "wuu-CN-YunzheNeural", "zh-CN"},
    {ChineseVoice::yue_CN_XiaoMinNeural1_female, "yue-CN-XiaoMinNeural", "zh-CN"},
    {ChineseVoice::yue_CN_YunSongNeural1_male, "yue-CN-YunSongNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaochenNeural_female, "zh-CN-XiaochenNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaohanNeural_female, "zh-CN-XiaohanNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaomengNeural_female, "zh-CN-XiaomengNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaomoNeural_female, "zh-CN-XiaomoNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoqiuNeural_female, "zh-CN-XiaoqiuNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoruiNeural_female, "zh-CN-XiaoruiNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoshuangNeural_female_child, "zh-CN-XiaoshuangNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoxiaoNeural_female, "zh-CN-XiaoxiaoNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoxuanNeural_female, "zh-CN-XiaoxuanNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoyanNeural_female, "zh-CN-XiaoyanNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoyiNeural_female, "zh-CN-XiaoyiNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaoyouNeural_female_child, "zh-CN-XiaoyouNeural", "zh-CN"},
    {ChineseVoice::zh_CN_XiaozhenNeural_female, "zh-CN-XiaozhenNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunfengNeural_male, "zh-CN-YunfengNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunhaoNeural_male, "zh-CN-YunhaoNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunjianNeural_male, "zh-CN-YunjianNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunxiaNeural_male, "zh-CN-YunxiaNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunxiNeural_male, "zh-CN-YunxiNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunyangNeural_male, "zh-CN-YunyangNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunyeNeural_male, "zh-CN-YunyeNeural", "zh-CN"},
    {ChineseVoice::zh_CN_YunzeNeural_male, "zh-CN-YunzeNeural", "zh-CN"},
    {ChineseVoice::zh_CN_henan_YundengNeural2_male, "zh-CN-henan-YundengNeural", "zh-CN"},
    {ChineseVoice::zh_CN_liaoning_XiaobeiNeural1_female, "zh-CN-liaoning-XiaobeiNeural", "zh-CN"},
    {ChineseVoice::zh_CN_shaanxi_XiaoniNeural1_female, "zh-CN-shaanxi-XiaoniNeural", "zh-CN"},
    {ChineseVoice::zh_CN_shandong_YunxiangNeural2_male, "zh-CN-shandong-YunxiangNeural", "zh-CN"},
    {ChineseVoice::zh_CN_sichuan_YunxiNeural1_male, "zh-CN-sichuan-YunxiNeural", "zh-CN"},
    {ChineseVoice::zh_HK_HiuGaaiNeural_female, "zh-HK-HiuGaaiNeural", "zh-HK"},
    {ChineseVoice::zh_HK_HiuMaanNeural_female, "zh-HK-HiuMaanNeural", "zh-HK"},
    {ChineseVoice::zh_HK_WanLungNeural1_male, "zh-HK-WanLungNeural1", "zh-HK"},
    {ChineseVoice::zh_TW_HsiaoChenNeural_female, "zh-TW-HsiaoChenNeural", "zh-CN"},
    {ChineseVoice::zh_TW_HsiaoYuNeural_female, "zh-TW-HsiaoYuNeural", "zh-CN"},
    {ChineseVoice::zh_TW_YunJheNeural_male, "zh-TW-YunJheNeural", "zh-CN"},
};

// Compares each row with its index: french has ordinal 6, so it must be in kVoices[6]. A table
// with too few rows fails as well, because the missing ones are zeroed and read as spain, ordinal
// 0, at a later index.
constexpr bool declaredInOrder()
{
    for (int i = 0; i < kChineseVoiceCount; ++i) {
        if (int(kVoices[i].voice) != i)
            return false;
    }
    return true;
}
static_assert(declaredInOrder(), "the table must follow the enumeration");

// The voice must be a declared enumerator, since its ordinal is used as the index without a range
// check.
const VoiceEntry &entry(ChineseVoice voice)
{
    return kVoices[int(voice)];
}

} // namespace

QString rawValue(ChineseVoice voice)
{
    return QString::fromLatin1(entry(voice).name);
}

QString inputLanguage(ChineseVoice voice)
{
    return QString::fromLatin1(entry(voice).inputLanguage);
}

std::optional<ChineseVoice> chineseVoiceFromRawValue(const QString &name)
{
    // Filled once by the first caller while other threads wait, then only read. Names must stay
    // distinct: of two equal ones the later row would win, and the earlier voice could no longer
    // be found by name.
    static const QHash<QString, ChineseVoice> byName = [] {
        QHash<QString, ChineseVoice> map;
        for (const VoiceEntry &e : kVoices)
            map.insert(QString::fromLatin1(e.name), e.voice);
        return map;
    }();
    // The key is the table's name, not the enumerator's spelling: "zh-HK-WanLungNeural1" is found
    // with its digit, but "wuu-CN-XiaotongNeural1" is not, because that row's name has none.
    const auto it = byName.constFind(name);
    if (it == byName.constEnd())
        return std::nullopt;
    return *it;
}

const std::array<ChineseVoice, kChineseVoiceCount> &allChineseVoices()
{
    // Keeps the table's order, so a voice's index here is its ordinal; the default voice, for
    // example, is at 18. The array lives until the program ends, so the returned reference can be
    // kept.
    static const std::array<ChineseVoice, kChineseVoiceCount> all = [] {
        std::array<ChineseVoice, kChineseVoiceCount> a {};
        for (int i = 0; i < kChineseVoiceCount; ++i)
            a[size_t(i)] = kVoices[i].voice;
        return a;
    }();
    return all;
}

// A stored "en-us-arianeural" gives the default voice, not amEnglish, because the lookup does not
// ignore case.
ChineseVoice chineseVoiceOrDefault(const QString &name)
{
    return chineseVoiceFromRawValue(name).value_or(defaultChineseVoice());
}

} // namespace quillora
