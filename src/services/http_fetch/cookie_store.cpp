/*
 * Keeps cookies in one vector, oldest first, and converts between it, Set-Cookie lines, Cookie
 * headers and the cookie file's JSON. Lines and file elements are parsed before the mutex is
 * taken; both then enter through the same insertion step, which relies on its caller holding the
 * mutex. Building a header or the JSON skips expired cookies without removing them, so such an
 * entry stays until a cookie with the same key arrives or the store is reloaded.
 */
#include "services/http_fetch/cookie_store.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/http_fetch/public_suffix.h"

namespace corvane::http_fetch {
namespace {

using nlohmann::ordered_json;

// The path becomes a pair such as ["/", false] and the domain a one-member object such as
// {"HostOnly": "example.com"}. The double braces matter: with a single pair of them nlohmann would
// build an array of two strings.
ordered_json to_json_value(const Cookie& c) {
  ordered_json item;
  item["raw_cookie"] = c.raw.to_string();
  item["path"] = ordered_json::array({c.path, c.path_from_attribute});
  item["domain"] = {{c.domain_kind == DomainKind::HostOnly ? "HostOnly" : "Suffix", c.domain}};
  if (c.expiry)
    item["expires"] = {{"AtUtc", format_rfc3339(*c.expiry)}};
  else
    item["expires"] = "SessionEnd";
  return item;
}

// One element of the cookie file. nullopt for an element that is not of the file's form;
// a cookie without a usable domain ("NotPresent", "Empty") comes back without a value in
// `usable`.
struct LoadedCookie {
  std::optional<Cookie> usable;
};

// The two kinds of absence differ in effect: nullopt makes load_json discard the whole text, while
// an empty `usable` drops this one cookie.
std::optional<LoadedCookie> from_json_value(const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  auto raw = item.find("raw_cookie");
  auto path = item.find("path");
  auto domain = item.find("domain");
  auto expires = item.find("expires");
  if (raw == item.end() || path == item.end() || domain == item.end() || expires == item.end())
    return std::nullopt;
  if (!raw->is_string() || !path->is_array() || path->size() != 2 || !(*path)[0].is_string() ||
      !(*path)[1].is_boolean())
    return std::nullopt;
  auto set_cookie = parse_set_cookie(raw->get<std::string>());
  if (!set_cookie) return std::nullopt;

  Cookie cookie;
  cookie.raw = std::move(*set_cookie);
  cookie.path = (*path)[0].get<std::string>();
  cookie.path_from_attribute = (*path)[1].get<bool>();

  // The expiry comes from this member and not from the attributes in the raw text, so a Max-Age
  // does not start counting again at each load.
  if (*expires == "SessionEnd") {
    cookie.expiry.reset();
  } else if (expires->is_object() && expires->size() == 1 && expires->contains("AtUtc") &&
             (*expires)["AtUtc"].is_string()) {
    cookie.expiry = parse_rfc3339((*expires)["AtUtc"].get<std::string>());
    if (!cookie.expiry) return std::nullopt;
  } else {
    return std::nullopt;
  }

  // Tested after the other members, so an element without a usable domain must still be well
  // formed in the rest.
  if (*domain == "NotPresent" || *domain == "Empty") return LoadedCookie{};
  if (!domain->is_object() || domain->size() != 1) return std::nullopt;
  const std::string& kind = domain->begin().key();
  const nlohmann::json& name = domain->begin().value();
  if (!name.is_string()) return std::nullopt;
  if (kind == "HostOnly")
    cookie.domain_kind = DomainKind::HostOnly;
  else if (kind == "Suffix")
    cookie.domain_kind = DomainKind::Suffix;
  else
    return std::nullopt;
  cookie.domain = name.get<std::string>();
  return LoadedCookie{std::move(cookie)};
}

// The domain kind is not compared: a host-only cookie and a suffix cookie with equal name, domain
// and path replace each other.
bool same_key(const Cookie& a, const Cookie& b) {
  return a.raw.name == b.raw.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

// Needs mutex_ held by the caller; it does not lock, since store and load_json insert several
// cookies under one lock.
void CookieStore::insert(Cookie cookie, Time now) {
  auto old =
      std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return same_key(c, cookie); });
  if (old != cookies_.end()) {
    // The new cookie takes the old one's creation time and its place, so that the store,
    // and the cookie file written in its order, stays oldest first.
    cookie.creation = old->creation;
    // An already expired cookie is a server's way to delete one, so the old entry goes and nothing
    // takes its place.
    if (cookie.expired(now))
      cookies_.erase(old);
    else
      *old = std::move(cookie);
    return;
  }
  // A number is used up even when the cookie is dropped. Gaps do no harm, because the numbers are
  // compared for order alone.
  cookie.creation = next_creation_++;
  if (!cookie.expired(now)) cookies_.push_back(std::move(cookie));
}

bool CookieStore::store(const CookieRequest& request, const std::vector<std::string>& set_cookie_lines,
                        Time now) {
  std::vector<Cookie> received;
  for (const std::string& line : set_cookie_lines) {
    auto parsed = parse_set_cookie(line);
    if (!parsed) continue;
    if (auto cookie = make_cookie(std::move(*parsed), request, now,
                                  [](std::string_view d) { return is_public_suffix(d); }))
      received.push_back(std::move(*cookie));
  }
  if (received.empty()) return false;
  std::lock_guard lock(mutex_);
  bool changed = false;
  for (Cookie& cookie : received) {
    if (!request.secure && touches_secure_cookie(cookie)) continue;
    insert(std::move(cookie), now);
    changed = true;
  }
  return changed;
}

// A response over plain http may neither set a Secure cookie nor one that would shadow or
// replace a Secure cookie: same name, either domain within the other, and a path within
// the Secure cookie's ("leave secure cookies alone").
bool CookieStore::touches_secure_cookie(const Cookie& cookie) const {
  if (cookie.raw.secure) return true;
  return std::any_of(cookies_.begin(), cookies_.end(), [&](const Cookie& old) {
    return old.raw.secure && old.raw.name == cookie.raw.name &&
           (domain_matches(old.domain, cookie.domain) || domain_matches(cookie.domain, old.domain)) &&
           path_matches(cookie.path, old.path);
  });
}

std::string CookieStore::cookie_header(const CookieRequest& request, Time now) const {
  // Holds pointers into cookies_, which stay valid because the lock taken next lasts until the
  // header is built.
  std::vector<const Cookie*> matching;
  std::lock_guard lock(mutex_);
  for (const Cookie& c : cookies_)
    if (!c.expired(now) && cookie_applies(c, request)) matching.push_back(&c);
  // A cookie for /docs goes before one for /; between paths of equal length the older goes first.
  // Creation numbers are unique, so the order does not depend on the sort being stable.
  std::sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->creation < b->creation;
  });
  std::string header;
  for (const Cookie* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->raw.name + "=" + c->raw.value;
  }
  return header;
}

std::string CookieStore::to_json(Time now) const {
  ordered_json list = ordered_json::array();
  std::lock_guard lock(mutex_);
  for (const Cookie& c : cookies_)
    if (!c.expired(now)) list.push_back(to_json_value(c));
  return list.dump();
}

void CookieStore::load_json(std::string_view text, Time now) {
  std::vector<Cookie> loaded;
  // The last argument turns exceptions off: text that is not JSON, the empty text included, gives
  // a discarded value, for which is_array is false.
  auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  bool valid = parsed.is_array();
  for (size_t i = 0; valid && i < parsed.size(); ++i) {
    auto item = from_json_value(parsed[i]);
    valid = item.has_value();
    if (valid && item->usable) loaded.push_back(std::move(*item->usable));
  }
  std::lock_guard lock(mutex_);
  cookies_.clear();
  // Numbering restarts, and inserting in file order gives the cookies their relative ages back. If
  // the file repeats a key, the later element wins but keeps the earlier one's place.
  next_creation_ = 0;
  if (!valid) return;
  for (Cookie& cookie : loaded) insert(std::move(cookie), now);
}

}  // namespace corvane::http_fetch
