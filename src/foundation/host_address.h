#pragma once

#include <QString>
#include <QUrl>

namespace quillora {

// A server address as a user or a deployment writes it: a host, optionally with scheme and
// port ("api.example.com", "https://api.example.com:8443", "http://127.0.0.1:11434").
struct HostAddress
{
    enum class Refusal {
        None,
        Empty,
        Invalid, // not an address: user info, a path, a query, a fragment, another scheme
        Insecure, // plain http to a host that is not this machine
    };

    QUrl base; // scheme, host and port only; empty when refused
    Refusal refusal = Refusal::None;

    [[nodiscard]] bool accepted() const { return refusal == Refusal::None; }
};

// No scheme means https. Plain http is taken only for a loopback host (a model server on this
// machine): a key or a sign-in token never crosses a network in the clear.
[[nodiscard]] HostAddress parseHostAddress(const QString &text);

[[nodiscard]] bool isLoopbackHost(const QString &host);

} // namespace quillora
