#include "services/http_fetch/public_suffix.h"

#include <libpsl.h>

#include <memory>
#include <string>

namespace corvane::http_fetch {
namespace {

struct PslFree {
  void operator()(psl_ctx_t* ctx) const { psl_free(ctx); }
};

// The list compiled into libpsl, or the system's copy when the library carries none.
const psl_ctx_t* suffix_list() {
  static const std::unique_ptr<psl_ctx_t, PslFree> loaded(psl_builtin() ? nullptr : psl_latest(nullptr));
  return loaded ? loaded.get() : psl_builtin();
}

}  // namespace

bool is_public_suffix(std::string_view domain) {
  const psl_ctx_t* list = suffix_list();
  if (!list) return false;
  std::string text(domain);
  return psl_is_public_suffix2(list, text.c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace corvane::http_fetch
