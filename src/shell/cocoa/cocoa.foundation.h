#pragma once
// Foundation's value classes: strings, data, numbers, collections, URLs, requests, errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/cocoa/cocoa.objc.h"

namespace corvane::shell::cocoa {

// An autoreleased NSString holding `text` (UTF-8, may contain NUL characters).
id NSString_from(std::string_view text);
// The UTF-8 text of an NSString; empty for nil.
std::string NSString_to_std(id string);

// The value of a string constant a framework exports (NSLocalizedDescriptionKey,
// NSAppearanceNameAqua); nil when no loaded framework has it.
id framework_string(const char* symbol);

// An autoreleased NSData holding a copy of `bytes`.
id NSData_from(std::string_view bytes);
std::string NSData_to_std(id data);

id NSNumber_from_bool(bool value);
// The value of an NSNumber; `fallback` for nil.
double NSNumber_double(id number, double fallback);

NSUInteger NSArray_count(id array);
id NSArray_at(id array, NSUInteger index);

// An autoreleased NSMutableDictionary.
id NSMutableDictionary_new();
void NSMutableDictionary_set(id dictionary, id key, id value);
// The pairs of a dictionary of strings.
std::vector<std::pair<std::string, std::string>> NSDictionary_string_pairs(id dictionary);

// An autoreleased NSURL; nil when `text` is not a URL Foundation accepts.
id NSURL_from(const std::string& text);
std::string NSURL_absolute_string(id url);
std::string NSURL_scheme(id url);
std::string NSURL_host(id url);
// An autoreleased file URL for the absolute `path`.
id NSURL_file_from(const std::string& path);

// An autoreleased NSURLRequest for `url`.
id NSURLRequest_with_url(id url);
id NSURLRequest_url(id request);
std::string NSURLRequest_method(id request);
std::vector<std::pair<std::string, std::string>> NSURLRequest_headers(id request);

// The HTTP status of a response; 0 for one that did not come over HTTP.
NSInteger NSURLResponse_status(id response);
// A header of an HTTP response (any case of `name`); empty when absent.
std::string NSURLResponse_header(id response, const std::string& name);
id NSURLResponse_url(id response);
// The length the response announced (expectedContentLength, a long long); -1 when unknown.
int64_t NSURLResponse_expected_length(id response);

// An autoreleased NSError in the shell's own domain.
id NSError_make(const std::string& description);
std::string NSError_domain(id error);
NSInteger NSError_code(id error);
// The error in words, as Foundation describes it to a user.
std::string NSError_description(id error);
// The address whose load failed, where the error names it; empty otherwise.
std::string NSError_failing_url(id error);

}  // namespace corvane::shell::cocoa
