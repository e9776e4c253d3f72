#pragma once

#include <QJSEngine>

namespace quillora {

// What a QML singleton's create() returns: the one process-wide instance, kept by C++, so every
// engine sees the same object and none deletes it when it goes.
template<class T> T *sharedForQml(T &instance)
{
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

} // namespace quillora
