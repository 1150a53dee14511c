// Apple's IMA4 ADPCM: packets of a 2-byte header (predictor in the top nine
// bits, step index in the low seven) and 4-bit codes, low nibble first.
#include <stdlib.h>

#include <memory>
#include <new>

#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KSoundReaders.h"

namespace {

// Step sizes for indices 0 to 88; expandNibble clamps to that range before each lookup.
const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Small codes lower the step index by one and large ones raise it by up to 8. The sign bit makes
// no difference, so both halves are equal.
const int32_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int32_t clamp(int32_t nValue, int32_t nLow, int32_t nHigh) {
  return nValue < nLow ? nLow : nValue > nHigh ? nHigh : nValue;
}

// Turns one 4-bit code into a sample and updates the state. From predictor 0 and index 0, code 7
// uses step 7: 0 + 7 + 3 + 1 moves the predictor to 11 and the index to 8.
int16_t expandNibble(KSoundIma4State *lpState, uint32_t nNibble) {
  // Clamped on use, not on store: a header can give an index up to 127, and the update below can
  // leave -1 or 96.
  const int32_t nIndex = clamp(lpState->nIndex, 0, 88);
  const int32_t nStep = kStepTable[nIndex];
  lpState->nIndex = nIndex + kIndexTable[nNibble];
  // An eighth of the step is added for every code, so code 0 also moves the predictor once the
  // step is 8 or more.
  int32_t nDiff = nStep >> 3;
  if (nNibble & 4) nDiff += nStep;
  if (nNibble & 2) nDiff += nStep >> 1;
  if (nNibble & 1) nDiff += nStep >> 2;
  lpState->nPredictor = clamp(nNibble & 8 ? lpState->nPredictor - nDiff : lpState->nPredictor + nDiff, -32768, 32767);
  return (int16_t)lpState->nPredictor;
}

}  // namespace

// Writes one channel's samples nStride apart and returns the address just after the codes it read,
// where the next packet starts. nSamples should be even, as each byte gives two.
const unsigned char *KSound::decodeIma4Packet(KSoundIma4State *lpState, const unsigned char *lpPacket,
                                              uint32_t nSamples, int16_t *lpOut, uint32_t nStride) {
  // Read as signed so that the predictor keeps its sign: 0xFF85 is -123, which splits into
  // predictor -128 and index 5.
  const int32_t nHeader = (int16_t)readBE16(lpPacket);
  const int32_t nHeaderPredictor = nHeader & ~0x7F;
  // A header close to where the last packet ended only confirms the state, so
  // the decoder runs on without a step.
  if (!lpState->bSet || abs(nHeaderPredictor - lpState->nPredictor) > 127) {
    lpState->nPredictor = nHeaderPredictor;
    lpState->nIndex = nHeader & 0x7F;
    lpState->bSet = true;
  }
  const unsigned char *p = lpPacket + 2;
  for (uint32_t i = 0; i < nSamples / 2; i++, p++) {
    *lpOut = expandNibble(lpState, *p & 0x0F);
    lpOut += nStride;
    *lpOut = expandNibble(lpState, *p >> 4);
    lpOut += nStride;
  }
  return p;
}

// Each channel has its own packet, stored one after another; the samples are interleaved into
// frames here. nChannels must not be 0, which readDesc's format check has ensured.
bool decodeCafIma4(const unsigned char *lpAudio, uint64_t nBytes, uint32_t nChannels, uint32_t nFramesPerPacket,
                   KSoundPcmBuffer *lpPcm) {
  // Two frames share a byte, so an odd count would not fill whole bytes.
  if (nFramesPerPacket == 0 || nFramesPerPacket % 2 != 0) {
    KQEL::logMessage("CAF: unsupported ima4 packet of %lu frames, sound data cannot be read, WARNING",
                     (unsigned long)nFramesPerPacket);
    return false;
  }
  // Sizes come from the file: nothing is allocated for more than the data holds.
  const uint64_t nPacketBytes = 2 + nFramesPerPacket / 2, nFrameBytes = nPacketBytes * nChannels;
  // With 64 frames and 2 channels a packet is 34 bytes and a set 68, so 1000 bytes hold 14 sets
  // and the last 48 bytes are dropped.
  const uint64_t nPackets = nBytes / nFrameBytes;
  // Not a failure: parseCaf puts silence in place of missing sound.
  if (nPackets == 0) return true;
  const uint64_t nBlockSamples = (uint64_t)nFramesPerPacket * nChannels;
  if (!lpPcm->reserve(nPackets * nBlockSamples * 2)) return false;
  std::unique_ptr<int16_t[]> lpBlock(new (std::nothrow) int16_t[nBlockSamples]);
  std::unique_ptr<KSoundIma4State[]> lpStates(new (std::nothrow) KSoundIma4State[nChannels]);
  if (!lpBlock || !lpStates) {
    KQEL::logMessage("CAF: out of memory for ima4 packets of %lu frames, WARNING", (unsigned long)nFramesPerPacket);
    return false;
  }
  // States start as set, so a first header with predictor 0 only confirms them and its index is
  // not used. They live across packets, which lets each channel run on.
  for (uint32_t c = 0; c < nChannels; c++) lpStates[c] = {0, 0, true};
  const unsigned char *p = lpAudio;
  const unsigned char *lpBlockBytes = reinterpret_cast<const unsigned char *>(lpBlock.get());
  for (uint64_t nPacket = 0; nPacket < nPackets; nPacket++) {
    // p passes from channel to channel, while the start offset c and the stride place each channel
    // in its own slot of the frame.
    for (uint32_t c = 0; c < nChannels; c++)
      p = KSound::decodeIma4Packet(&lpStates[c], p, nFramesPerPacket, lpBlock.get() + c, nChannels);
    // The samples are in the machine's order, little-endian on every target.
    if (!lpPcm->append(lpBlockBytes, lpBlockBytes + nBlockSamples * 2)) return false;
  }
  return true;
}
