// The calculator reads arithmetic only; anything else is the empty observation.
#include "agent/calculator.h"

#include <QTest>

using namespace quillora;

// Each row pairs an input with the exact text that goes back to the model; an empty text is the
// one sign that nothing could be computed.
class TstCalculator : public QObject
{
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
};

void TstCalculator::evaluates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("observation");

    QTest::newRow("parentheses") << "(3.5+1.5)*2"
                                 << "10";
    // Multiplication binds tighter: 2+12 is 14, where plain left to right would give 20.
    QTest::newRow("precedence") << "2+3*4"
                                << "14";
    // (10-4)-3 is 3; grouping from the right would give 9.
    QTest::newRow("left to right") << "10-4-3"
                                   << "3";
    // (8/4)/2 is 1; grouping from the right would give 4.
    QTest::newRow("division left to right") << "8/4/2"
                                            << "1";
    QTest::newRow("fraction") << "1/4"
                              << "0.25";
    // The second minus follows an operator and so is a sign, not a subtraction.
    QTest::newRow("unary minus") << "-3*-2"
                                 << "6";
    QTest::newRow("minus a group") << "-(2+3)"
                                   << "-5";
    QTest::newRow("double minus") << "2--3"
                                  << "5";
    QTest::newRow("blanks") << "  ( 1 + 2 ) * 3 "
                            << "9";
    QTest::newRow("nested") << "((2))*(((3)))"
                            << "6";
    QTest::newRow("leading point") << ".5*4"
                                   << "2";
    // In floating point this is negative zero, which must not show up as "-0".
    QTest::newRow("zero result") << "-0*5"
                                 << "0";
    QTest::newRow("division by zero") << "1/0"
                                      << "";
    // The divisor turns out to be zero only after its group is computed.
    QTest::newRow("division by a zero group") << "5/(2-2)"
                                              << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("garbage") << "two plus two"
                             << "";
    // A valid beginning is not enough: the whole input has to be an expression, so no partial
    // result is given.
    QTest::newRow("trailing operator") << "1+"
                                       << "";
    QTest::newRow("unbalanced") << "(1+2"
                                << "";
    QTest::newRow("extra closing") << "1+2)"
                                   << "";
    QTest::newRow("two points") << "1.2.3"
                                << "";
    QTest::newRow("code") << "__import__('os').system('true')"
                          << "";
    QTest::newRow("script") << "Math.max(1,2)"
                            << "";
    QTest::newRow("exponent is not read") << "2^10"
                                          << "";
    // 400 nines exceed the largest double, about 1.8e308, so there is no finite result to print.
    QTest::newRow("overflow") << QString(QStringLiteral("9").repeated(400)) + QStringLiteral("*10")
                              << "";
    // Balanced and worth 1, but 5000 levels deep: the calculator gives up on such nesting and
    // returns the empty text.
    QTest::newRow("nesting too deep")
        << QString(QStringLiteral("(").repeated(5000)) + u'1' + QStringLiteral(")").repeated(5000)
        << "";
}

void TstCalculator::evaluates()
{
    QFETCH(QString, input);
    // QString compares null and empty as equal, so either one satisfies the rows that expect "".
    QTEST(calculatorObservation(input), "observation");
}

QTEST_GUILESS_MAIN(TstCalculator)
#include "tst_calculator.moc"
