#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// Presentation flags shared by screens that do not know each other: a screen sets a flag, the
// view that presents the sheet or runs the effect watches it. Used on the GUI thread only.
class GlobalKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define QUILLORA_GLOBAL_FLAG(Type, name, setter, initial)                                          \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                              \
public:                                                                                            \
    [[nodiscard]] Type name() const                                                                \
    {                                                                                              \
        return m_##name;                                                                           \
    }                                                                                              \
    void setter(const Type &value)                                                                 \
    {                                                                                              \
        if (m_##name == value)                                                                     \
            return;                                                                                \
        m_##name = value;                                                                          \
        Q_EMIT name##Changed();                                                                    \
    }                                                                                              \
    Q_SIGNAL void name##Changed();                                                                 \
                                                                                                   \
private:                                                                                           \
    Type m_##name = initial;

    QUILLORA_GLOBAL_FLAG(bool, showSettings, setShowSettings, false)
    QUILLORA_GLOBAL_FLAG(bool, showBotEditing, setShowBotEditing, false)
    QUILLORA_GLOBAL_FLAG(bool, showCharactorSelectView, setShowCharactorSelectView, false)
    // A null text means nothing is presented.
    QUILLORA_GLOBAL_FLAG(QString, presentedMarkdown, setPresentedMarkdown, QString())
    QUILLORA_GLOBAL_FLAG(bool, showAutoGPTView, setShowAutoGPTView, false)
    QUILLORA_GLOBAL_FLAG(bool, showGoodReview, setShowGoodReview, false)
    // Only grows: every step runs one shake of the conversation screen.
    QUILLORA_GLOBAL_FLAG(int, shakeAttempts, setShakeAttempts, 0)
    QUILLORA_GLOBAL_FLAG(bool, showImageViewer, setShowImageViewer, false)
    // A null image means none.
    QUILLORA_GLOBAL_FLAG(QImage, viewerImage, setViewerImage, QImage())
#undef QUILLORA_GLOBAL_FLAG

public:
    static GlobalKeys &shared();
    static GlobalKeys *create(QQmlEngine *, QJSEngine *);
    // No default argument: Qt 6.4 would make a QML singleton of its own with a default
    // constructor rather than ask create() for the shared one.
    explicit GlobalKeys(QObject *parent)
        : QObject(parent)
    {
    }

    Q_INVOKABLE void addShakeAttempt()
    {
        setShakeAttempts(m_shakeAttempts + 1);
    }
};

// Defaults of the values that travel down (and one that travels up) the view tree; the views
// that provide them use these.
namespace environment_defaults {
inline constexpr bool liveChatMode = false;
inline constexpr int galleryAppsCount = 0;
inline QColor themeColor()
{
    return QColor(255, 215, 0);
}
// Several views publishing a count give their ancestor the sum.
inline int combineGalleryAppsCount(int accumulated, int next)
{
    return accumulated + next;
}
} // namespace environment_defaults

} // namespace quillora
