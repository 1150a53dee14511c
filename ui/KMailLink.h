#ifndef KMAILLINK_H
#define KMAILLINK_H

#include <stddef.h>

// Appends one part of a mail link to the text in lpszLink (nSize bytes with
// the terminator). Bytes below 32 and above 127 become "%" and two lowercase
// hexadecimal digits; with bField, '&', '%' and '#' too, so that a subject or
// body cannot end its field or the link. An escape is written whole or not
// at all; the link is cut where the buffer ends.
void appendMailLinkPart(char *lpszLink, size_t nSize, const char *lpszPart, bool bField);

#endif
