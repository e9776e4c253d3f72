/*
 * Stores a flag and signals only real changes, so listeners that write the same value back cause
 * no loop.
 */
#include "hud/presentation_binding.h"

namespace quillora {

PresentationBinding::PresentationBinding(bool value, QObject *parent)
    : QObject(parent)
    , m_value(value)
{
}

void PresentationBinding::setValue(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

} // namespace quillora
