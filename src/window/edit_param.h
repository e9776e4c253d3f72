#pragma once

#include "modelapi/model.h"

#include <QList>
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

    // The request body keys a bot's editor has controls for; "maxTokens" runs from 256 to the
    // model's context limit (never below 256).
    [[nodiscard]] static QList<EditParam> params(Model::GPT3 model);
    // The stop words, edited as text.
    [[nodiscard]] static EditParam stopParam();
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
// The Bool rule of a request body value: after leading white space, a sign and leading
// zeros, it begins with Y, y, T, t or a digit 1 to 9.
[[nodiscard]] bool readsTrue(const QString &text);
// What a bot's parameter slider writes: Int and Int64 truncated toward zero, Bool by the rule
// above, Double as doubleText() (an exponent below 1e-4).
[[nodiscard]] QString bodyText(EditParam::ValueType type, double position);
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
    Q_INVOKABLE bool readsTrue(const QString &text) const { return slider_text::readsTrue(text); }
    Q_INVOKABLE QString bodyText(const QString &valueType, double position) const;
};

} // namespace quillora
