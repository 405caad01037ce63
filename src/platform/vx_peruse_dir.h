// The folder walker: finds the files of a folder that fit a mask, optionally the texts inside
// the zip archives there, and the subfolders below a folder, reporting each through an event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vx {

// One file found.
struct TPeruseSearchRec {
  double datetime = 0;      // last write time as a local date-time
  std::int64_t size = 0;    // bytes (uncompressed for a zip entry)
  std::int32_t number = 0;  // a zip entry's number, from 1; 0 for a file on disk
  std::string name;         // the bare name, or for a zip entry its full path form (vx_zip.h)
};

// True when the bare name fits one of the mask's patterns, separated by ";" ("*" any run,
// "?" any one character, compared without regard to the case of ASCII letters). An empty
// mask fits everything.
bool FileNameFitsMask(std::string_view name, std::string_view mask);

class TPeruseDir {
 public:
  TPeruseDir(std::string mask, bool within_zips) : fMask(std::move(mask)), fWithinZips(within_zips) {}

  // A subfolder found by ProcessAllSubDirectories (its full name).
  std::function<void(const std::string& folder)> OnFolderFound;
  // A file found; name_has_folder is set for a zip entry, whose name is its path form.
  std::function<void(const TPeruseSearchRec& rec, bool name_has_folder)> OnFileFound;
  // A zip archive has been read to its end.
  std::function<void()> OnZipRead;

  // Reports the regular files of the folder that fit the mask, in name order. With zips on, a
  // zip archive (a name ending in ".zip", any case) is not reported itself: each text inside it
  // that fits the mask is (folders and entries with unsafe names left out), then OnZipRead.
  // Stops when the stop level is not 0.
  void HandleAllFilesIn(const std::string& folder);
  // Reports every folder below the folder, depth first in name order, each before its own
  // subfolders; symbolic links to folders are not followed. Stops when the stop level is not 0.
  void ProcessAllSubDirectories(const std::string& folder);

 private:
  void handle_zip(const std::string& archive);
  std::string fMask;
  bool fWithinZips;
};

}  // namespace vx
