#include "foundation/global_keys.h"

namespace quillora {

GlobalKeys &GlobalKeys::shared()
{
    static GlobalKeys *keys = new GlobalKeys;
    return *keys;
}

} // namespace quillora
