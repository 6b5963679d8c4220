#pragma once
// The walk of one scan: the records of a folder tree in depth-first order, a
// subfolder walked completely where its parent's listing meets it, each
// folder listed once per scan by (device, inode) by the first route in that
// order. Helper threads may list folders and read the files' facts (the
// stat, the header bytes, the PE details) ahead of that order, within a
// window of folders; everything the walk hands over comes from the one
// thread that runs WalkTree, in the order a walk on one thread would give.

#include "scan/filesearcher.h"

// What the walk hands over, on the thread that runs WalkTree.
class TWalkReceiver {
public:
  virtual ~TWalkReceiver() = default;
  // A complete record; Facts only when the scan collects them.
  virtual void Record(TMyRecord&& Record, const TRecordFacts* Facts) = 0;
  // A folder met but not read (opened or listed), with the system's error number.
  virtual void Unreadable(TUnreadableFolder&& Folder) = 0;
  // STOP was seen before an entry of an open folder; that folder's listing ends.
  virtual void Interrupted() = 0;
  // Polled before every entry: true ends the walk at once (it throws whatever this throws).
  virtual void CheckAbandoned() = 0;
};

// Walks Inputs.Folder with Inputs.Jobs threads (1: on the calling thread
// alone; 0: on the calling thread, joined by a helper for each processor and
// one more while reading comes from memory and by more while it waits on the
// device, up to DefaultScanJobs(), see TWalkPacer). Throws what ends a walk:
// an invalid mask, an exhausted resource (EOSError), whatever the receiver
// throws. Every helper thread has ended when it returns or throws.
void WalkTree(const TScanInputs& Inputs, TWalkReceiver& Receiver);

// Folders listed ahead of the walk's position at most, entries read ahead of
// it at most, and entries read per turn of a helper thread.
constexpr int WalkWindowFolders = 64;
constexpr size_t WalkBufferedEntries = 8192;
constexpr size_t WalkTurnEntries = 32;
// Listings the walk keeps open along its route at most: a deeper folder's
// listing is read to its end and closed, so the depth of a tree costs memory,
// not descriptors.
constexpr int WalkOpenFolders = 16;
