/*
 * Builds the table of editable request parameters and converts between slider positions, written
 * text and shown text. Parsing takes a numeric prefix and turns unreadable text into 0, so
 * display() has a number to format whatever it is given. There are two ways to write a position:
 * fromSlider() rounds whole numbers, while bodyText() truncates them and keeps a fraction on
 * Doubles. The SliderText methods turn a type name into the enum and forward to the free
 * functions, and no state is kept between calls.
 */
#include "window/edit_param.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quillora {

namespace {

// These names are also what valueTypeFromName() compares against, so a changed spelling here
// changes what it accepts.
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
    // isDigit() also accepts decimal digits of other scripts; the check below 128 limits the scan
    // to ASCII 0 to 9.
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    bool digits = end > digitsStart;
    if (fraction && end < text.size() && text.at(end) == u'.') {
        qsizetype after = end + 1;
        while (after < text.size() && text.at(after).isDigit() && text.at(after).unicode() < 128)
            ++after;
        // A point counts only with a digit on at least one side: ".5" and "5." are taken whole,
        // while a lone "." leaves end where it was and is rejected below.
        if (after > end + 1 || digits) {
            digits = digits || after > end + 1;
            end = after;
        }
    }
    // A sign or white space alone is no number, so "-" and "abc" both give an empty view.
    if (!digits)
        return {};
    if (fraction && end < text.size() && (text.at(end) == u'e' || text.at(end) == u'E')) {
        qsizetype exp = end + 1;
        if (exp < text.size() && (text.at(exp) == u'+' || text.at(exp) == u'-'))
            ++exp;
        const qsizetype expDigits = exp;
        while (exp < text.size() && text.at(exp).isDigit() && text.at(exp).unicode() < 128)
            ++exp;
        // The exponent is taken only if digits follow it: "2e3x" gives "2e3", but "2e" and "2e+"
        // give "2".
        if (exp > expDigits)
            end = exp;
    }
    // The view points into the caller's string, which must outlive it.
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

QList<EditParam> EditParam::params(Model::GPT3 model)
{
    // EditParam is a plain struct without QObject's tr(), so the lambda supplies the translation
    // context itself.
    const auto tr = [](const char *text) { return QCoreApplication::translate("EditParam", text); };
    // The lower bound of 256 keeps the "maxTokens" range from turning upside down, since its row
    // starts at 256; a limit of 100 would give 256 to 256.
    const double maxTokens = double(std::max<qint64>(256, contextTokenLimit(model)));
    // Rows are filled by position in the order the struct declares its fields, so reordering those
    // fields would silently change what the numbers mean.
    return {
        {QStringLiteral("stream"), tr("🌊 逐字回复"),
            tr("是否以流式传输发送部分消息（即一个字一个字往外蹦）"), 1, 2, 1, ValueType::Bool,
            true},
        {QStringLiteral("n"), tr("🔢 答案数量"), tr("为每个输入信息生成几个答案。暂时只能选一个"), 0,
            1, 1, ValueType::Int, true},
        {QStringLiteral("topP"), tr("🔮 概率质量百分比"),
            tr("同样是影响随机性，只考虑概率质量排名前 top_p "
               "的词汇进行采样。例如设置为0.1，那么模型只会考虑概率质量"
               "排名前10%的词汇。与 temperature 类似，我们建议在调整 top_p 和 temperature "
               "时，只调整其中一个。默认为 1"),
            0, 1, 0.01, ValueType::Double, false},
        {QStringLiteral("temperature"), tr("🎲 答案随机性"),
            tr("控制输出随机性的参数。值越高，答案越随机，值越低输出越确定。通常，我们建议在调整 "
               "temperature 和 top_p 时，只调整其中一个"),
            0, 1, 0.1, ValueType::Double, false},
        {QStringLiteral("maxTokens"), tr("🪙 单次最大 Token 上限"),
            tr("生成答案的最大 Token "
               "数量限制(包含所有问题和答案)"
               "。如果超出上限，你仍然可以在截断的答案下方回复”继续“，以获得未说完的内容"),
            256, maxTokens, 1, ValueType::Int, false},
        {QStringLiteral("presencePenalty"), tr("🍅 话题新鲜度"),
            tr("控制模型讨论新话题的倾向，正值使模型更倾向于谈论新话题。值越大，越大概率拓展到新话"
               "题"),
            -2, 2, 0.01, ValueType::Double, false},
        {QStringLiteral("frequencyPenalty"), tr("⏪ 避免重复内容"),
            tr("控制模型重复内容的倾向，正值使模型更不倾向于重复相同内容。值越大，越倾向于不重复的"
               "内容"),
            -2, 2, 0.01, ValueType::Double, false},
    };
}

EditParam EditParam::stopParam()
{
    return {QStringLiteral("stop"), QCoreApplication::translate("EditParam", "🛑 结束符"),
        QCoreApplication::translate(
            "EditParam", "设置最多4个终止字符，当遇到这些字符时，模型停止生成"),
        -2, 2, 0.01, ValueType::Double, false};
}

namespace slider_text {

QString display(EditParam::ValueType type, const QString &text)
{
    // The text is parsed before formatting, so trailing characters drop out: "1.239abc" shows as
    // "1.24".
    if (type == EditParam::ValueType::Double)
        return QString::asprintf("%.2f", parseDouble(text));
    // Bool comes here too and shows its number. A fraction is cut off by the parser, not rounded,
    // so "3.7" shows as "3".
    return QString::asprintf("%lld", static_cast<long long>(parseInt(text)));
}

QString fromSlider(EditParam::ValueType type, double position)
{
    switch (type) {
    case EditParam::ValueType::Int:
    case EditParam::ValueType::Int64:
        // Rounds to the nearest whole number: 2.6 gives "3", where bodyText() gives "2".
        return QString::number(qRound64(position));
    case EditParam::ValueType::Bool:
        return position >= 0.5 ? QStringLiteral("1") : QStringLiteral("0");
    case EditParam::ValueType::Double:
        break;
    }
    // The C locale keeps the point as decimal separator whatever the user's locale. A whole value
    // has no fraction here: 1.0 gives "1", where doubleText() gives "1.0".
    return QLocale::c().toString(position, 'g', QLocale::FloatingPointShortest);
}

bool readsTrue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    // Guards the at() call below; empty text, "+" and "000" all end here.
    if (i == text.size())
        return false;
    const QChar c = text.at(i);
    // Only the first character left after the skipping decides: "-07" is true because of the 7,
    // "0.5" is false because of the point.
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

QString bodyText(EditParam::ValueType type, double position)
{
    switch (type) {
    case EditParam::ValueType::Int:
    case EditParam::ValueType::Int64: {
        // Just inside the qint64 range, which ends near 9.22e18. Converting a double beyond that
        // range is undefined, so the position is clamped before the cast.
        constexpr double limit = 9.2e18;
        return QString::number(qint64(std::clamp(std::trunc(position), -limit, limit)));
    }
    case EditParam::ValueType::Bool:
        // The rule works on text, so 0.5 becomes "0.5" and writes "0", while fromSlider() writes
        // "1" for the same position.
        return readsTrue(QLocale::c().toString(position, 'g', QLocale::FloatingPointShortest))
            ? QStringLiteral("1")
            : QStringLiteral("0");
    case EditParam::ValueType::Double:
        break;
    }
    return doubleText(position);
}

QString doubleText(double value)
{
    // Plain digits from 1e-4 up to where whole numbers stop being exact; an exponent beyond.
    const double magnitude = std::abs(value);
    // Zero needs its own test because it lies below 1e-4 but should still read "0.0".
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    QString text = QLocale::c().toString(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
    // Only whole numbers in plain digits gain the suffix: 3 becomes "3.0". Infinity and NaN are
    // words, and a text with an exponent would be spoiled by it.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

double parseDouble(const QString &text)
{
    const QStringView prefix = numericPrefix(text, true);
    bool ok = false;
    const double value = QLocale::c().toDouble(prefix, &ok);
    // A failed conversion, such as that of an empty prefix, reads as 0, so callers cannot tell it
    // from a written 0.
    return ok ? value : 0;
}

qint64 parseInt(const QString &text)
{
    // Without the fraction flag the scan stops at the point or the exponent: "3.9" reads as 3 and
    // "2e3" as 2.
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
    // Double is left out of the list because it is the fallback: an unknown or empty name gives it
    // as well.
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

QString SliderText::bodyText(const QString &valueType, double position) const
{
    return slider_text::bodyText(slider_text::valueTypeFromName(valueType), position);
}

QString SliderText::fromSlider(const QString &valueType, double position) const
{
    return slider_text::fromSlider(slider_text::valueTypeFromName(valueType), position);
}

} // namespace quillora
