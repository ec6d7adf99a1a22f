// Staging, naming and clean-up of one download, with descriptor-relative file work so that the
// payload is moved within the folder it was staged in.
#include "workspace/surface/DownloadDestination.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "base/LocalizedStrings.h"
#include "base/Text.h"
#include "base/WorkerPool.h"
#include "base/files/DescriptorFiles.h"
#include "base/files/SystemError.h"

namespace orlith {
namespace {

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes)
    return std::string(text);
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(text.substr(0, cut));
}

// The extension with its dot, when there is one that fits.
std::size_t extensionStart(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > 32)
    return name.size();
  return dot;
}

// The Downloads folder itself may be a link the person made; it is followed like any path they
// chose. What lies inside it is opened relative to it, never through a link.
UniqueFd openFolder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd)
    throwErrno(errno, "cannot open the Downloads folder");
  return fd;
}

// The longest name the folder's file system takes (shorter on some encrypted homes).
std::size_t nameLimit(int folder) {
  struct statfs info {};
  if (::fstatfs(folder, &info) != 0 || info.f_namelen <= 0)
    return DownloadDestination::kMaxNameBytes;
  return std::min<std::size_t>(DownloadDestination::kMaxNameBytes,
                               static_cast<std::size_t>(info.f_namelen));
}

// Every control or format character and every byte outside a UTF-8 character becomes "_".
std::string replaceHiddenCharacters(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += (byte < 0x20 || byte == 0x7f) ? '_' : static_cast<char>(byte);
      ++at;
      continue;
    }
    const char* start = text.data() + at;
    const gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += '_';
      ++at;
      continue;
    }
    const auto length = static_cast<std::size_t>(g_utf8_next_char(start) - start);
    if (isInvisibleOrBreaking(c))
      out += '_';
    else
      out.append(start, length);
    at += length;
  }
  return out;
}

