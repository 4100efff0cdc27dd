#pragma once
// Combining the answers to the kinds of one permission request: a request for microphone
// and camera together is put to the policy once per kind.

#include <span>

#include "shell/webview.h"

namespace corvane::shell {

// Both granted: grant. Either denied: deny. Anything else: ask.
constexpr PermissionDecision combine_decisions(PermissionDecision a, PermissionDecision b) {
  if (a == PermissionDecision::Deny || b == PermissionDecision::Deny) return PermissionDecision::Deny;
  if (a == PermissionDecision::Grant && b == PermissionDecision::Grant) return PermissionDecision::Grant;
  return PermissionDecision::Ask;
}

// The answer to a request for `kinds`: each kind put to `policy` once, the answers
// combined. Without a policy the request is granted (media capture is the app's to use).
PermissionDecision decide_permission(const PermissionPolicy& policy, Webview& webview,
                                     std::span<const PermissionKind> kinds);

}  // namespace corvane::shell
