#pragma once

#include <QString>

#include <functional>

// Whether the update check may try to reach a host at all. Without a network
// there is nothing to wait for, so the check is skipped instead of timing out.
namespace UpdateConnectivity {

using Check = std::function<bool(const QString &host)>;

// The check in force: the system's answer unless replaced.
bool hasConnectionTo(const QString &host);

// A loopback host is always reachable; any other host needs a network
// interface that is up and running besides loopback. Cheap (one interface
// list) and never wrong about "offline"; a machine that is online by this test
// but cannot reach the host finds out from the connection attempt.
bool systemHasConnectionTo(const QString &host);

// For tests and benchmarks; an empty check restores the system's.
void replaceCheck(Check check);

} // namespace UpdateConnectivity
