#include "url/url_pattern_component.h"

#include "url/url_pattern_regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace corvane::url::pattern {

namespace {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// Bounds for one match: a pattern a page wrote must not pin a thread or eat memory.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackMax = 4 * 1024 * 1024;

// A JIT stack and a match context per thread, so matches on different threads never
// share them and a match allocates nothing but its match data.
struct MatchResources {
  std::unique_ptr<pcre2_match_context, MatchContextFree> context{pcre2_match_context_create(nullptr)};
  std::unique_ptr<pcre2_jit_stack, JitStackFree> jit_stack{
      pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr)};

  MatchResources() {
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    if (jit_stack) pcre2_jit_stack_assign(context.get(), nullptr, jit_stack.get());
  }
};

pcre2_match_context* match_context() {
  thread_local MatchResources resources;
  return resources.context.get();
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "invalid regular expression";
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

class CompiledRegexp {
 public:
  static Result<std::shared_ptr<const CompiledRegexp>> compile(const std::string& source, bool ignore_case) {
    std::unique_ptr<pcre2_compile_context, CompileContextFree> context(pcre2_compile_context_create(nullptr));
    // \u{...} and \uXXXX as in ECMAScript regular expressions.
    pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_ALT_BSUX);
    // ECMAScript semantics where PCRE2's defaults differ: "$" only at the very end,
    // "[]" and "[^]" as classes, back references to unset groups match nothing.
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS |
                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALT_BSUX;
    if (ignore_case) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options,
                                     &error, &offset, context.get());
    if (code == nullptr) {
      return fail("invalid regular expression /" + source + "/: " + pcre2_message(error));
    }
    auto compiled = std::make_shared<CompiledRegexp>();
    compiled->code_.reset(code);
    // pcre2_match uses the JIT code when this succeeds; without it the interpreter runs.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::shared_ptr<const CompiledRegexp>(std::move(compiled));
  }

  std::optional<GroupValues> match(std::string_view input, size_t group_count) const {
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0, 0,
                               data.get(), match_context());
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    GroupValues values;
    values.reserve(group_count);
    for (size_t group = 1; group <= group_count; ++group) {
      if (group >= pairs || ovector[2 * group] == PCRE2_UNSET) {
        values.emplace_back(std::nullopt);
      } else {
        values.emplace_back(
            std::string(input.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group])));
      }
    }
    return values;
  }

 private:
  std::unique_ptr<pcre2_code, CodeFree> code_;
};

Result<Component> Component::compile(std::string_view input, const EncodingCallback& encode,
                                     const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return fail(parts.error());
  RegexpAndNames generated = generate_regexp_and_names(*parts, options);
  auto translated = ecmascript_to_pcre2(generated.regexp);
  if (!translated) return fail(translated.error());
  auto regexp = CompiledRegexp::compile(*translated, options.ignore_case);
  if (!regexp) return fail(regexp.error());
  Component component;
  component.pattern_string_ = generate_pattern_string(*parts, options);
  component.regexp_ = std::move(*regexp);
  component.group_names_ = std::move(generated.names);
  for (const Part& part : *parts) {
    component.has_regexp_groups_ = component.has_regexp_groups_ || part.type == PartType::regexp;
    if (part.type != PartType::fixed_text) {
      component.empty_means_unset_.push_back(part.modifier == Modifier::optional && part.prefix.empty() &&
                                             part.suffix.empty());
    }
  }
  return component;
}

std::optional<GroupValues> Component::match(std::string_view input, bool want_groups) const {
  auto values = regexp_->match(input, want_groups ? group_names_.size() : 0);
  if (!values) return values;
  // ECMAScript never lets an optional group match the empty string (an empty iteration
  // of a quantifier fails); it leaves the group unset. PCRE2 sets it to "".
  for (size_t i = 0; i < values->size(); ++i) {
    if (empty_means_unset_[i] && (*values)[i] && (*values)[i]->empty()) (*values)[i].reset();
  }
  return values;
}

}  // namespace corvane::url::pattern
