#include "store/user_common_word.h"

#include "json/record_decoders.h"

namespace quillora {

const UserCommonWord &UserCommonWord::sample()
{
    static const UserCommonWord word {WrappedID(QStringLiteral("word1")),
        QStringLiteral("参考答案"), QStringLiteral("给我一个参考答案"),
        QDateTime::currentDateTimeUtc()};
    return word;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::UserCommonWord)
