/*
 * Wraps Foundation's classes in plain functions that send Objective-C messages through msg, so
 * that callers can work in std::string, vectors and numbers. Text goes in through NSString_from
 * and comes out through NSString_to_std, and the URL, request, response and error helpers are
 * built on these two. Objects come back autoreleased or still owned by the object they were read
 * from, so a caller that keeps one beyond the current pool has to retain it.
 */
#include "shell/cocoa/cocoa.foundation.h"

#include <dlfcn.h>

namespace corvane::shell::cocoa {

namespace {

constexpr NSUInteger kUTF8StringEncoding = 4;

// statusCode and valueForHTTPHeaderField: exist on NSHTTPURLResponse only; sent to a plain
// NSURLResponse they would raise an unrecognized selector exception, so both readers below ask
// here first.
bool is_http_response(id response) {
  return response != nullptr &&
         msg<BOOL>(response, "isKindOfClass:"_sel, class_object("NSHTTPURLResponse")) != NO;
}

}  // namespace

id NSString_from(std::string_view text) {
  id string =
      msg(msg(class_object("NSString"), "alloc"_sel), "initWithBytes:length:encoding:"_sel,
          static_cast<const void*>(text.data()), static_cast<NSUInteger>(text.size()), kUTF8StringEncoding);
  // Text that is not UTF-8 becomes the empty string rather than nil.
  if (string == nullptr) return msg(class_object("NSString"), "string"_sel);
  // alloc returned an owned reference, which passes to the pool here. The fallback above is
  // autoreleased by Cocoa's naming convention, so callers get the same ownership either way.
  return msg(string, "autorelease"_sel);
}

std::string NSString_to_std(id string) {
  if (string == nullptr) return {};
  // By length, not as a C string: the text may hold NUL characters. A lone surrogate,
  // which UTF-8 cannot carry, becomes a question mark.
  return NSData_to_std(msg(string, "dataUsingEncoding:allowLossyConversion:"_sel, kUTF8StringEncoding, YES));
}

id framework_string(const char* symbol) {
  // dlsym gives the address of the exported variable, not the string itself, hence the id* and the
  // one dereference. RTLD_DEFAULT searches what is already loaded and loads no framework.
  auto* constant = static_cast<id*>(dlsym(RTLD_DEFAULT, symbol));
  return constant != nullptr ? *constant : nullptr;
}

id NSData_from(std::string_view bytes) {
  return msg(class_object("NSData"), "dataWithBytes:length:"_sel, static_cast<const void*>(bytes.data()),
             static_cast<NSUInteger>(bytes.size()));
}

std::string NSData_to_std(id data) {
  if (data == nullptr) return {};
  const void* bytes = msg<const void*>(data, "bytes"_sel);
  const NSUInteger length = msg<NSUInteger>(data, "length"_sel);
  // An empty NSData may give a null bytes pointer, which must not reach the string constructor.
  if (bytes == nullptr || length == 0) return {};
  return std::string(static_cast<const char*>(bytes), length);
}

id NSNumber_from_bool(bool value) {
  return msg(class_object("NSNumber"), "numberWithBool:"_sel, value ? YES : NO);
}

double NSNumber_double(id number, double fallback) {
  // A nil receiver would answer doubleValue with 0, which looks like a real number. With a
  // fallback of 1.0, nil gives 1.0 here.
  return number != nullptr ? msg<double>(number, "doubleValue"_sel) : fallback;
}

NSUInteger NSArray_count(id array) { return array != nullptr ? msg<NSUInteger>(array, "count"_sel) : 0; }

// objectAtIndex: raises an exception for an index at or past the count, so callers bound the index
// with NSArray_count first.
id NSArray_at(id array, NSUInteger index) { return msg(array, "objectAtIndex:"_sel, index); }

id NSMutableDictionary_new() { return msg(class_object("NSMutableDictionary"), "dictionary"_sel); }

void NSMutableDictionary_set(id dictionary, id key, id value) {
  // The selector takes the value before the key, the reverse of this function's parameters.
  // Foundation raises an exception if either is nil, and an existing value under the key is
  // replaced.
  msg<void>(dictionary, "setObject:forKey:"_sel, value, key);
}

std::vector<std::pair<std::string, std::string>> NSDictionary_string_pairs(id dictionary) {
  std::vector<std::pair<std::string, std::string>> out;
  if (dictionary == nullptr) return out;
  // allKeys promises no order, so the pairs come out in none. Keys and values must all be
  // NSStrings, because NSString_to_std sends them a string selector unchecked.
  id keys = msg(dictionary, "allKeys"_sel);
  const NSUInteger count = NSArray_count(keys);
  for (NSUInteger i = 0; i < count; ++i) {
    id key = NSArray_at(keys, i);
    out.emplace_back(NSString_to_std(key), NSString_to_std(msg(dictionary, "objectForKey:"_sel, key)));
  }
  return out;
}

id NSURL_from(const std::string& text) {
  return msg(class_object("NSURL"), "URLWithString:"_sel, NSString_from(text));
}

std::string NSURL_absolute_string(id url) {
  return url != nullptr ? NSString_to_std(msg(url, "absoluteString"_sel)) : std::string();
}

// A relative URL has no scheme; the nil it answers becomes an empty string.
std::string NSURL_scheme(id url) {
  return url != nullptr ? NSString_to_std(msg(url, "scheme"_sel)) : std::string();
}

std::string NSURL_host(id url) {
  return url != nullptr ? NSString_to_std(msg(url, "host"_sel)) : std::string();
}

// Takes a plain path, not an escaped one: fileURLWithPath: does the escaping, so a space becomes
// %20 and a # becomes %23 instead of starting a fragment.
id NSURL_file_from(const std::string& path) {
  return msg(class_object("NSURL"), "fileURLWithPath:"_sel, NSString_from(path));
}

id NSURLRequest_with_url(id url) { return msg(class_object("NSURLRequest"), "requestWithURL:"_sel, url); }

id NSURLRequest_url(id request) { return request != nullptr ? msg(request, "URL"_sel) : nullptr; }

std::string NSURLRequest_method(id request) {
  std::string method = NSString_to_std(msg(request, "HTTPMethod"_sel));
  return method.empty() ? std::string("GET") : method;
}

std::vector<std::pair<std::string, std::string>> NSURLRequest_headers(id request) {
  return NSDictionary_string_pairs(msg(request, "allHTTPHeaderFields"_sel));
}

NSInteger NSURLResponse_status(id response) {
  return is_http_response(response) ? msg<NSInteger>(response, "statusCode"_sel) : 0;
}

int64_t NSURLResponse_expected_length(id response) {
  // The same -1 that Foundation uses for a length it does not know, so callers need one test for
  // both cases.
  if (response == nullptr) return -1;
  return msg<long long>(response, "expectedContentLength"_sel);
}

std::string NSURLResponse_header(id response, const std::string& name) {
  if (!is_http_response(response)) return {};
  return NSString_to_std(msg(response, "valueForHTTPHeaderField:"_sel, NSString_from(name)));
}

id NSURLResponse_url(id response) { return response != nullptr ? msg(response, "URL"_sel) : nullptr; }

id NSError_make(const std::string& description) {
  id info = NSMutableDictionary_new();
  // Looked up once, on the first call. The constant belongs to its framework and needs no retain.
  // Without it the error is still made, only without the description.
  static id const description_key = framework_string("NSLocalizedDescriptionKey");
  if (description_key != nullptr) NSMutableDictionary_set(info, description_key, NSString_from(description));
  // The code is 1 for every error made here, so only the description tells one from another.
  return msg(class_object("NSError"), "errorWithDomain:code:userInfo:"_sel, NSString_from("corvane.shell"),
             static_cast<NSInteger>(1), info);
}

std::string NSError_domain(id error) {
  return error != nullptr ? NSString_to_std(msg(error, "domain"_sel)) : std::string();
}

NSInteger NSError_code(id error) { return error != nullptr ? msg<NSInteger>(error, "code"_sel) : 0; }

std::string NSError_description(id error) {
  return error != nullptr ? NSString_to_std(msg(error, "localizedDescription"_sel)) : std::string();
}

std::string NSError_failing_url(id error) {
  static id const key = framework_string("NSURLErrorFailingURLStringErrorKey");
  if (error == nullptr || key == nullptr) return {};
  id value = msg(msg(error, "userInfo"_sel), "objectForKey:"_sel, key);
  // The user info is the loader's to fill: take the value only if it is a string.
  if (value == nullptr || msg<BOOL>(value, "isKindOfClass:"_sel, class_object("NSString")) == NO) return {};
  return NSString_to_std(value);
}

}  // namespace corvane::shell::cocoa
