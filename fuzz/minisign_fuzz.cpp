// Fuzzes the minisign texts the updater reads: the public key of its settings and the
// signature of the feed, both as base64 of the whole file. A signature that decodes is
// checked against a key with its key id, which must fail (the data is not what it signs).

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/updater/minisign.h"

namespace minisign = corvane::updater::minisign;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)minisign::decode_base64(text);
  (void)minisign::PublicKey::decode(text);
  if (auto signature = minisign::Signature::decode(text)) {
    minisign::PublicKey key;
    key.key_id = signature->key_id;
    if (minisign::verify(key, *signature, text)) std::abort();
  }
  return 0;
}
