#pragma once
// Reading the top-level dictionary of an XML property list (Info.plist, entitlements), for
// the checks made on generated and released macOS bundles.

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace corvane::bundle {

// A value of the kinds our property lists use: text (also integers and reals, as written)
// and true/false.
using PlistValue = std::variant<std::string, bool>;
using PlistDict = std::map<std::string, PlistValue>;

// The entries of the <dict> under <plist>. Fails on malformed XML, another root, a key
// without a value, a repeated key, or a nested container.
Result<PlistDict> read_plist_dict(std::string_view xml);

}  // namespace corvane::bundle
