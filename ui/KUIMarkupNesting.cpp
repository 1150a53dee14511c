#include "ui/KUIMarkupNesting.h"

#include <string>
#include <vector>

#include "tinyxml.h"

namespace {

const TiXmlEncoding kEncoding = TIXML_ENCODING_UTF8;

// The reader's scanning steps, which it keeps to its own classes.
class ReaderSteps : public TiXmlBase {
public:
  using TiXmlBase::IsAlpha;
  using TiXmlBase::ReadName;
  using TiXmlBase::SkipWhiteSpace;
  using TiXmlBase::StringEqual;
};

const char *skipWhiteSpace(const char *p) { return ReaderSteps::SkipWhiteSpace(p, kEncoding); }
bool startsWith(const char *p, const char *lpszStart, bool bIgnoreCase = false) {
  return ReaderSteps::StringEqual(p, lpszStart, bIgnoreCase, kEncoding);
}

// p is at a '<': whether the reader takes an element to start there.
bool startsElement(const char *p) { return ReaderSteps::IsAlpha((unsigned char)p[1], kEncoding) || p[1] == '_'; }

// Past a node at p ('<') that holds no element, read by the reader's own
// class for it, told apart as the reader does. Null where the reader stops.
const char *pastLeaf(const char *p) {
  if (startsWith(p, "<?xml", true)) return TiXmlDeclaration().Parse(p, nullptr, kEncoding);
  if (startsWith(p, "<!--")) return TiXmlComment().Parse(p, nullptr, kEncoding);
  if (startsWith(p, "<![CDATA[")) {
    TiXmlText section("");
    section.SetCDATA(true);
    return section.Parse(p, nullptr, kEncoding);
  }
  return TiXmlUnknown().Parse(p, nullptr, kEncoding);  // up to the first '>', quotes or not
}

// Past an element's start tag at p, its attributes read as the reader reads
// them. The end tag the reader then looks for goes to lpEndTag, left empty
// for a tag closed on the spot. Null where the reader stops.
const char *pastStartTag(const char *p, std::string *lpEndTag) {
  std::string name;
  p = ReaderSteps::ReadName(skipWhiteSpace(p + 1), &name, kEncoding);
  if (!p || !*p) return nullptr;
  for (;;) {
    p = skipWhiteSpace(p);
    if (!p || !*p) return nullptr;
    if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
    if (*p == '>') {
      *lpEndTag = "</" + name;
      return p + 1;
    }
    // A repeated attribute stops the reader, not this walk: it errs on the
    // deep side.
    p = TiXmlAttribute().Parse(p, nullptr, kEncoding);
    if (!p || !*p) return nullptr;
  }
}

// Past the end tag of the innermost element at p ("</"); null for another
// element's, where the reader stops.
const char *pastEndTag(const char *p, const std::string &endTag) {
  if (!startsWith(p, endTag.c_str())) return nullptr;
  p = skipWhiteSpace(p + endTag.size());
  return p && *p == '>' ? p + 1 : nullptr;
}

}  // namespace

bool kMarkupNestingWithin(const char *lpszDocument, int32_t nMost) {
  std::vector<std::string> endTags;  // of the elements the reader is in, innermost last
  const char *lpWithWhiteSpace = lpszDocument;
  const char *p = skipWhiteSpace(lpszDocument);
  while (p && *p) {
    if (*p != '<') {
      if (endTags.empty()) return true;  // the reader ends the document at text outside every element
      // Kept white space is read as part of the text.
      TiXmlText text("");
      p = text.Parse(TiXmlBase::IsWhiteSpaceCondensed() ? p : lpWithWhiteSpace, nullptr, kEncoding);
    } else if (!endTags.empty() && startsWith(p, "</")) {
      p = pastEndTag(p, endTags.back());
      endTags.pop_back();
    } else if (startsElement(p)) {
      std::string endTag;
      p = pastStartTag(p, &endTag);
      if (p && !endTag.empty()) {
        if ((int32_t)endTags.size() >= nMost) return false;
        endTags.push_back(endTag);
      }
    } else {
      p = pastLeaf(p);
    }
    lpWithWhiteSpace = p;
    p = skipWhiteSpace(p);
  }
  return true;
}
