#pragma once

#include <QString>
#include <array>
#include <optional>

namespace quillora {

// The cloud neural voices a conversation can speak its answers in, in their fixed order. The
// voice name is what the speech service is sent and what "lastChineseVoice" stores; the input
// language is what voice input listens for while that voice is chosen.
enum class ChineseVoice {
    spain,
    amEnglish,
    enEnglish,
    de,
    itala,
    japan,
    french,
    wuu_CN_XiaotongNeural1_female,
    wuu_CN_YunzheNeural1_male,
    yue_CN_XiaoMinNeural1_female,
    yue_CN_YunSongNeural1_male,
    zh_CN_XiaochenNeural_female,
    zh_CN_XiaohanNeural_female,
    zh_CN_XiaomengNeural_female,
    zh_CN_XiaomoNeural_female,
    zh_CN_XiaoqiuNeural_female,
    zh_CN_XiaoruiNeural_female,
    zh_CN_XiaoshuangNeural_female_child,
    zh_CN_XiaoxiaoNeural_female,
    zh_CN_XiaoxuanNeural_female,
    zh_CN_XiaoyanNeural_female,
    zh_CN_XiaoyiNeural_female,
    zh_CN_XiaoyouNeural_female_child,
    zh_CN_XiaozhenNeural_female,
    zh_CN_YunfengNeural_male,
    zh_CN_YunhaoNeural_male,
    zh_CN_YunjianNeural_male,
    zh_CN_YunxiaNeural_male,
    zh_CN_YunxiNeural_male,
    zh_CN_YunyangNeural_male,
    zh_CN_YunyeNeural_male,
    zh_CN_YunzeNeural_male,
    zh_CN_henan_YundengNeural2_male,
    zh_CN_liaoning_XiaobeiNeural1_female,
    zh_CN_shaanxi_XiaoniNeural1_female,
    zh_CN_shandong_YunxiangNeural2_male,
    zh_CN_sichuan_YunxiNeural1_male,
    zh_HK_HiuGaaiNeural_female,
    zh_HK_HiuMaanNeural_female,
    zh_HK_WanLungNeural1_male,
    zh_TW_HsiaoChenNeural_female,
    zh_TW_HsiaoYuNeural_female,
    zh_TW_YunJheNeural_male,
};

inline constexpr int kChineseVoiceCount = 43;

[[nodiscard]] QString rawValue(ChineseVoice voice);
[[nodiscard]] QString inputLanguage(ChineseVoice voice);
// Exact, case-sensitive match of a voice name; anything else gives no voice.
[[nodiscard]] std::optional<ChineseVoice> chineseVoiceFromRawValue(const QString &name);
[[nodiscard]] const std::array<ChineseVoice, kChineseVoiceCount> &allChineseVoices();
// "zh-CN-XiaoxiaoNeural": the default of "lastChineseVoice" and the voice for a stored name
// that matches no voice.
[[nodiscard]] constexpr ChineseVoice defaultChineseVoice()
{
    return ChineseVoice::zh_CN_XiaoxiaoNeural_female;
}
// The voice a stored name stands for, the default voice when it stands for none.
[[nodiscard]] ChineseVoice chineseVoiceOrDefault(const QString &name);

} // namespace quillora
