// What the downloader's sync costs a package: a generated file written in 64 KiB chunks as the
// download writes it, then renamed with and without the file and folder sync before and after.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunk = 65'536;
constexpr int kRuns = 3;

// Seconds to write, and then to settle the name, of one package of `bytes` in `folder`.
struct Timing {
  double write = 0;
  double settle = 0;
};

Timing once(const std::filesystem::path& folder, std::size_t bytes, bool sync) {
  const std::filesystem::path partial = folder / ".partial";
  const std::filesystem::path final = folder / "Orlith-bench.zip";
  std::vector<char> chunk(kChunk);
  std::uint32_t state = 2463534242u;
  for (char& c : chunk) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  const auto start = std::chrono::steady_clock::now();
  const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) {
    std::perror("open");
    std::exit(1);
  }
  for (std::size_t written = 0; written < bytes; written += kChunk) {
    if (::write(file, chunk.data(), kChunk) != static_cast<ssize_t>(kChunk)) {
      std::perror("write");
      std::exit(1);
    }
  }
  const auto written = std::chrono::steady_clock::now();
  const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync) {
    ::fsync(file);
  }
  ::close(file);
  ::rename(partial.c_str(), final.c_str());
  if (sync) {
    ::fsync(parent);
  }
  ::close(parent);
  const auto settled = std::chrono::steady_clock::now();
  std::filesystem::remove(final);
  // The next round starts with nothing of this one left to write back.
  ::sync();
  return {std::chrono::duration<double>(written - start).count(),
          std::chrono::duration<double>(settled - written).count()};
}

}  // namespace

// The folder is the first argument, or a fresh one under the current folder: run it on the disk
// that holds the user's cache, where packages are downloaded (not /tmp, often kept in memory).
int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path() / "sync-bench";
  std::filesystem::create_directories(folder);
  for (const std::size_t megabytes : {100u, 250u}) {
    const std::size_t bytes = megabytes * 1'000'000 / kChunk * kChunk;
    for (const bool sync : {false, true}) {
      Timing best{1e9, 1e9};
      for (int run = 0; run < kRuns; ++run) {
        const Timing timing = once(folder, bytes, sync);
        if (timing.write + timing.settle < best.write + best.settle) {
          best = timing;
        }
      }
      std::printf("%zu MB %s: write %.3f s, rename%s %.3f s (best of %d)\n", megabytes,
                  sync ? "synced" : "unsynced", best.write, sync ? " with syncs" : "", best.settle,
                  kRuns);
    }
  }
  if (argc <= 1) {
    std::filesystem::remove_all(folder);
  }
  return 0;
}
