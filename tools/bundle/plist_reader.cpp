/*
 * Parses a property list with libxml2 and flattens its top-level dictionary into a map. The
 * elements under the dictionary are walked as alternating keys and values, and the first one that
 * breaks this pattern ends the read with an error.
 */
#include "bundle/plist_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace corvane::bundle {
namespace {

// Frees the whole tree on every return path. Nodes and the views from name_of point into that
// tree, so they must not outlive it; the returned map holds its own strings.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string_view name_of(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// libxml2 hands back an allocated copy that the caller must release with xmlFree, hence the smart
// pointer. Null content becomes empty text.
std::string text_of(const xmlNode* node) {
  std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
  return content ? reinterpret_cast<const char*>(content.get()) : "";
}

// Skips the whitespace and comment nodes that lie between elements. Returns the node itself if it
// is already an element, and null at the end of the list.
const xmlNode* next_element(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

}  // namespace

Result<PlistDict> read_plist_dict(std::string_view xml) {
  // No network, no external entities: the document is read as it stands.
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "Info.plist", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return fail("not well-formed XML");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || name_of(root) != "plist") return fail("the root element is not <plist>");
  const xmlNode* dict = next_element(root->children);
  if (dict == nullptr || name_of(dict) != "dict") return fail("<plist> does not hold a <dict>");

  PlistDict entries;
  // The loop header has no step because each round consumes two elements; the last line of the
  // body moves on to the element after the value.
  for (const xmlNode* key = next_element(dict->children); key != nullptr;) {
    if (name_of(key) != "key") return fail("expected <key>, found <" + std::string(name_of(key)) + ">");
    const std::string name = text_of(key);
    const xmlNode* value = next_element(key->next);
    if (value == nullptr) return fail("the key " + name + " has no value");
    const std::string_view kind = name_of(value);
    PlistValue parsed;
    // Integers and reals stay text exactly as written, so 1.50 is not shortened to 1.5.
    if (kind == "true" || kind == "false")
      parsed = kind == "true";
    else if (kind == "string" || kind == "integer" || kind == "real")
      parsed = text_of(value);
    else
      return fail("the key " + name + " holds a <" + std::string(kind) + ">, which is not read here");
    // emplace keeps an existing entry and reports false, which is how a repeated key is noticed.
    if (!entries.emplace(name, std::move(parsed)).second) return fail("the key " + name + " is repeated");
    key = next_element(value->next);
  }
  return entries;
}

}  // namespace corvane::bundle