// A dot or any space separator (the no-break and ideographic spaces as much as the ASCII one).
bool isTrimmedAtAnEnd(gunichar c) {
  return c == '.' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

// No leading dots or spaces (hidden or odd files), no leading dash (read as an option), and no
// trailing dots or spaces, which a file list does not show. `name` is valid UTF-8.
std::string withoutRiskyEnds(std::string name) {
  const char* first = name.data();
  const char* end = first + name.size();
  while (first < end && isTrimmedAtAnEnd(g_utf8_get_char(first)))
    first = g_utf8_next_char(first);
  while (end > first && isTrimmedAtAnEnd(g_utf8_get_char(g_utf8_prev_char(end))))
    end = g_utf8_prev_char(end);
  name = std::string(first, end);
  if (!name.empty() && name.front() == '-')
    name.front() = '_';
  return name;
}

// A staging folder whose sticky bit is set holds a kept file. A mode change takes no new space,
// so the mark can be made on a full disk, and it outlives the process that made it.
bool markKept(int staging) {
  struct stat folder {};
  if (::fstat(staging, &folder) != 0 || ::fchmod(staging, (folder.st_mode & 07777) | S_ISVTX) != 0)
    return false;
  // A file system may take the call and drop the bit.
  return ::fstat(staging, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0;
}

// A staging folder a sweep may take: a download that was still in progress, or one with no
// payload; never one marked kept or one it cannot tell. Asked while the sweep holds the folder,
// so no owner changes it meanwhile.
bool isAbandonedStaging(int staging) {
  struct stat folder {};
  if (::fstat(staging, &folder) != 0 || (folder.st_mode & S_ISVTX) != 0)
    return false;
  struct stat entry {};
  const std::string mark(DownloadDestination::kInProgressMarker);
  const std::string payload(DownloadDestination::kPayloadName);
  if (::fstatat(staging, mark.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  return errno == ENOENT && ::fstatat(staging, payload.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT;
}

}  // namespace

int DownloadDestination::unlinkEntry(int folder, const char* name) {
  return ::unlinkat(folder, name, 0) == 0 ? 0 : errno;
}

int DownloadDestination::moveNoReplace(int fromFolder, const char* from, int toFolder,
                                       const char* to) {
  if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
    return errno;
  ::unlinkat(fromFolder, from, 0);
  return 0;
}

namespace {

std::string filled(std::string text, std::string_view marker, const std::string& value) {
  if (auto at = text.find(marker); at != std::string::npos)
    text.replace(at, marker.size(), value);
  return text;
}

}  // namespace

std::string DownloadProblem::title() const {
  return localizedString("Download not saved");
}

std::string DownloadProblem::body() const {
  if (keptAt) {
    return filled(filled(localizedString("“%1” was downloaded, but your Downloads folder took no "
                                         "name for it. It is kept at %2."),
                         "%1", fileName),
                  "%2", keptAt->string());
  }
  return filled(localizedString("“%1” could not be saved in your Downloads folder."), "%1",
                fileName);
}

DownloadNotPlaced::DownloadNotPlaced(int error, std::filesystem::path keptAt)
    : std::system_error(error, std::generic_category(), "cannot name the download"),
      keptAt_(std::move(keptAt)) {}

DownloadDestination::DownloadDestination(ActiveDownloads& registry, UuidSource& uuids,
                                         MoveFunction move, UnlinkFunction unlink)
    : registry_(registry),
      move_(move ? move : moveNoReplace),
      unlink_(unlink ? unlink : unlinkEntry),
      id_(uuids.next()) {
  registry_.insert(id_);
}

DownloadDestination::~DownloadDestination() {
  discard();
}

void DownloadDestination::leaveRegistry() {
  if (std::exchange(registered_, false))
    registry_.remove(id_);
}

std::string DownloadDestination::sanitisedFileName(std::string_view suggested,
                                                   std::size_t maxBytes) {
  auto slash = suggested.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string name = withoutRiskyEnds(replaceHiddenCharacters(last));
  if (name.size() > maxBytes) {
    const std::size_t dot = extensionStart(name);
    const std::string extension = name.substr(dot);
    const std::size_t room = maxBytes > extension.size() ? maxBytes - extension.size() : 0;
    name = cutUtf8(std::string_view(name).substr(0, dot), room) + extension;
    // The cut may leave only the extension or end in a space: the final name is checked again.
    name = withoutRiskyEnds(cutUtf8(name, maxBytes));
  }
  if (name.empty())
    return std::string(kFallbackName);
  return name;
}

std::string DownloadDestination::numberedFileName(const std::string& name, int number) {
  if (number <= 1)
    return name;
  const std::size_t dot = extensionStart(name);
  const std::string suffix = " (" + std::to_string(number) + ")" + name.substr(dot);
  return cutUtf8(std::string_view(name).substr(0, dot), kMaxNameBytes - suffix.size()) + suffix;
}

std::filesystem::path DownloadDestination::stage(const std::filesystem::path& downloadsFolder,
                                                 std::string_view suggestedName) {
  if (state_ != State::registered)
    throw std::logic_error("download already staged or ended");
  DescriptorFiles::makeFolderChain(downloadsFolder, 0700);
  UniqueFd folder = openFolder(downloadsFolder);
  const std::string stagingName = std::string(kStagingPrefix) + id_;
  try {
    // Made and claimed again should another download's sweep take it before the claim holds.
    claim_ = FolderClaim::create(folder.get(), stagingName, 0700);
  } catch (const std::system_error& error) {
    throwErrno(error.code().value(), "cannot make the download's staging folder");
  }
  // While the mark is there the folder holds a download in progress, which a sweep may take
  // once nobody claims it; without it, a payload in the folder is the person's file.
  const UniqueFd mark(::openat(claim_.descriptor(), std::string(kInProgressMarker).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!mark) {
    const int error = errno;
    folder_ = std::move(folder);
    staging_ = downloadsFolder / stagingName;
    discard();
    throwErrno(error, "cannot make the download's staging folder");
  }
  // Only now, so the sweep can never take this download's own folder.
  WorkerPool::shared().submit(
      [downloadsFolder] { removeUnclaimedStagingFolders(downloadsFolder); });
  downloadsFolder_ = downloadsFolder;
  staging_ = downloadsFolder / stagingName;
  // Room for a number: " (9999)" is seven bytes.
  const std::size_t limit = nameLimit(folder.get());
  fileName_ = sanitisedFileName(suggestedName, limit < kMaxNameBytes ? limit - 7 : limit);
  folder_ = std::move(folder);
  state_ = State::staged;
  return *staging_ / kPayloadName;
}

std::filesystem::path DownloadDestination::finish() {
  if (state_ != State::staged || !claim_.holds())
    throw std::logic_error("download not staged");
  const int folder = folder_.get();
  // The claim holds the staging folder open: finishing needs no new descriptor.
  const int staging = claim_.descriptor();
  const std::string payload(kPayloadName);
  std::string placed;
  auto place = [&](const std::string& name) {
    int error = EEXIST;
    for (int number = 1; error == EEXIST && number < 10000; ++number) {
      placed = numberedFileName(name, number);
      error = move_(staging, payload.c_str(), folder, placed.c_str());
    }
    return error;
  };
  int error = place(fileName_);
  if (error != 0 && error != ENOENT) {
    // The file system refused the name itself (too long, characters it does not take): a plain
    // name with a plain extension still keeps the file.
    const std::string extension = fileName_.substr(extensionStart(fileName_));
    const bool plainExtension =
        std::all_of(extension.begin() + (extension.empty() ? 0 : 1), extension.end(),
                    [](char c) { return g_ascii_isalnum(c); });
    const std::string fallback = std::string(kFallbackName) + (plainExtension ? extension : "");
    if (fallback != fileName_)
      error = place(fallback);
  }
  if (error == 0) {
    discard();
    state_ = State::finished;
    return downloadsFolder_ / placed;
  }
  struct stat entry {};
  if (error == ENOENT && ::fstatat(staging, payload.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == ENOENT) {
    discard();
    throwErrno(ENOENT, "the download has no payload");
  }
  // Never delete what was downloaded: it stays in its own folder, and the person is told where.
  // Marked kept, no sweep takes the folder once this process lets go of its claim; the
  // in-progress mark goes too where it can. Where neither works (a failing disk), the claim is
  // kept instead, so at least no sweep of this run takes it.
  const bool marked = markKept(staging);
  const int unmarked = unlink_(staging, std::string(kInProgressMarker).c_str());
  if (!marked && unmarked != 0 && unmarked != ENOENT)
    claim_.keepForProcessLife();
  std::filesystem::path keptAt = *staging_ / kPayloadName;
  staging_.reset();
  folder_.reset();
  leaveRegistry();
  state_ = State::kept;
  throw DownloadNotPlaced(error, keptAt);
}

void DownloadDestination::discard() {
  if (staging_ && claim_.holds()) {
    // What is left of a failed or cancelled download is of no use to anyone. Removed through the
    // claimed folder's own descriptor, and its name only while it still names that folder.
    try {
      claim_.remove(folder_.get(), staging_->filename());
    } catch (const std::system_error&) {
      // Whatever could not be removed is left for a later sweep.
    }
  }
  staging_.reset();
  claim_ = FolderClaim();
  folder_.reset();
  leaveRegistry();
  if (state_ != State::finished && state_ != State::kept)
    state_ = State::discarded;
}

void DownloadDestination::removeUnclaimedStagingFolders(
    const std::filesystem::path& downloadsFolder) {
  const UniqueFd folder(::open(downloadsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder)
    return;
  std::vector<std::string> names;
  try {
    names = DescriptorFiles::namesIn(folder.get());
  } catch (const std::system_error&) {
    return;
  }
  for (const std::string& name : names) {
    if (!isStagingFolderName(name))
      continue;
    try {
      FolderClaim::removeUnclaimed(folder.get(), name, isAbandonedStaging);
    } catch (const std::exception&) {
      // Left for the next sweep; nothing depends on its absence.
    }
  }
}

bool DownloadDestination::isStagingFolderName(std::string_view name) {
  return isPrefixedUuidName(name, kStagingPrefix);
}

}  // namespace orlith
