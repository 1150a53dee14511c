#ifndef CSCENEBUDGET_H
#define CSCENEBUDGET_H

#include <stdint.h>

// What the scenes the player holds, shown, loaded ahead or only parsed, may
// take together: half the 2 GB the 32-bit game can address, the rest left to
// the interface's pictures, sounds and fonts, the scripts' own Lua states
// and the program. What a scene holds that grows with its data is counted
// before it is spent: its definition, from the pre-pass over its files; its
// pictures, brush fonts and brush videos, from their files' first bytes;
// each copy it makes and the keys its sprites take from others, priced as
// its sprites are; and its state, which stays for the session, with the
// snapshots and display handlers' bytes it keeps. When they would pass the
// budget, scenes that nothing uses, parsed or loaded ahead, are unloaded
// first, least recently used first.
//
// What grows with data and stays outside it, bounded otherwise or not at all:
// - a picture's file while it decodes on its scene's loader, and a font
//   page's while it decodes on the main thread as its scene is finished:
//   each is read whole for its decode, up to the resource layer's limit
//   (K_WHOLE_FILE_MAX_BYTES, 512 MB, for a loose file; what an archive's
//   entry's stored bytes may inflate to, below 2 GB); and the stream a
//   header is read through, with its inflater's 32 KB window and the 4 KB
//   it keeps for a step back;
// - a capture's serialised tables while they are made, which stop once
//   together they pass what one state may keep;
// - calls posted to a scene, at most CSCENE_MAXPOSTEDCALLS waiting for each
//   scene of the game's files; the names each new state starts with, 256;
// - particle bursts, at most as many live at once as the game's cap (500),
//   each of CBRUSH_MAXPARTICLES particles at most;
// - the scripts' Lua states, which grow as the game's scripts make them,
//   like the interface's: nothing in the code bounds them;
// - textures, in the device's memory; what a managed Direct3D 9 texture
//   keeps of a scene's picture in the process is the picture's decoded
//   bytes, counted while the scene holds it.
#define CSCENE_BUDGET ((int64_t)1 << 30)
// The most a scene's pictures and its fonts' pages decode to together: one
// picture at the pixel limit.
#define CSCENE_MAXPICTUREBYTES ((int64_t)256 << 20)

// What each item of a scene takes at most in the 32-bit game, as measured:
// a shown sprite with its state and elements, its 32 user-event texts and
// its 46 event-action texts (some 27 KB without those 46); a key in its two
// copies with its two action texts; a brush; a brush frame's ten collision
// shapes; a frame a sprite shows (its image record, hit shapes and place in
// the atlases, some 0.5 KB without shapes of its own). A scene at every
// limit counts some 235 MB, of which it holds some 140 MB.
#define CSCENE_SPRITEBYTES (38 * 1024)
#define CSCENE_KEYBYTES 1400
#define CSCENE_BRUSHBYTES 1536
#define CSCENE_BRUSHFRAMEBYTES 1700
#define CSCENE_SPRITEFRAMEBYTES 2970

// What a scene's state takes at most in the 32-bit game, as measured: its
// record (2,960 bytes) with its sprite index's first buckets and its entry
// in the budget; each sprite's state (392 bytes, 424 in the 64-bit build,
// whose measure the price covers too) with its first anchor and its share
// of the index and of the block of states it is made in (CSpriteStatePool);
// each further anchor, one a key; each broadcast it may keep until its
// scene is shown; a script string a save file brings. The action
// log counts its records (424 bytes each) as it grows. States stay for the
// session, as saves carry them: they are counted beside the scenes, from
// the load that makes them, until a restart or a restore lets them go. Some
// 1.2 MB for a scene of the most sprites and keys: 150 such scenes visited
// keep some 180 MB.
#define CSCENE_STATEBYTES 3328
#define CSCENE_SPRITESTATEBYTES 448
#define CSCENE_ANCHORBYTES 8
#define CSCENE_STOREDEVENTBYTES 128
#define CSCENE_SCRIPTSTRINGBYTES 1056

// What a state keeps of its scripts and display handlers, counted as it is
// kept: a sprite state's snapshot blocks once one is captured or read (2,240
// bytes in the 32-bit game, 2,400 in the 64-bit one, priced with their heap
// block), and each snapshot's and handler's bytes with their heap block.
// One state keeps at most what a save file may hold, and at most a
// sixteenth of the budget (both 64 MB in the game): a state past the first
// could never be saved and would make every save fail, and one past the
// second would leave the scenes little room.
#define CSCENE_SNAPSHOTBLOCKSBYTES 2432
#define CSCENE_HEAPBLOCKBYTES 16
#define CSCENE_MAXSTATESNAPSHOTBYTES ((int64_t)64 << 20)
#define CSCENE_STATESNAPSHOTSHARE 16

// What nBytes kept on the heap count.
inline int64_t keptHeapBytes(int64_t nBytes) { return nBytes > 0 ? nBytes + CSCENE_HEAPBLOCKBYTES : 0; }

// What a scene's brush media take at most in the 32-bit game, beside its
// pictures, counted with them from their files' first bytes. A font: its
// text object with its 4,096 kerning buckets; its table's file and the
// copy it is parsed from; each record its header asks room for (a
// character's 40 bytes and its lookup's share, or a kerning pair with its
// hash entry), no more than the file has lines; each 2,048-code-point block
// of its lookup, one a character at most and 544 for all of Unicode. A
// video: its file, kept whole as it plays (twice while it is read from an
// archive, whose entry is inflated whole for it); the Theora decoder's reference
// frames and token buffers, per pixel of the coded frame with 32 pixels'
// border each side; the eight frame slots and the graphic, 4 bytes a pixel
// each, per pixel shown; the eight audio slots of 1 MB at most and the
// sound's stream buffer; the Vorbis decoder's buffers per channel and
// sample of its long block. A video's alpha companion is a video too.
#define CSCENE_FONTBYTES (24 * 1024)
#define CSCENE_FONTLINEBYTES 56
#define CSCENE_FONTBLOCKBYTES 8216
#define CSCENE_FONTMAXBLOCKS 544
#define CSCENE_VIDEODECODERBYTES 32
#define CSCENE_VIDEOPICTUREBYTES 36
#define CSCENE_VIDEOAUDIOBYTES ((int64_t)9 << 20)
#define CSCENE_VIDEOSAMPLEBYTES 32

#endif
