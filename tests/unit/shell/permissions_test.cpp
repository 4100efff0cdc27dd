/*
 * Checks how permission answers are merged and how a request for several kinds is decided.
 * decide_permission asks the policy about each kind and must merge the answers as
 * combine_decisions does, where Deny beats Ask and Ask beats Grant. The second test takes a
 * webview from a fake app so that it can check which one the policy is given.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fake_shell.h"

namespace corvane::shell {
namespace {

TEST(CombineDecisions, BothGrantGrantsEitherDenyDeniesElseAsk) {
  using D = PermissionDecision;
  struct Row {
    D a, b, expected;
  };
  // Both orders of each mixed pair are listed, because the result must not depend on which answer
  // comes first.
  const Row rows[] = {
      {D::Grant, D::Grant, D::Grant}, {D::Grant, D::Deny, D::Deny}, {D::Deny, D::Grant, D::Deny},
      {D::Deny, D::Ask, D::Deny},     {D::Ask, D::Deny, D::Deny},   {D::Grant, D::Ask, D::Ask},
      {D::Ask, D::Grant, D::Ask},     {D::Ask, D::Ask, D::Ask},     {D::Deny, D::Deny, D::Deny},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(combine_decisions(r.a, r.b), r.expected)
        << static_cast<int>(r.a) << "," << static_cast<int>(r.b);
  }
}

TEST(DecidePermission, EachKindIsAskedOnceAndTheAnswersCombinedAndNoPolicyGrants) {
  using D = PermissionDecision;
  using K = PermissionKind;
  fake::FakeApp app(Builder{}, AppConfig{});
  WindowSpec window_spec;
  window_spec.settings.label = "main";
  Webview& webview = *(*app.create_window(window_spec))->webview();
  struct Row {
    std::vector<K> kinds;
    std::map<K, D> answers;  // empty: no policy
    D expected;
  };
  const Row rows[] = {
      {{K::Microphone, K::Camera}, {}, D::Grant},
      {{K::Other}, {}, D::Grant},
      {{K::Camera}, {{K::Camera, D::Deny}}, D::Deny},
      {{K::Microphone, K::Camera}, {{K::Microphone, D::Grant}, {K::Camera, D::Grant}}, D::Grant},
      {{K::Microphone, K::Camera}, {{K::Microphone, D::Grant}, {K::Camera, D::Ask}}, D::Ask},
      {{K::Microphone, K::Camera}, {{K::Microphone, D::Ask}, {K::Camera, D::Deny}}, D::Deny},
      {{K::DisplayCapture}, {{K::DisplayCapture, D::Ask}}, D::Ask},
  };
  for (const Row& r : rows) {
    std::vector<K> asked;
    // Stays empty for a row without answers; decide_permission must then grant rather than call
    // it.
    PermissionPolicy policy;
    if (!r.answers.empty()) {
      policy = [&](Webview& seen, K kind) {
        EXPECT_EQ(&seen, &webview);
        asked.push_back(kind);
        // at throws for a kind the row does not list, so an unexpected question cannot pass.
        return r.answers.at(kind);
      };
    }
    EXPECT_EQ(decide_permission(policy, webview, r.kinds), r.expected) << r.kinds.size();
    // The same kinds in the same order, each asked once.
    EXPECT_EQ(asked, r.answers.empty() ? std::vector<K>{} : r.kinds);
  }
}

}  // namespace
}  // namespace corvane::shell
