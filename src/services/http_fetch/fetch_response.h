#pragma once
// The page's view of a response head ("plugin:http|fetch_send"'s result).

#include "base/result.h"
#include "bridge/permissions.h"
#include "net/http.h"

namespace corvane::http_fetch {

// {"status", "statusText", "headers", "url", "rid"}: header names in lower case, grouped
// by each name's first appearance with a repeated name's values next to each other. A
// value that is not UTF-8 fails with the decoder's message.
Result<bridge::Json> fetch_response_json(const net::ResponseHead& head, uint32_t rid);

}  // namespace corvane::http_fetch
