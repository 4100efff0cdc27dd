#pragma once
// Combining the answers to the kinds of one permission request: a request for microphone
// and camera together is put to the policy once per kind.

#include "shell/webview.h"

namespace corvane::shell {

// Both granted: grant. Either denied: deny. Anything else: ask.
constexpr PermissionDecision combine_decisions(PermissionDecision a, PermissionDecision b) {
  if (a == PermissionDecision::Deny || b == PermissionDecision::Deny) return PermissionDecision::Deny;
  if (a == PermissionDecision::Grant && b == PermissionDecision::Grant) return PermissionDecision::Grant;
  return PermissionDecision::Ask;
}

}  // namespace corvane::shell
