/*
 * Holds a number and the edge its next value enters from; each real change of either bumps one
 * shared revision and emits changed, while setting an equal value does nothing.
 */
#include "ui/stepper_step.h"

#include <algorithm>
#include <limits>

namespace quillora {

StepperStep::StepperStep(QObject *parent)
    : QObject(parent)
{
}

void StepperStep::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    ++m_revision;
    Q_EMIT changed();
}

void StepperStep::setDirection(Edge direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    ++m_revision;
    Q_EMIT changed();
}

qint64 StepperStep::incremented(qint64 count, qint64 min)
{
    const qint64 next = count == std::numeric_limits<qint64>::max() ? count : count + 1;
    return std::max(min, next);
}

qint64 StepperStep::decremented(qint64 count, qint64 min)
{
    const qint64 next = count == std::numeric_limits<qint64>::min() ? count : count - 1;
    return std::max(min, next);
}

void StepperStep::increment(qint64 min)
{
    // The direction goes first so that the count's changed signal already finds it; one step can
    // thus emit twice.
    setDirection(Bottom);
    setCount(incremented(m_count, min));
}

void StepperStep::decrement(qint64 min)
{
    setDirection(Top);
    setCount(decremented(m_count, min));
}

} // namespace quillora
