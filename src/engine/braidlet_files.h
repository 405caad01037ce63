// Where the braidlet files of an index live while they are built, and how a new set replaces
// the old one without ever leaving a mix of the two.
//
// A phase never writes the complete set (X.base_pairs, X.base_index, X.base_index_bl) in place:
// phase 0 writes temporary files and puts them in place as the staged pairs
// (X.base_pairs.staged, X.base_index.staged); phase 1 adds the groups to the staged pairs (or
// to copies of the complete set's pairs), writes a temporary group index, and puts the three
// in place as the complete set. Files are put in place together: a record of the moves
// (X.base_commit) is written first and removed last, so that a run killed between two renames
// leaves the record, and the next run finishes the moves before anyone reads the set. While a
// phase writes, it holds an advisory lock on X.base_lock. docs/formats.md gives the rule.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "engine/braidlet_types.h"

namespace vx {

// Another run holds the write lock of an index's braidlet files.
class EBraidletBusyError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The names of the braidlet files of one index, in the index's folder.
struct TBraidletNames {
  std::string folder;
  std::string pairs, index, bl;            // the complete set
  std::string staged_pairs, staged_index;  // a phase 0's pairs that phase 1 has not grouped yet
  std::string lock;                        // held while a phase writes
  std::string journal;                     // present while files are being put in place
};
// The names that go with a .base_pairs name.
TBraidletNames BraidletNamesOf(const std::string& base_pairs_name);

// The advisory write lock of one index's braidlet files: flock on X.base_lock, a regular file
// that is opened without following links (and made, mode 0644, when missing). Every holder of
// this process that takes the lock while it is held shares it, so that a run may hold it over
// several phases.
class TBraidletWriteLock {
 public:
  // Waits up to wait_ms for a lock another process holds (for as long as it takes when
  // negative), then raises EBraidletBusyError naming the index and the process. Taking it
  // anew finishes a put-in-place that a killed run left and removes the index's stale
  // temporary files (FinishPutInPlace, RemoveStaleBraidletFiles).
  static std::shared_ptr<TBraidletWriteLock> Take(const TBraidletNames& names, int wait_ms = 0);
  // Tries once, without waiting and without raising a busy error: null when it is held.
  static std::shared_ptr<TBraidletWriteLock> TryTake(const TBraidletNames& names);
  ~TBraidletWriteLock();
  TBraidletWriteLock(const TBraidletWriteLock&) = delete;
  TBraidletWriteLock& operator=(const TBraidletWriteLock&) = delete;

 private:
  TBraidletWriteLock(int fd, dev_t dev, ino_t ino) : fd_(fd), dev_(dev), ino_(ino) {}
  static std::shared_ptr<TBraidletWriteLock> take(const TBraidletNames& names, int wait_ms, bool raise_busy);
  int fd_;
  dev_t dev_;
  ino_t ino_;
};

struct TBraidletMove {
  std::string from, to;  // both in the index's folder
};
// Renames every move's from over its to, as one step for the readers: the moves are recorded
// in names.journal first, done in order, and the record removed. With sync the files are on
// the disk before the record is written (else their writing is started once they are in
// place). Raises EStreamError when a target is not a regular file or a rename fails; after a
// first rename the record stays, for the next run to finish the moves. Under the write lock
// only.
void PutInPlaceTogether(const TBraidletNames& names, const std::vector<TBraidletMove>& moves, bool sync = true);
// Finishes the moves of a record a killed run left (each whose file is still there) and
// removes the record. A record that is not one of this program's (a name outside the index's
// braidlet names) raises EBraidletFileError naming it. Under the write lock only.
void FinishPutInPlace(const TBraidletNames& names);
// Removes the temporary files of this index's braidlet files (X.base_pairs.partial-XXXXXX and
// the like) and a staged pairs or pair index file without its partner. Under the write lock
// only: then no live run is writing any of them.
void RemoveStaleBraidletFiles(const TBraidletNames& names);
// For readers: whether a put-in-place is under way. A record a killed run left is finished
// first when no other run holds the lock.
enum class TBraidletSettling : std::uint8_t {
  settled,    // no put-in-place under way
  under_way,  // a run is putting files in place (for some milliseconds)
  stuck,      // a record that cannot be finished: the files cannot be taken as a set
};
TBraidletSettling SettleBraidletFiles(const TBraidletNames& names);

// A new empty file final_name.partial-XXXXXX (its name in tmp), open for reading and writing,
// with the mode a new file gets; raises EFOpenError when it cannot be made.
int MakeFileBeside(const std::string& final_name, std::string& tmp);

// Called by PutInPlaceTogether once the record is written (step 0) and after each rename
// (step k after move k); tests use it to stop a run between two renames.
void SetPutInPlaceHookForTests(std::function<void(int step)> hook);

// The files one phase run writes, under the write lock: temporary files (or, for phase 1, the
// staged pairs, to which phase 1 adds only what lies after the pair records), put in place
// together when complete. The temporary files not put in place are removed with the object.
class TBraidletWork {
 public:
  // Phase 0: new empty pairs and pair index files, to become the staged pairs.
  static std::unique_ptr<TBraidletWork> ForPairs(const TBraidletNames& names, std::shared_ptr<TBraidletWriteLock> lock);
  // Phase 1: the staged pairs and pair index when there are any, else copies of the complete
  // set's (of its pair records only when pairs_only). Raises EFOpenError when there are none.
  static std::unique_ptr<TBraidletWork> ForGroups(const TBraidletNames& names, std::shared_ptr<TBraidletWriteLock> lock,
                                                  bool pairs_only);
  ~TBraidletWork();
  TBraidletWork(const TBraidletWork&) = delete;
  TBraidletWork& operator=(const TBraidletWork&) = delete;

  // The pairs and pair index files to write (bl empty: the group index is written apart).
  const TBraidletPaths& Paths() const { return paths_; }
  const TBraidletNames& Names() const { return names_; }
  // Phase 0: the files become the staged pairs, in place of any staged before.
  void PutStaged();
  // Phase 1: the files and the complete group index file group_index become the complete set.
  void PutComplete(const std::string& group_index);

 private:
  TBraidletWork(const TBraidletNames& names, std::shared_ptr<TBraidletWriteLock> lock)
      : names_(names), lock_(std::move(lock)) {}
  TBraidletNames names_;
  std::shared_ptr<TBraidletWriteLock> lock_;
  TBraidletPaths paths_;
  std::vector<std::string> temporary_;  // removed unless put in place
};

}  // namespace vx
