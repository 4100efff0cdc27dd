#include "shell/permissions.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

TEST(CombineDecisions, BothGrantGrantsEitherDenyDeniesElseAsk) {
  using D = PermissionDecision;
  struct Row {
    D a, b, expected;
  };
  const Row rows[] = {
      {D::Grant, D::Grant, D::Grant}, {D::Grant, D::Deny, D::Deny}, {D::Deny, D::Grant, D::Deny},
      {D::Deny, D::Ask, D::Deny},     {D::Ask, D::Deny, D::Deny},   {D::Grant, D::Ask, D::Ask},
      {D::Ask, D::Grant, D::Ask},     {D::Ask, D::Ask, D::Ask},     {D::Deny, D::Deny, D::Deny},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(combine_decisions(r.a, r.b), r.expected) << static_cast<int>(r.a) << "," << static_cast<int>(r.b);
  }
}

}  // namespace
}  // namespace corvane::shell
