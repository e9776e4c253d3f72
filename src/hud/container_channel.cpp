/*
 * Passes an action to a channel's live subscribers without running a receiver inside send(). Each
 * delivery is queued on its subscriber's context object and looks the subscription up again when
 * it runs.
 */
#include "hud/container_channel.h"

namespace quillora {

void ContainerSubscription::deliverLater(const OverlayContainerAction &action)
{
    if (!m_context)
        return;
    // A strong reference would keep a dropped subscription alive until the queued call ran.
    std::weak_ptr<ContainerSubscription> weak = weak_from_this();
    QMetaObject::invokeMethod(
        m_context.data(),
        [weak, action] {
            if (auto self = weak.lock())
                self->m_receiver(action);
        },
        Qt::QueuedConnection);
}

void ContainerChannel::send(const OverlayContainerAction &action)
{
    // Ended subscriptions leave the list only here, so it can hold dead entries between sends.
    std::erase_if(m_subscriptions, [](const auto &w) { return w.expired(); });
    // Copy: a receiver never runs inside send(), but keep the loop independent of it anyway.
    const auto subscriptions = m_subscriptions;
    for (const auto &weak : subscriptions) {
        if (auto s = weak.lock())
            s->deliverLater(action);
    }
}

std::shared_ptr<ContainerSubscription> ContainerChannel::subscribe(
    QObject *context, ContainerSubscription::Receiver receiver)
{
    auto subscription = std::make_shared<ContainerSubscription>(context, std::move(receiver));
    m_subscriptions.push_back(subscription);
    return subscription;
}

} // namespace quillora
