#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// One editable request parameter: what an EditSlider row shows and the range it covers.
struct EditParam
{
    enum class ValueType { Double, Int, Int64, Bool };

    QString key;
    QString title;
    QString desc;
    double from = 0;
    double to = 1;
    double step = 0.1; // kept for the parameter table; the slider itself is continuous
    ValueType valueType = ValueType::Double;
    bool disable = false;

    // {key, title, desc, from, to, step, valueType ("Double", "Int", "Int64", "Bool"), disable}
    [[nodiscard]] QVariantMap toVariant() const;
};

// The text forms an EditSlider row and the settings' number keys go through.
namespace slider_text {
// The shown value: "%.2f" for a Double, "%lld" for the whole-number types.
[[nodiscard]] QString display(EditParam::ValueType type, const QString &text);
// What a slider position writes back: a whole number for Int and Int64, "1" or "0" for
// Bool, the shortest decimal text of the Double otherwise.
[[nodiscard]] QString fromSlider(EditParam::ValueType type, double position);
// The shortest decimal text that reads back to the same Double, always with a fraction
// ("1.0", "0.0").
[[nodiscard]] QString doubleText(double value);
// Leading white space skipped, the longest numeric prefix taken, 0 when there is none.
[[nodiscard]] double parseDouble(const QString &text);
[[nodiscard]] qint64 parseInt(const QString &text);
[[nodiscard]] EditParam::ValueType valueTypeFromName(const QString &name);
} // namespace slider_text

// slider_text for QML.
class SliderText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SliderText(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    Q_INVOKABLE QString display(const QString &valueType, const QString &text) const;
    Q_INVOKABLE QString fromSlider(const QString &valueType, double position) const;
    Q_INVOKABLE QString doubleText(double value) const { return slider_text::doubleText(value); }
    Q_INVOKABLE double parseDouble(const QString &text) const
    {
        return slider_text::parseDouble(text);
    }
    Q_INVOKABLE qint64 parseInt(const QString &text) const { return slider_text::parseInt(text); }
};

} // namespace quillora
