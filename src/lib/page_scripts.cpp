/*
 * Turns JavaScript templates into the scripts injected into pages: one sends outside links to a
 * new-window request, one reroutes a popup's close, and two give the app's pages badge and
 * notification calls that post to the shell. The builders encode hosts, channel names and the
 * close address as JavaScript literals and pass them to fill, which puts them in the template's
 * named slots. Encoding has to come first, because fill inserts text as it is. The popup script
 * needs no app URL and is built once at program start; the others are built on each call.
 */
#include "lib/page_scripts.h"

#include <nlohmann/json.hpp>

#include "lib/host_classification.h"

namespace corvane {
namespace {

// The body of a JavaScript array literal: JSON strings (with all the escaping JSON needs,
// non-ASCII as \u escapes) joined by ",".
std::string array_body(const std::vector<std::string>& entries) {
  // The indent of -1 keeps the array on one line, and the final true asks for ASCII only. Text
  // that is not valid UTF-8 makes dump throw.
  const std::string literal = nlohmann::json(entries).dump(-1, ' ', true);
  // Drops the surrounding brackets, which the template supplies itself: ["a","b"] becomes "a","b",
  // and an empty list's [] becomes an empty string, so the script still reads a valid [].
  return literal.substr(1, literal.size() - 2);
}

// A regular-expression literal matching text that ends with `suffix`.
std::string ends_with_regex(std::string_view suffix) {
  std::string out = "/";
  for (char c : suffix) {
    // Escapes what has a meaning in a pattern, and the slash that would end the literal. The
    // suffix .a.b becomes /\.a\.b$/, where unescaped dots would also let xaxb match.
    if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  // The end anchor keeps out a host that merely contains the suffix, such as x.a.b.c for .a.b.
  return out + "$/";
}

// Fills the "@NAME@" slots of `text` in one pass, so inserted values are never rescanned.
std::string fill(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  while (!text.empty()) {
    const size_t open = text.find('@');
    // A slot needs two @ signs, so a lone one ends the loop and is copied with the rest of the
    // text below. Text between two signs is taken as a name, so a template must not use the sign
    // for anything else.
    const size_t close = open == std::string_view::npos ? open : text.find('@', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(0, open));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // A name without a value adds nothing and its slot vanishes from the output; a value whose
    // name the template does not use is ignored.
    for (const auto& [slot, value] : values) {
      if (slot == name) out += value;
    }
    // In x=@OWN@; the signs stand at 2 and 6: the name is the 3 characters from 3, and 7
    // characters are removed, leaving the semicolon for the next pass.
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

// The listener runs in the capture phase, before the handlers of the clicked element, so
// stopPropagation keeps those from also acting on an outside link. closest finds the link when the
// click lands on an element inside it. Hosts in the lists must match exactly, while the two
// patterns accept whatever ends with their suffix. An http link does not count as outside and
// keeps its normal behaviour.
constexpr std::string_view kLinkCaptureTemplate = R"JS((function () {
  var own = [@OWN@];
  var paymentPlatform = @PAYMENT_PLATFORM@;
  var backendProject = @BACKEND_PROJECT@;
  if (window.top !== window) return;
  if (own.indexOf(location.host) < 0 && !paymentPlatform.test(location.host)) return;
  var inside = [@INSIDE@];
  document.addEventListener("click", function (e) {
    if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    var t = e.target;
    var a = t && typeof t.closest === "function" ? t.closest("a[href]") : null;
    if (!a) return;
    var u;
    try {
      u = new URL(a.href, location.href);
    } catch (err) {
      return;
    }
    var outside = u.protocol === "mailto:" ||
        (u.protocol === "https:" && inside.indexOf(u.host) < 0 &&
         !backendProject.test(u.host) && !paymentPlatform.test(u.host));
    if (!outside) return;
    e.preventDefault();
    e.stopPropagation();
    window.open(u.href, "_blank");
  }, true);
})();
)JS";

// Assigning the address starts a navigation that the popup's policy cancels while it queues the
// real close, so the address is never loaded. The page runs on until that close is carried out.
constexpr std::string_view kPopupTemplate = R"JS((function () {
  if (window.top !== window || !window.opener) return;
  var closeUrl = @CLOSE_URL@;
  window.close = function () {
    location.href = closeUrl;
  };
})();
)JS";

