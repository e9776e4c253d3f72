// Core's headers with those of Qt Gui, Network, QML and QCoro, for the modules with QML types.
#pragma once

#include "core.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>
