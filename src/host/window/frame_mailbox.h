// Hands scan-out frames from the machine's clock thread to the window's thread without ever
// making the clock thread wait for presentation: three preallocated frames, one being filled,
// one ready, one being shown. A frame that is not taken before the next one arrives is dropped
// (the newest always wins). A frame whose picture is the same as the last one posted is not
// posted at all: the window then has nothing to present.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "machine/machine.h"

// What became of the retraces offered, for the window's --stats. A retrace is missed when its
// picture was new and the window never took it: replaced by the next one before the window
// came for it, or never offered because the clock skipped it.
struct MailboxCounts {
  uint64_t offered = 0;    // frames offered by the clock thread
  uint64_t unchanged = 0;  // offered with the picture already posted: nothing new to show
  uint64_t taken = 0;      // new pictures the window took
  uint64_t replaced = 0;   // new pictures replaced before the window took them
  uint64_t skipped = 0;    // retraces between two offered frames that were never offered
};

struct FrameMailbox {
  ScanFrame frames[3];
  int filling = 0;  // owned by the producer between posts
  int ready = 1;    // the newest posted frame, when fresh
  int showing = 2;  // owned by the consumer between takes
  bool fresh = false;
  bool shown_any = false;  // consumer's: a frame has been taken
  std::mutex lock;         // guards ready, fresh and the exchanges of the three indices
  // Producer's: the frame posted last (never the one being filled; the consumer only reads
  // frames, so the producer may compare with it at any time), and the last frame number seen.
  int last_posted = -1;
  uint64_t last_number = 0;
  bool offered_any = false;
  std::atomic<uint64_t> newest_number{0};  // number of the newest frame offered
  std::atomic<uint64_t> offered{0}, unchanged{0}, taken{0}, replaced{0}, skipped{0};
};

// Producer (one thread): unless its picture (size, mode and pixels) is the one posted last,
// copies the frame in and makes it the ready one. The copy is made outside the lock; the lock
// is held only to exchange two indices. Returns true when the consumer had taken the previous
// frame (so it needs waking), false when that one was still waiting and has now been replaced,
// or when nothing was posted.
bool mailbox_post(FrameMailbox* box, const ScanFrame* frame);

// Consumer (one thread): when a frame was posted since the last take, makes it the shown one
// and returns it; otherwise returns null. The returned frame stays valid and unchanged until
// the next take that returns a frame. mailbox_current gives the frame of the last successful
// take (null before the first).
const ScanFrame* mailbox_take(FrameMailbox* box);
const ScanFrame* mailbox_current(const FrameMailbox* box);
// Any thread: the number of the newest frame offered, posted or not (0 before the first).
uint64_t mailbox_newest_number(const FrameMailbox* box);
MailboxCounts mailbox_counts(const FrameMailbox* box);
// The counts as the window's --stats line says them (no newline): retraces offered, pictures
// shown, retraces with nothing new, and retraces missed (with why).
std::string mailbox_report(const MailboxCounts* counts);
