/*
 * Makes the flag object once, on first use, and gives C++ and QML the same one.
 */
#include "foundation/global_keys.h"

#include "foundation/qml_singleton.h"

namespace quillora {

GlobalKeys &GlobalKeys::shared()
{
    static GlobalKeys *keys = new GlobalKeys(nullptr);
    return *keys;
}

GlobalKeys *GlobalKeys::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

} // namespace quillora
