#pragma once

#include "hud/identifiable_container_view.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace quillora {

class ContainerChannel;

// One container's subscription to its channel. Destroying it ends the subscription; actions
// already on their way are dropped too.
class ContainerSubscription : public std::enable_shared_from_this<ContainerSubscription>
{
public:
    using Receiver = std::function<void(const OverlayContainerAction &)>;
    ContainerSubscription(QObject *context, Receiver receiver)
        : m_context(context)
        , m_receiver(std::move(receiver))
    {
    }

    // Delivers on a later turn of the context's event loop, in the order sent; a context that
    // is gone by then drops the action.
    void deliverLater(const OverlayContainerAction &action);

private:
    QPointer<QObject> m_context;
    Receiver m_receiver;
};

// The action channel of one registered container name.
class ContainerChannel
{
public:
    void send(const OverlayContainerAction &action);
    // The channel holds subscriptions weakly; the subscriber keeps the returned handle.
    [[nodiscard]] std::shared_ptr<ContainerSubscription> subscribe(
        QObject *context, ContainerSubscription::Receiver receiver);

private:
    std::vector<std::weak_ptr<ContainerSubscription>> m_subscriptions;
};

} // namespace quillora
