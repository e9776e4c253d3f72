/*
 * Reaches the audio library through the native module loader; loading and the failure test must
 * name the same module, "audio".
 */
#include "chat/audio_module.h"

#include "platform/native_module.h"

#include <QCoreApplication>

namespace quillora {

AudioModule *AudioModule::shared()
{
    return native_module::load<AudioModule>("audio", kGetAudioModule);
}

bool AudioModule::unavailable()
{
    return native_module::failed("audio");
}

QString AudioModule::failure()
{
    return QCoreApplication::translate(
        "quillora::AudioModule", "音频模块无法加载，语音输入和朗读不可用。");
}

} // namespace quillora
