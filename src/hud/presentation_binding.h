#pragma once

#include <QObject>

namespace quillora {

// A shared Boolean presentation flag: whoever shows a view keeps it, the container writes
// false into it when it removes the view, and a false written from outside dismisses the view.
class PresentationBinding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit PresentationBinding(bool value = false, QObject *parent = nullptr);

    [[nodiscard]] bool value() const { return m_value; }
    void setValue(bool value);

Q_SIGNALS:
    void valueChanged(bool value);

private:
    bool m_value;
};

} // namespace quillora
