#ifndef KUIMARKUPNESTING_H
#define KUIMARKUPNESTING_H

#include <stdint.h>

// Whether TinyXML, reading the document as UTF-8 with its current white-space
// setting, would go no deeper than nMost elements inside one another. The
// reader recurses once a level with nothing to stop it: the document is
// walked as the reader walks it (text, CDATA sections, comments, declarations
// and other "<!" and "<?" nodes, attribute values with or without quotes),
// through the reader's own steps, without recursing. Where the reader stops
// at a fault the walk stops too, answering true: the reader reports the
// fault. A repeated attribute alone it reads past, erring on the deep side.
bool kMarkupNestingWithin(const char *lpszDocument, int32_t nMost);

#endif
