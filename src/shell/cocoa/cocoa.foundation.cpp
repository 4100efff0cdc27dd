#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

constexpr NSUInteger kUTF8StringEncoding = 4;

}  // namespace

id NSString_from(std::string_view text) {
  id string = msg(msg(class_object("NSString"), "alloc"),
                  "initWithBytes:length:encoding:", static_cast<const void*>(text.data()),
                  static_cast<NSUInteger>(text.size()), kUTF8StringEncoding);
  // Text that is not UTF-8 becomes the empty string rather than nil.
  if (string == nullptr) return msg(class_object("NSString"), "string");
  return msg(string, "autorelease");
}

std::string NSString_to_std(id string) {
  if (string == nullptr) return {};
  const char* text = msg<const char*>(string, "UTF8String");
  return text != nullptr ? std::string(text) : std::string();
}

id NSData_from(std::string_view bytes) {
  return msg(class_object("NSData"), "dataWithBytes:length:", static_cast<const void*>(bytes.data()),
             static_cast<NSUInteger>(bytes.size()));
}

std::string NSData_to_std(id data) {
  if (data == nullptr) return {};
  const void* bytes = msg<const void*>(data, "bytes");
  const NSUInteger length = msg<NSUInteger>(data, "length");
  if (bytes == nullptr || length == 0) return {};
  return std::string(static_cast<const char*>(bytes), length);
}

id NSNumber_from_bool(bool value) {
  return msg(class_object("NSNumber"), "numberWithBool:", value ? YES : NO);
}

double NSNumber_double(id number, double fallback) {
  return number != nullptr ? msg<double>(number, "doubleValue") : fallback;
}

NSUInteger NSArray_count(id array) { return array != nullptr ? msg<NSUInteger>(array, "count") : 0; }

id NSArray_at(id array, NSUInteger index) { return msg(array, "objectAtIndex:", index); }

id NSMutableDictionary_new() { return msg(class_object("NSMutableDictionary"), "dictionary"); }

void NSMutableDictionary_set(id dictionary, id key, id value) {
  msg<void>(dictionary, "setObject:forKey:", value, key);
}

std::vector<std::pair<std::string, std::string>> NSDictionary_string_pairs(id dictionary) {
  std::vector<std::pair<std::string, std::string>> out;
  if (dictionary == nullptr) return out;
  id keys = msg(dictionary, "allKeys");
  const NSUInteger count = NSArray_count(keys);
  for (NSUInteger i = 0; i < count; ++i) {
    id key = NSArray_at(keys, i);
    out.emplace_back(NSString_to_std(key), NSString_to_std(msg(dictionary, "objectForKey:", key)));
  }
  return out;
}

id NSURL_from(const std::string& text) {
  return msg(class_object("NSURL"), "URLWithString:", NSString_from(text));
}

std::string NSURL_absolute_string(id url) {
  return url != nullptr ? NSString_to_std(msg(url, "absoluteString")) : std::string();
}

std::string NSURL_scheme(id url) {
  return url != nullptr ? NSString_to_std(msg(url, "scheme")) : std::string();
}

std::string NSURL_host(id url) { return url != nullptr ? NSString_to_std(msg(url, "host")) : std::string(); }

id NSURLRequest_with_url(id url) { return msg(class_object("NSURLRequest"), "requestWithURL:", url); }

id NSURLRequest_url(id request) { return request != nullptr ? msg(request, "URL") : nullptr; }

std::string NSURLRequest_method(id request) {
  std::string method = NSString_to_std(msg(request, "HTTPMethod"));
  return method.empty() ? std::string("GET") : method;
}

std::vector<std::pair<std::string, std::string>> NSURLRequest_headers(id request) {
  return NSDictionary_string_pairs(msg(request, "allHTTPHeaderFields"));
}

std::string NSURLRequest_body(id request) {
  if (id data = msg(request, "HTTPBody")) return NSData_to_std(data);
  id stream = msg(request, "HTTPBodyStream");
  if (stream == nullptr) return {};
  std::string body;
  msg<void>(stream, "open");
  unsigned char buffer[16384];
  for (;;) {
    const NSInteger n =
        msg<NSInteger>(stream, "read:maxLength:", buffer, static_cast<NSUInteger>(sizeof buffer));
    if (n <= 0) break;
    body.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  msg<void>(stream, "close");
  return body;
}

id NSError_make(const std::string& description) {
  id info = NSMutableDictionary_new();
  // The value of NSLocalizedDescriptionKey.
  NSMutableDictionary_set(info, NSString_from("NSLocalizedDescription"), NSString_from(description));
  return msg(class_object("NSError"), "errorWithDomain:code:userInfo:", NSString_from("corvane.shell"),
             static_cast<NSInteger>(1), info);
}

}  // namespace corvane::shell::cocoa
