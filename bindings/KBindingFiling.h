#ifndef KBINDINGFILING_H
#define KBINDINGFILING_H

// The record of the tables in which scripts filed plain hashable objects.
// A table does not keep its objects alive, so an object that a script's
// collector deletes first leaves every chain it may sit in, and a deleted
// table leaves the record. The record may name a table an object has left
// since (a removal, a copy of other bucket heads over it); it never misses
// one the object sits in.

class KHashTable;
class KObjectHashable;

// True when the object sits in a chain of a table of the record.
bool KBindingIsFiled(KObjectHashable *lpObject);
// Files an object that sits in no chain: at the head of its bucket, or at its end.
void KBindingFile(KHashTable *lpTable, KObjectHashable *lpObject, bool bAtEnd);
// Records every object now in the table's chains (after its bucket heads were copied in).
void KBindingRecordChains(KHashTable *lpTable);
// Takes an object that is being deleted out of every chain of the record.
void KBindingUnfileObject(KObjectHashable *lpObject);
// Takes a table that is being deleted out of the record.
void KBindingForgetTable(KHashTable *lpTable);

#endif
