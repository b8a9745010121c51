// An HTML page read back through libxml2's HTML parser: its parse errors,
// the names of its elements, its title, and the cells of its <pre> grid
// with the classes and attributes of the span around each.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillet::testing {

struct HtmlCell {
  std::string glyph;  // one character, UTF-8
  std::string spanClass;
  std::string computed;  // the span's data-computed attribute, if any
};

struct HtmlDom {
  std::vector<std::string> errors;
  std::map<std::string, int> elements;  // element name: how many
  std::vector<std::string> attributes;  // every attribute name, in order
  std::string title;
  std::vector<std::vector<HtmlCell>> rows;
};

namespace html_detail {

inline std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (v == nullptr) return "";
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

inline std::string Text(xmlNode* node) {
  xmlChar* v = xmlNodeGetContent(node);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

inline void AddCells(HtmlDom& dom, const std::string& text, const std::string& cls,
                     const std::string& computed) {
  if (dom.rows.empty()) dom.rows.emplace_back();
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      dom.rows.emplace_back();
      ++i;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    dom.rows.back().push_back({text.substr(i, n), cls, computed});
    i += n;
  }
}

inline void Walk(HtmlDom& dom, xmlNode* node, bool inPre) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      const std::string name = reinterpret_cast<const char*>(node->name);
      ++dom.elements[name];
      for (xmlAttr* a = node->properties; a != nullptr; a = a->next)
        dom.attributes.emplace_back(reinterpret_cast<const char*>(a->name));
      if (name == "title") dom.title = Text(node);
      if (inPre && name == "span") {
        AddCells(dom, Text(node), Attribute(node, "class"), Attribute(node, "data-computed"));
        continue;
      }
      Walk(dom, node->children, inPre || name == "pre");
    } else if (inPre && node->type == XML_TEXT_NODE) {
      AddCells(dom, Text(node), "", "");
    }
  }
}

inline void CollectError(void* context, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  static_cast<HtmlDom*>(context)->errors.emplace_back(line);
}

}  // namespace html_detail

inline HtmlDom ReadHtml(const std::string& page) {
  HtmlDom dom;
  xmlSetGenericErrorFunc(&dom, html_detail::CollectError);
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), "page.html", "utf-8",
                                  HTML_PARSE_NONET);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  if (doc == nullptr) {
    dom.errors.emplace_back("no document");
    return dom;
  }
  html_detail::Walk(dom, xmlDocGetRootElement(doc), false);
  xmlFreeDoc(doc);
  // The grid ends with a line end: no row after it.
  if (!dom.rows.empty() && dom.rows.back().empty()) dom.rows.pop_back();
  return dom;
}

}  // namespace quillet::testing
