// orlith-seal: makes team keys, seals bundles and signs update manifests, for the build and for
// test fixtures. No key it reads or writes is ever part of a bundle.
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BundleSealer.h"
#include "CommandLineInput.h"
#include "SealingKey.h"
#include "base/Json.h"

namespace {

// An 8 MiB (8 * 1024 * 1024 bytes) limit on the entitlements and manifest inputs.
constexpr std::size_t kMaximumInputSize = 8 * 1024 * 1024;

// Writes the four command forms to standard error and returns 64, the usage status.
int usage() {
  std::fputs(
      "usage: orlith-seal keygen <private.pem> [--public <public.txt>]\n"
      "       orlith-seal public-key --key <private.pem>\n"
      "       orlith-seal seal <bundle> --team-id <ID> --key <private.pem> "
      "--entitlements <file.json>\n"
      "       orlith-seal sign-manifest --key <private.pem> <inner.json>\n",
      stderr);
  return 64;
}

// Positional arguments and "--name value" options.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

// Scans from argv[2], since argv[1] is the command. An argument starting with "--" takes the next
// argument as its value, even one that also starts with "--". A name in last place makes parsing
// fail. A later duplicate replaces the earlier value. Every other argument is positional, in
// order.
bool parse(int argc, char** argv, Arguments& out) {
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--", 0) == 0) {
      if (i + 1 >= argc) {
        return false;
      }
      out.options[argument.substr(2)] = argv[++i];
    } else {
      out.positional.push_back(argument);
    }
  }
  return true;
}

// Opens in binary mode, which truncates any existing file. A failed open, a short write or a
// failed close all raise the same error.
void writeText(const std::string& file, const std::string& text) {
  std::FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr || std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
      std::fclose(stream) != 0) {
    throw std::runtime_error(file + ": cannot be written");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orlith;
  if (argc < 2) {
    return usage();
  }
  const std::string command = argv[1];
  Arguments args;
  if (!parse(argc, argv, args)) {
    return usage();
  }
  try {
    // Each command runs only when its positional count and its required options match. Otherwise
    // control falls through every test to usage. Extra options are ignored.
    if (command == "keygen" && args.positional.size() == 1) {
      const SealingKey key = SealingKey::generate();
      // writePem refuses an existing file, so keygen fails rather than replace a key. The public
      // text is written only after the private key file exists.
      key.writePem(args.positional[0]);
      if (args.options.contains("public")) {
        writeText(args.options["public"], key.publicKeyText());
      }
      return 0;
    }
    if (command == "public-key" && args.positional.empty() && args.options.contains("key")) {
      std::cout << SealingKey::readPem(args.options["key"]).publicKeyText() << '\n';
      return 0;
    }
    if (command == "seal" && args.positional.size() == 1 && args.options.contains("team-id") &&
        args.options.contains("key") && args.options.contains("entitlements")) {
      // Entitlements are parsed before the key is read, so malformed JSON fails before the key
      // file is opened.
      const Json entitlements =
          parseJson(readCommandLineInput(args.options["entitlements"], kMaximumInputSize));
      BundleSealer::seal(args.positional[0], args.options["team-id"],
                         SealingKey::readPem(args.options["key"]), entitlements);
      return 0;
    }
    if (command == "sign-manifest" && args.positional.size() == 1 && args.options.contains("key")) {
      // The inner manifest is signed byte for byte as read, without being parsed.
      const std::string inner = readCommandLineInput(args.positional[0], kMaximumInputSize);
      std::cout << BundleSealer::signManifest(inner, SealingKey::readPem(args.options["key"]))
                << '\n';
      return 0;
    }
  } catch (const std::exception& error) {
    // Errors carry the command name and end with status 1, distinct from 64 for bad usage.
    std::cerr << "orlith-seal " << command << ": " << error.what() << '\n';
    return 1;
  }
  return usage();
}
