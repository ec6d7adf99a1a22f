// orlith-release: makes a sealed, signed test release of a sealed app for the stand-in service
// to publish. Prints the release's version, package and manifest.
#include <iostream>
#include <map>
#include <string>

#include "CommandLineInput.h"
#include "ReleaseBuilder.h"

namespace {

// Prints the accepted options to standard error and returns 64, the sysexits usage status, which
// main passes straight out as its exit code.
int usage() {
  std::cerr << "usage: orlith-release --app <Orlith.app> --team-id <ID> --team-key <private.pem>\n"
               "         --entitlements <file.json> --signing-key <private.pem>\n"
               "         --download-base <https://host/path/> --out <folder> [--version <x.y.z>]\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orlith;
  std::map<std::string, std::string> options;
  // Reads arguments strictly as name-value pairs from argv[1]. A trailing unpaired argument is
  // never read here, and the parity test below catches it. A repeated name keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (!name.starts_with("--")) {
      return usage();
    }
    options[name.substr(2)] = argv[i + 1];
  }
  for (const char* required :
       {"app", "team-id", "team-key", "entitlements", "signing-key", "download-base", "out"}) {
    // An even argc means an odd number of arguments after the program name, so one of them has no
    // value.
    if (argc % 2 == 0 || !options.contains(required)) {
      return usage();
    }
  }
  try {
    const SealingKey teamKey = SealingKey::readPem(options["team-key"]);
    const SealingKey signingKey = SealingKey::readPem(options["signing-key"]);
    // An absent --version reaches the builder as an empty string, because operator[] inserts it.
    // The entitlements are read whole, up to 1 MiB (1024 * 1024 bytes), and parsed as JSON before
    // building.
    const Release release = ReleaseBuilder::build(
        {options["app"], options["version"], options["team-id"], teamKey,
         parseJson(readCommandLineInput(options["entitlements"], 1024 * 1024)), signingKey,
         options["download-base"], options["out"]});
    std::cout << "version " << release.version << "\npackage " << release.package.string()
              << "\nmanifest " << release.manifest.string() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "orlith-release: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
