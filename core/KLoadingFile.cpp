/*
 * Each scope swaps its path into a per-thread pointer and restores the one it replaced, so scopes
 * must end in reverse order.
 */
#include "core/KLoadingFile.h"

namespace {

thread_local const char *t_lpszLoading = nullptr;

}  // namespace

KLoadingFile::KLoadingFile(const char *lpszPath) : _lpszOuter(t_lpszLoading) { t_lpszLoading = lpszPath; }

KLoadingFile::~KLoadingFile() { t_lpszLoading = _lpszOuter; }

const char *KLoadingFile::current() { return t_lpszLoading && t_lpszLoading[0] ? t_lpszLoading : nullptr; }
