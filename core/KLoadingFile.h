#ifndef KLOADINGFILE_H
#define KLOADINGFILE_H

// The file the calling thread is loading, for as long as the scope lives:
// memory running out on that thread ends the game naming it. The scope keeps
// the caller's buffer, which may name one file after another. Scopes nest;
// the innermost names the file. An exception that unwinds to a noexcept
// function ends the game only there, past the scope: no file is named then.
class KLoadingFile {
public:
  explicit KLoadingFile(const char *lpszPath);
  ~KLoadingFile();
  KLoadingFile(const KLoadingFile &) = delete;
  KLoadingFile &operator=(const KLoadingFile &) = delete;

  // The calling thread's file, or null outside every scope or while its
  // buffer is empty.
  static const char *current();

private:
  const char *_lpszOuter;
};

#endif
