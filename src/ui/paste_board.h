#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <optional>

namespace quillora {

// Copy to and read from the clipboard. A copy says how it went in a banner: "拷贝成功" only
// when the clipboard then holds the text.
class PasteBoard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Answers whether the clipboard holds the text afterwards.
    static bool copyToPasteboard(const QString &text);
    [[nodiscard]] static std::optional<QString> readPasteboardString();

    Q_INVOKABLE bool copy(const QString &text) const { return copyToPasteboard(text); }
    // The clipboard's text, or undefined when it holds none.
    Q_INVOKABLE QVariant read() const;
};

} // namespace quillora
