#include "shell/cocoa/cocoa.quarantine.h"

#include "shell/cocoa/cocoa.foundation.h"

namespace corvane::shell::cocoa {

namespace {

// A web address for the record; data: and blob: addresses name no place (and a data:
// address may be the whole file).
id web_url(const std::string& text) {
  if (!text.starts_with("https:") && !text.starts_with("http:")) return nullptr;
  return NSURL_from(text);
}

}  // namespace

bool quarantine_download(const std::string& path, const std::string& source_url,
                         const std::string& page_url) {
  AutoreleasePool pool;
  // NSURLQuarantinePropertiesKey (macOS 10.10) takes LaunchServices' quarantine keys; the
  // system adds the agent (this application) and the time.
  id properties_key = framework_string("NSURLQuarantinePropertiesKey");
  id type_key = framework_string("kLSQuarantineTypeKey");
  id web_download = framework_string("kLSQuarantineTypeWebDownload");
  if (properties_key == nullptr || type_key == nullptr || web_download == nullptr) return false;
  id properties = NSMutableDictionary_new();
  NSMutableDictionary_set(properties, type_key, web_download);
  if (id data_key = framework_string("kLSQuarantineDataURLKey"); data_key != nullptr) {
    if (id source = web_url(source_url)) NSMutableDictionary_set(properties, data_key, source);
  }
  if (id origin_key = framework_string("kLSQuarantineOriginURLKey"); origin_key != nullptr) {
    if (id page = web_url(page_url)) NSMutableDictionary_set(properties, origin_key, page);
  }
  id file = NSURL_file_from(path);
  return msg<BOOL>(file, "setResourceValue:forKey:error:"_sel, properties, properties_key,
                   static_cast<id*>(nullptr)) != NO;
}

}  // namespace corvane::shell::cocoa
