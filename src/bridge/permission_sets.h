#pragma once
// The permissions each service defines: its commands, an "allow-<command>" and a
// "deny-<command>" permission per command (dashes for underscores) and a default set.
// Core groups are addressed as "core:<group>", services by their name; "core:default"
// is the nine core default sets together.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bridge {

struct ServicePermissions {
  std::string service;                   // "window", "http", ...
  std::string prefix;                    // "core:window", "http", ...
  std::vector<std::string> commands;     // every command the service registers
  std::vector<std::string> default_set;  // the commands of "<prefix>:default"
};

// Every service this program knows, core groups first.
const std::vector<ServicePermissions>& service_permissions();
const ServicePermissions* find_service_permissions(std::string_view service);

// What one permission identifier stands for, as full command names in order.
struct ExpandedPermission {
  std::vector<std::string> commands;
  bool deny = false;
};
std::optional<ExpandedPermission> expand_permission(std::string_view identifier);

}  // namespace corvane::bridge
