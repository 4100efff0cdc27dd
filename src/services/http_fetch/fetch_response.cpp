/*
 * Builds the JSON a page gets for a response head. A first pass checks that header names and
 * values are UTF-8 and gathers the values under their lower-cased name; a second flattens the
 * groups into [name, value] pairs. One invalid text fails the whole result.
 */
#include "services/http_fetch/fetch_response.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "services/http_fetch/utf8.h"

namespace corvane::http_fetch {

Result<bridge::Json> fetch_response_json(const net::ResponseHead& head, uint32_t rid) {
  // The values are pointers into `head`, which outlives the groups. A vector keeps the order of
  // first appearance: "Set-Cookie: a", "Vary: b", "set-cookie: c" comes out as set-cookie a,
  // set-cookie c, vary b.
  std::vector<std::pair<std::string, std::vector<const std::string*>>> groups;
  for (const auto& [name, value] : head.headers) {
    for (const std::string* text : {&name, &value})
      if (auto error = utf8_error(*text)) return fail(*error);
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), {std::move(key), {}});
    group->second.push_back(&value);
  }
  bridge::Json headers = bridge::Json::array();
  for (const auto& [name, values] : groups)
    for (const std::string* value : values) headers.push_back(bridge::Json::array({name, *value}));

  bridge::Json response;
  response["status"] = head.status;
  response["statusText"] = head.status_text;
  response["headers"] = std::move(headers);
  response["url"] = head.url;
  response["rid"] = rid;
  return response;
}

}  // namespace corvane::http_fetch
