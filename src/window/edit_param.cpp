#include "window/edit_param.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace quillora {

namespace {

QString valueTypeName(EditParam::ValueType type)
{
    switch (type) {
    case EditParam::ValueType::Double:
        return QStringLiteral("Double");
    case EditParam::ValueType::Int:
        return QStringLiteral("Int");
    case EditParam::ValueType::Int64:
        return QStringLiteral("Int64");
    case EditParam::ValueType::Bool:
        return QStringLiteral("Bool");
    }
    return {};
}

// The longest prefix after leading white space that reads as a number of the kind.
QStringView numericPrefix(const QString &text, bool fraction)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    qsizetype end = start;
    if (end < text.size() && (text.at(end) == u'+' || text.at(end) == u'-'))
        ++end;
    const qsizetype digitsStart = end;
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    bool digits = end > digitsStart;
    if (fraction && end < text.size() && text.at(end) == u'.') {
        qsizetype after = end + 1;
        while (after < text.size() && text.at(after).isDigit() && text.at(after).unicode() < 128)
            ++after;
        if (after > end + 1 || digits) {
            digits = digits || after > end + 1;
            end = after;
        }
    }
    if (!digits)
        return {};
    if (fraction && end < text.size() && (text.at(end) == u'e' || text.at(end) == u'E')) {
        qsizetype exp = end + 1;
        if (exp < text.size() && (text.at(exp) == u'+' || text.at(exp) == u'-'))
            ++exp;
        const qsizetype expDigits = exp;
        while (exp < text.size() && text.at(exp).isDigit() && text.at(exp).unicode() < 128)
            ++exp;
        if (exp > expDigits)
            end = exp;
    }
    return QStringView(text).mid(start, end - start);
}

} // namespace

QVariantMap EditParam::toVariant() const
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("title"), title},
        {QStringLiteral("desc"), desc}, {QStringLiteral("from"), from}, {QStringLiteral("to"), to},
        {QStringLiteral("step"), step}, {QStringLiteral("valueType"), valueTypeName(valueType)},
        {QStringLiteral("disable"), disable}};
}

namespace slider_text {

QString display(EditParam::ValueType type, const QString &text)
{
    if (type == EditParam::ValueType::Double)
        return QString::asprintf("%.2f", parseDouble(text));
    return QString::asprintf("%lld", static_cast<long long>(parseInt(text)));
}

QString fromSlider(EditParam::ValueType type, double position)
{
    switch (type) {
    case EditParam::ValueType::Int:
    case EditParam::ValueType::Int64:
        return QString::number(qRound64(position));
    case EditParam::ValueType::Bool:
        return position >= 0.5 ? QStringLiteral("1") : QStringLiteral("0");
    case EditParam::ValueType::Double:
        break;
    }
    return QLocale::c().toString(position, 'g', QLocale::FloatingPointShortest);
}

QString doubleText(double value)
{
    QString text = QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

double parseDouble(const QString &text)
{
    const QStringView prefix = numericPrefix(text, true);
    bool ok = false;
    const double value = QLocale::c().toDouble(prefix, &ok);
    return ok ? value : 0;
}

qint64 parseInt(const QString &text)
{
    const QStringView prefix = numericPrefix(text, false);
    bool ok = false;
    const qint64 value = prefix.toLongLong(&ok);
    if (ok)
        return value;
    // Digits beyond the range saturate rather than read as nothing.
    if (!prefix.isEmpty())
        return prefix.startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                       : std::numeric_limits<qint64>::max();
    return 0;
}

EditParam::ValueType valueTypeFromName(const QString &name)
{
    for (const auto type :
        {EditParam::ValueType::Int, EditParam::ValueType::Int64, EditParam::ValueType::Bool}) {
        if (name == valueTypeName(type))
            return type;
    }
    return EditParam::ValueType::Double;
}

} // namespace slider_text

QString SliderText::display(const QString &valueType, const QString &text) const
{
    return slider_text::display(slider_text::valueTypeFromName(valueType), text);
}

QString SliderText::fromSlider(const QString &valueType, double position) const
{
    return slider_text::fromSlider(slider_text::valueTypeFromName(valueType), position);
}

} // namespace quillora
