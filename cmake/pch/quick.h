// QML's headers with Qt Quick's, for views and the tests that load them.
#pragma once

#include "qml.h"

#include <QQuickItem>
#include <QQuickWindow>
