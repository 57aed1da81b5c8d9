// Hands scan-out frames from the machine's clock thread to the window's thread without ever
// making the clock thread wait for presentation: three preallocated frames, one being filled,
// one ready, one being shown. A frame that is not taken before the next one arrives is dropped
// (the newest always wins).
#pragma once

#include <mutex>

#include "machine/machine.h"

struct FrameMailbox {
  ScanFrame frames[3];
  int filling = 0;  // owned by the producer between posts
  int ready = 1;    // the newest posted frame, when fresh
  int showing = 2;  // owned by the consumer between takes
  bool fresh = false;
  bool shown_any = false;  // consumer's: a frame has been taken
  std::mutex lock;         // guards ready, fresh and the exchanges of the three indices
};

// Producer (one thread): copies the frame in and makes it the ready one. The copy is made
// outside the lock; the lock is held only to exchange two indices. Returns true when the
// consumer had taken the previous frame (so it needs waking), false when that one was still
// waiting and has now been replaced.
bool mailbox_post(FrameMailbox* box, const ScanFrame* frame);

// Consumer (one thread): when a frame was posted since the last take, makes it the shown one
// and returns it; otherwise returns null. The returned frame stays valid and unchanged until
// the next take that returns a frame. mailbox_current gives the frame of the last successful
// take (null before the first).
const ScanFrame* mailbox_take(FrameMailbox* box);
const ScanFrame* mailbox_current(const FrameMailbox* box);
