#ifndef KIMAGEHANDLERS_H
#define KIMAGEHANDLERS_H

#include "image/KImageHandler.h"

// The engine's six image formats; KImage::registerHandlers creates them.

// What the six share: one format identifier and one extension.
class KImageHandlerOfFormat : public KImageHandler {
public:
  KImageHandlerOfFormat(int32_t nFormat, const char *lpszExtension);
  const char *const *getExtensions() override;
  int32_t getFormat() override;

private:
  int32_t _nFormat;
  const char *_lpExtensions[2];
};

class KImageHandlerBmp : public KImageHandlerOfFormat {
public:
  KImageHandlerBmp();
  bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) override;
  bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) override;
};

class KImageHandlerJpg : public KImageHandlerOfFormat {
public:
  KImageHandlerJpg();
  bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) override;
  bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) override;
};

class KImageHandlerTga : public KImageHandlerOfFormat {
public:
  KImageHandlerTga();
  bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) override;
  bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) override;
};

// PNG, including the premultiplied CgBI variant.
class KImageHandlerPng : public KImageHandlerOfFormat {
public:
  KImageHandlerPng();
  bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) override;
  bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) override;
};

// GIF: the first image only; there is no encoder.
class KImageHandlerGif : public KImageHandlerOfFormat {
public:
  KImageHandlerGif();
  bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) override;
  bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) override;
};

// The engine's own lossless format: raw or row-delta pixels, LZMA-compressed.
class KImageHandlerJem : public KImageHandlerOfFormat {
public:
  KImageHandlerJem();
  bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) override;
  bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) override;
};

#endif
