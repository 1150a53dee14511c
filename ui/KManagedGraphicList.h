#ifndef KMANAGEDGRAPHICLIST_H
#define KMANAGEDGRAPHICLIST_H

#include <stdint.h>

#include <atomic>

#include "ui/KManagedList.h"

class KGraphic;
class KUIImage;

// The name of atlas page entries; pages sit in the list and the hash with the pictures.
#define K_ATLAS_PAGE_NAME "__atlas__@@"

// One cached picture (or atlas page) and the users holding it.
class KManagedGraphic : public KManagedEntry {
public:
  KManagedGraphic(const char *lpszKey, bool bTrueColor, bool bAlpha, bool bSplice, int32_t nHitMaskThreshold);
  ~KManagedGraphic() override;  // frees the hit mask and the graphic

  bool isPage() const;          // an atlas page, not a picture

  // The count is the users; for a page, the pictures placed on it.
  bool _bTrueColor;             // load flags of the first request
  bool _bAlpha;
  bool _bSplice;
  bool _bAlphaCompanion;        // decoded from a JPEG colour file and a separate alpha file
  bool _bUploaded;              // resident: own texture, or placed on a page
  bool _bDecoding;              // the first request is still decoding, outside the lock
  bool _bFailed;                // that decode failed; waiters give their count back
  KGraphic *_lpGraphic;         // owned
  KManagedGraphic *_lpPage;     // the atlas page holding the picture, or null
  int32_t _nHitMaskThreshold;   // alpha threshold of the first request
  unsigned char *_lpHitMask;    // one bit per pixel, least significant first; owned, or null
};

// The game-wide picture cache: one shared graphic per lower-cased name,
// counted by its users. getGraphic only decodes (loader threads call it);
// uploading, drawing and releasing happen on the main thread. Every operation
// takes the list's lock around its list and hash work. Decoding and freeing
// run outside it, so the main thread only waits for a decode of a picture it
// asks for itself: while a name decodes, its entry sits in the hash only
// (marked decoding), later requests for it wait for the result, and every
// other operation passes it by.
class KManagedGraphicList : public KManagedList<KManagedGraphic> {
public:
  // Shared graphic of a file, decoded but not uploaded on first use; null on failure.
  // The hit mask is built when the threshold is 0 or more; the suffix names the
  // alpha file of the JPEG fallback ("_a.png" when null). The unnamed
  // arguments are kept for callers' sake and ignored.
  KGraphic *getGraphic(const char *lpszName, bool bTrueColor, bool bAlpha, bool bSplice,
                       int32_t nHitMaskThreshold = -1, int32_t = 0, const char *lpszAlphaSuffix = nullptr,
                       int32_t = 0, int32_t = 0, int32_t = 0);
  // The same with the hit-mask threshold and alpha suffix; on failure, also
  // the name of the file that could not be read (the colour or alpha file of
  // the JPEG fallback once that colour file was found, else the name asked for).
  KGraphic *getGraphicNamingFailure(const char *lpszName, bool bTrueColor, bool bAlpha, bool bSplice,
                                    int32_t nHitMaskThreshold, const char *lpszAlphaSuffix, char *lpszFailed,
                                    size_t nFailedSize);
  // The bytes getGraphic of the name would decode, from its file's header
  // (and, for the JPEG fallback, its alpha file's) before anything is
  // decoded, cached or not: 0 when no file of it is found (its decode will
  // say so), -1 when a header cannot be read or names more pixels than a
  // decoder accepts (its decode refuses it). Once lpCancel is set (a load
  // given up), no more is read: the answer is -1, to be taken for none.
  int64_t decodeBytes(const char *lpszName, const char *lpszAlphaSuffix,
                      const std::atomic<bool> *lpCancel = nullptr);
  // The same for the picture file at a path (through the resource layer).
  static int64_t fileDecodeBytes(const char *lpszPath, const std::atomic<bool> *lpCancel = nullptr);
  // A picture file decoded under a limit of no pixels: its decoder's checks
  // say why it refuses the file (a header it cannot read, sides past the
  // limit), and nothing is allocated for its pixels. True when it decodes
  // after all, to nothing.
  static bool decodesToNothing(const char *lpszPath);
  // For a name decodeBytes cannot size: the file at fault (the picture, or
  // the colour or alpha file of the JPEG fallback) is refused by its decoder
  // as above, with the line of a failed decode, and named in lpszFailed
  // (K_MAXPATH) as getGraphicNamingFailure names it. True when it decodes
  // after all, to nothing.
  bool refuseUnsized(const char *lpszName, const char *lpszAlphaSuffix, char *lpszFailed);
  // The same for a picture file at a path that fileDecodeBytes cannot size,
  // named lpszName in the line.
  static bool refuseUnsizedFile(const char *lpszPath, const char *lpszName);
  // The line of a picture that could not be loaded, by the name its user
  // knows it by.
  static void logFailedPicture(const char *lpszName);
  // Makes a decoded graphic resident, once.
  void uploadGraphic(KGraphic *lpGraphic, bool bSplice);
  // The cached graphic of a name, without changing its count.
  KGraphic *findGraphic(const char *lpszName);
  // The graphic's hit mask, or null.
  const unsigned char *getHitMask(KGraphic *lpGraphic);
  // The graphic's hit-mask threshold; 0 when it is not cached.
  int32_t getHitMaskThreshold(KGraphic *lpGraphic);
  // One release; the last frees the graphic (and an atlas page left empty).
  void releaseGraphic(const char *lpszName);
  void releaseGraphic(KGraphic *lpGraphic);
  // Loads a numbered sequence; returns how many are held (count > 0: all or nothing).
  int32_t getGraphicSequence(const char *lpszFirstName, int32_t nCount);
  // Packs a loaded sequence onto atlas pages; with an image, appends its frames
  // and, with a visual name, gives that visual the sequence.
  void uploadSequence(const char *lpszFirstName, int32_t nCount, KUIImage *lpImage, const char *lpszVisualName,
                      bool bGoForward, bool bLoops, bool bPingPongs, double fFrameDuration);
  // Releases count pictures of a sequence.
  void releaseSequence(const char *lpszFirstName, int32_t nCount);
  // Deletes every entry and its graphic.
  void clear();

