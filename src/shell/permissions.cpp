/*
 * Folds the policy's answers into one decision, starting from Grant, so an empty list is granted
 * and Grant followed by Ask gives Ask.
 */
#include "shell/permissions.h"

namespace corvane::shell {

PermissionDecision decide_permission(const PermissionPolicy& policy, Webview& webview,
                                     std::span<const PermissionKind> kinds) {
  PermissionDecision combined = PermissionDecision::Grant;
  if (!policy) return combined;
  for (PermissionKind kind : kinds) combined = combine_decisions(combined, policy(webview, kind));
  return combined;
}

}  // namespace corvane::shell