// The badge script and the notification script's own API act only in the top-level frame
// of the app host's https pages, and only when the channel they post to is there.
constexpr std::string_view kBadgeTemplate = R"JS((function () {
  if (window.top !== window || location.protocol !== "https:" || location.hostname !== @APP_HOST@) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@CHANNEL@];
  if (!channel || "setAppBadge" in Navigator.prototype) return;
  var post = channel.postMessage.bind(channel);
  function update(contents) {
    var value = null;
    if (contents !== undefined) {
      value = Number(contents);
      if (!Number.isFinite(value) || value < 0 || value > Number.MAX_SAFE_INTEGER) {
        return Promise.reject(new TypeError("The badge value must be a whole number from 0 up."));
      }
      value = Math.floor(value);
    }
    post(JSON.stringify(value));
    return Promise.resolve();
  }
  var methods = {
    setAppBadge: function setAppBadge(contents) { return update(contents); },
    clearAppBadge: function clearAppBadge() { return update(0); }
  };
  Object.keys(methods).forEach(function (name) {
    Object.defineProperty(Navigator.prototype, name, {value: methods[name], writable: true, configurable: true});
  });
})();
)JS";

// The replacement keeps its state in the page: permission stays default until the shell answers,
// and waiting gathers callers so that several requests share one message. The constructor defers
// its work by a zero timeout, so the page can set onshow or onerror first. Two notifications
// tagged mail share the id tag-mail: the second replaces the first in shown, and close() on the
// first then does nothing. Untagged ids carry a per-page prefix that keeps them apart from other
// page loads. The state message goes last, once the receiver for its answer exists.
constexpr std::string_view kNotificationTemplate = R"JS((function () {
  var appPage = location.protocol === "https:" && location.hostname === @APP_HOST@;
  if ("Notification" in window) {
    // The engine's own API: off the app host its answer is always no, and it says so
    // before it is asked.
    if (!appPage) {
      Object.defineProperty(window.Notification, "permission", {get: function () { return "denied"; },
                                                                configurable: true});
    }
    return;
  }
  if (window.top !== window || !appPage) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@CHANNEL@];
  if (!channel) return;
  var post = function (message) { channel.postMessage(JSON.stringify(message)); };
  var permission = "default";
  var waiting = [];
  var shown = new Map();
  var ids = new WeakMap();
  var page = Date.now().toString(36) + Math.random().toString(36).slice(2);
  var next = 0;
  function fire(notification, type) {
    var event = new Event(type);
    var handler = notification["on" + type];
    if (typeof handler === "function") handler.call(notification, event);
    notification.dispatchEvent(event);
  }
  class Notification extends EventTarget {
    constructor(title, options) {
      super();
      if (arguments.length < 1) throw new TypeError("Failed to construct 'Notification': 1 argument required.");
      options = options || {};
      var tag = options.tag === undefined ? "" : String(options.tag);
      Object.defineProperties(this, {
        title: {value: String(title), enumerable: true},
        body: {value: options.body === undefined ? "" : String(options.body), enumerable: true},
        tag: {value: tag, enumerable: true},
        data: {value: options.data === undefined ? null : options.data, enumerable: true}
      });
      this.onclick = this.onshow = this.onclose = this.onerror = null;
      var id = tag ? "tag-" + tag : page + "-" + (++next);
      ids.set(this, id);
      var self = this;
      setTimeout(function () {
        if (permission !== "granted") return fire(self, "error");
        shown.set(id, self);
        post({op: "show", id: id, title: self.title, body: self.body, tag: tag});
        fire(self, "show");
      }, 0);
    }
    close() {
      var id = ids.get(this);
      if (shown.get(id) !== this) return;
      shown.delete(id);
      post({op: "close", id: id});
      fire(this, "close");
    }
    static get permission() { return permission; }
    static get maxActions() { return 0; }
    static requestPermission(callback) {
      return new Promise(function (resolve) {
        waiting.push(function (state) {
          if (typeof callback === "function") callback(state);
          resolve(state);
        });
        if (waiting.length === 1) post({op: "request"});
      });
    }
  }
  Object.defineProperty(window, "Notification", {value: Notification, writable: true, configurable: true});
  Object.defineProperty(window, @RECEIVER@, {value: Object.freeze({
    permission: function (state) {
      permission = state;
      var answered = waiting;
      waiting = [];
      answered.forEach(function (answer) { answer(state); });
    },
    click: function (id) {
      var notification = shown.get(id);
      if (notification) fire(notification, "click");
    }
  })});
  post({op: "state"});
})();
)JS";

