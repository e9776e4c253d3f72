#include "store/user_common_word.h"

namespace quillora {

const UserCommonWord &UserCommonWord::sample()
{
    static const UserCommonWord word {WrappedID(QStringLiteral("word1")),
        QStringLiteral("参考答案"), QStringLiteral("给我一个参考答案"),
        QDateTime::currentDateTimeUtc()};
    return word;
}

} // namespace quillora
