// Decodes a minute of stereo Ogg Vorbis through the sound readers and through
// a plain vorbisfile loop, and prints how much time the readers add; then the
// time of a minute of IMA4 CAF.
//   sound_bench [folder holding minute.ogg and minute_ima4.caf]
#include <stdio.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/KSound.h"
#include "tests/support/build_paths.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fastest of several rounds of each decode, in milliseconds, or -1 for a
// decode that fails. The decodes take turns, so that a busy machine slows all
// of them alike.
std::vector<double> fastest(const std::vector<std::function<bool()>> &decodes) {
  std::vector<double> best(decodes.size(), 1e30);
  for (size_t i = 0; i < decodes.size(); i++)
    if (!decodes[i]()) best[i] = -1;
  for (int nRound = 0; nRound < 9; nRound++) {
    for (size_t i = 0; i < decodes.size(); i++) {
      if (best[i] < 0) continue;
      auto start = std::chrono::steady_clock::now();
      decodes[i]();
      std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], spent.count());
    }
  }
  return best;
}

// The readers, as loading a sample uses them: open, decode, close.
bool readerDecode(Bytes *lpFile, uint32_t *lpBytes) {
  KSoundFileSource source;
  source._lpKeptData = lpFile->data();
  source._nKeptSize = (uint32_t)lpFile->size();
  KSoundPcmFormat format;
  KSoundPcmBuffer pcm;
  if (!KSound::openOggVorbis(&source, &format) || !KSound::decodeOggVorbis(&source, &pcm)) return false;
  KSound::closeOggVorbis(&source);
  *lpBytes = pcm._nUsed;
  return true;
}

// vorbisfile alone over the same memory callbacks, into one buffer of the
// decoded size.
bool libraryDecode(Bytes *lpFile, uint32_t *lpBytes) {
  static const ov_callbacks callbacks = {KSound::oggRead, KSound::oggSeek, KSound::oggClose, KSound::oggTell};
  KSoundFileSource source;
  source._lpKeptData = lpFile->data();
  source._nKeptSize = (uint32_t)lpFile->size();
  OggVorbis_File vorbis;
  if (ov_open_callbacks(&source, &vorbis, nullptr, 0, callbacks) != 0) return false;
  const size_t nTotal = (size_t)ov_pcm_total(&vorbis, -1) * ov_info(&vorbis, -1)->channels * 2;
  std::unique_ptr<char[]> lpOut(new char[nTotal]);
  size_t nDone = 0;
  long nRead;
  while (nDone < nTotal && (nRead = ov_read(&vorbis, lpOut.get() + nDone, (int)std::min<size_t>(nTotal - nDone, 0x8000),
                                            0, 2, 1, nullptr)) > 0)
    nDone += (size_t)nRead;
  ov_clear(&vorbis);
  *lpBytes = (uint32_t)nDone;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::string folder = argc > 1 ? argv[1] : std::string(SOUND_FIXTURES) + "/bench";
  Bytes oggFile = readFile(folder + "/minute.ogg"), caf = readFile(folder + "/minute_ima4.caf");
  if (oggFile.empty() || caf.empty()) {
    fprintf(stderr, "sound_bench: no minute.ogg and minute_ima4.caf in %s\n", folder.c_str());
    return 1;
  }
  uint32_t nReaderBytes = 0, nLibraryBytes = 0;
  const std::vector<double> ogg = fastest(
      {[&] { return readerDecode(&oggFile, &nReaderBytes); }, [&] { return libraryDecode(&oggFile, &nLibraryBytes); }});
  printf("Ogg Vorbis, %zu bytes: readers %.1f ms (%u bytes of PCM), vorbisfile %.1f ms (%u bytes), ratio %.3f\n",
         oggFile.size(), ogg[0], nReaderBytes, ogg[1], nLibraryBytes, ogg[0] / ogg[1]);

  uint32_t nImaBytes = 0;
  const double fIma4 = fastest({[&] {
    KSoundSampleFormat format;
    KSoundPcmBuffer pcm;
    const bool bOk = KSound::parseAiffCaf(caf.data(), (uint32_t)caf.size(), &format, &pcm);
    nImaBytes = pcm._nUsed;
    return bOk;
  }})[0];
  printf("IMA4 CAF, %zu bytes: readers %.1f ms (%u bytes of PCM)\n", caf.size(), fIma4, nImaBytes);
  return 0;
}
