/*
 * Evaluates the model's arithmetic by parsing and computing in one pass, without building a tree.
 * Each grammar level is a method that consumes its part of the text and returns a value, or
 * nullopt, which the callers pass up until the whole parse fails. calculatorObservation() then
 * turns the result into text for the prompt.
 */
#include "agent/calculator.h"

#include "agent/logging.h"

#include <QLocale>
#include <cmath>

namespace quillora {

namespace {

// Recursive descent over: expression := term (('+'|'-') term)*, term := factor (('*'|'/')
// factor)*, factor := '-' factor | '+' factor | number | '(' expression ')'.
class Parser
{
public:
    // Keeps a view, not a copy, so the text must outlive the parser.
    explicit Parser(QStringView text)
        : m_text(text)
    {
    }

    std::optional<double> parseAll()
    {
        const auto value = expression();
        skipBlanks();
        // Leftover text is a failure: "2 3" reads 2 and stops before the 3, so it has no value.
        if (!value || m_pos != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    // Deep enough for any real expression, shallow enough for the stack.
    static constexpr int kMaxDepth = 200;

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // Blanks are skipped even when the character does not match, which is harmless as no token
    // depends on them.
    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Folding into value as it goes makes operators group to the left: 8-3-2 gives 5, then 3.
    std::optional<double> expression()
    {
        auto value = term();
        while (value) {
            if (take(u'+')) {
                const auto rhs = term();
                if (!rhs)
                    return std::nullopt;
                *value += *rhs;
            } else if (take(u'-')) {
                const auto rhs = term();
                if (!rhs)
                    return std::nullopt;
                *value -= *rhs;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> term()
    {
        auto value = factor();
        while (value) {
            if (take(u'*')) {
                const auto rhs = factor();
                if (!rhs)
                    return std::nullopt;
                *value *= *rhs;
            } else if (take(u'/')) {
                const auto rhs = factor();
                // Comparing with 0.0 also catches negative zero, so "1/-0" is refused.
                if (!rhs || *rhs == 0.0)
                    return std::nullopt;
                *value /= *rhs;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> factor()
    {
        // Signs count towards the depth as well as parentheses, since each one recurses. This
        // early return leaves m_depth raised, which does not matter because the failure ends the
        // whole parse.
        if (++m_depth > kMaxDepth)
            return std::nullopt;
        std::optional<double> value;
        if (take(u'-')) {
            value = factor();
            if (value)
                value = -*value;
        } else if (take(u'+')) {
            value = factor();
        } else if (take(u'(')) {
            value = expression();
            if (value && !take(u')'))
                value.reset();
        } else {
            value = number();
        }
        --m_depth;
        return value;
    }

    // Accepts ".5" but not a lone ".". A second point ends the number: "1.2.3" reads 1.2, and
    // parseAll() then fails on ".3". Exponents are not read, so "1e3" fails likewise.
    std::optional<double> number()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        bool digits = false;
        bool point = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c >= u'0' && c <= u'9') {
                digits = true;
            } else if (c == u'.' && !point) {
                point = true;
            } else {
                break;
            }
            ++m_pos;
        }
        if (!digits)
            return std::nullopt;
        bool ok = false;
        const double value = QLocale::c().toDouble(m_text.sliced(start, m_pos - start), &ok);
        if (!ok)
            return std::nullopt;
        return value;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::optional<double> evaluateArithmetic(QStringView expression)
{
    const auto value = Parser(expression).parseAll();
    // Finite operands can still overflow to infinity, for example in a long product.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// Negative zero is replaced by plain zero so that "-0" is not shown. With 15 digits 0.1+0.2 reads
// "0.3", and values from 1e15 up switch to exponent form, as "1e+15".
QString calculatorObservation(const QString &input)
{
    const auto value = evaluateArithmetic(input);
    if (!value) {
        qCInfo(lcAgent).noquote() << "calculator: not an arithmetic expression:" << input.left(200);
        return {};
    }
    // Whole numbers without a fraction, others with up to 15 significant digits.
    return QString::number(*value == 0.0 ? 0.0 : *value, 'g', 15);
}

} // namespace quillora