  // The name following a numbered one (x9.png -> x10.png, x.png -> x2.png), in
  // place; false when it cannot be incremented.
  static bool incrementName(char *lpszName);

private:
  // Hash entry of a key, decoding or not (pages are never found), under the lock.
  KManagedGraphic *findAny(const char *lpszKey);
  // The same, leaving out an entry that is still decoding.
  KManagedGraphic *findLoaded(const char *lpszKey);
  // List entry of a graphic that is not a page, under the lock.
  KManagedGraphic *findByGraphic(KGraphic *lpGraphic);
  // Waits for another thread's decode of the entry, whose count the caller
  // has raised; its graphic, or null (count given back) when that failed.
  KGraphic *waitForDecode(KManagedGraphic *lpEntry);
  // getGraphic's work; lpszFailed (K_MAXPATH) names the file that could not
  // be read when it gives null. Running out of memory while decoding throws
  // std::bad_alloc, with the entry gone as for any failed decode.
  KGraphic *acquireGraphic(const char *lpszName, bool bTrueColor, bool bAlpha, bool bSplice, int32_t nHitMaskThreshold,
                           const char *lpszAlphaSuffix, char *lpszFailed);
  // Ends the decode of a new entry: a decoded one joins the list, a failed
  // one leaves the hash and is deleted with its last count. Its graphic, or
  // null when it failed.
  KGraphic *endDecode(KManagedGraphic *lpEntry, bool bDecoded);
  // Decodes the entry's file (or its JPEG and alpha pair) into its graphic
  // and builds the hit mask; runs outside the lock. On failure lpszFailed
  // (K_MAXPATH) names the file that could not be read.
  bool decodeEntry(KManagedGraphic *lpEntry, const char *lpszName, const char *lpszBaseFolder,
                   const char *lpszAlphaSuffix, char *lpszFailed);
  // Uploads the kept decoded picture, into its own texture or the pending page.
  bool uploadEntry(KManagedGraphic *lpEntry);
  // A new empty atlas page in the list and the hash, under the lock.
  KManagedGraphic *openPage();
  // Uploads a page that received pictures; deletes one that received none.
  void closePage(KManagedGraphic *lpPage);
  // One release of an entry, taking the lock held by the caller and releasing it.
  void releaseLocked(KManagedGraphic *lpEntry);
};

#endif