// dump adds the quotes, so a slot stands bare in the template and becomes a complete string
// literal. The badge template has no RECEIVER slot, and fill ignores that value there.
std::string app_page_script(std::string_view script, const url::Url& app_url, std::string_view channel) {
  return fill(script, {{"APP_HOST", nlohmann::json(app_host(app_url)).dump()},
                       {"CHANNEL", nlohmann::json(channel).dump()},
                       {"RECEIVER", nlohmann::json(NOTIFICATION_RECEIVER).dump()}});
}

std::string popup_script() {
  return fill(kPopupTemplate, {{"CLOSE_URL", nlohmann::json(POPUP_CLOSE_URL).dump()}});
}

}  // namespace

// Built during static initialization from compile-time constants alone, so it does not depend on
// the start order of other files. In turn, no other file's static initializer may count on it
// being ready.
const std::string POPUP_SCRIPT = popup_script();

LinkCaptureHosts link_capture_hosts(const url::Url& app_url) {
  LinkCaptureHosts hosts;
  hosts.own.push_back(app_host(app_url));
  for (std::string& host : related_app_hosts(app_url)) hosts.own.push_back(std::move(host));
  hosts.own.insert(hosts.own.end(), PAYMENT_HOSTS.begin(), PAYMENT_HOSTS.end());
  // Copied only once own is complete: a host where the script runs must also count as inside, or
  // its links to itself would be sent out. Sign-in hosts are added after the copy, so links to
  // them stay in the window without making the script active on their pages.
  hosts.inside = hosts.own;
  hosts.inside.insert(hosts.inside.end(), SIGN_IN_HOSTS.begin(), SIGN_IN_HOSTS.end());
  return hosts;
}

// The payment suffix both switches the script on for a page and keeps links inside; the backend
// suffix only keeps links inside.
std::string build_link_capture_script(const LinkCaptureHosts& hosts) {
  return fill(kLinkCaptureTemplate, {{"OWN", array_body(hosts.own)},
                                     {"INSIDE", array_body(hosts.inside)},
                                     {"PAYMENT_PLATFORM", ends_with_regex(PAYMENT_PLATFORM_SUFFIX)},
                                     {"BACKEND_PROJECT", ends_with_regex(BACKEND_PROJECT_SUFFIX)}});
}

// The app host is written into the text, so a script built for one app URL does nothing on the
// pages of another host.
std::string build_badge_script(const url::Url& app_url) {
  return app_page_script(kBadgeTemplate, app_url, BADGE_CHANNEL);
}

// The template chooses at run time between the engine's own API and the replacement, so one text
// serves both kinds of engine.
std::string build_notification_script(const url::Url& app_url) {
  return app_page_script(kNotificationTemplate, app_url, NOTIFICATION_CHANNEL);
}

}  // namespace corvane
