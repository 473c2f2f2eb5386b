#pragma once
// Generated art (city textures, interface sprites) kept on disk between runs, so a start
// with a warm cache reads a few megabytes instead of painting them again.
//
// An entry is trusted only when everything matches: its name, the digest of all that
// decides its pixels (the program that painted it, generator version, inputs, size), its
// dimensions and a checksum of its contents. A missing, stale or damaged entry is built afresh and replaced. Entries are
// written to a temporary file and renamed into place, so a reader never sees half of one.
// Folder problems (read-only, full disk) cost only the speed-up: the image is still made.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture_gen.h"

namespace vantage::render {

// An image with the few numbers that travel with it (a sprite's slice sizes).
struct GeneratedImage {
  Image image;
  std::vector<float> values;
};

// Digest of what decides an image, fed piece by piece.
class ImageInputs {
 public:
  ImageInputs& Add(std::string_view text);
  ImageInputs& Add(std::uint64_t number);
  std::uint64_t digest() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

class GeneratedImageCache {
 public:
  // Keeps entries in `folder` (made on first store); an empty folder keeps nothing.
  // `program` identifies the build that paints (RunningProgramDigest()): entries another
  // build stored are stale, so a change to a generator never shows old art, even where
  // its version number was not raised. 0 leaves the generator versions alone to decide.
  explicit GeneratedImageCache(std::filesystem::path folder, std::uint64_t program = 0)
      : folder_(std::move(folder)), program_(program) {}

  // A digest of the running program's build identity (its GNU build ID), or 0 where the
  // program carries none.
  static std::uint64_t RunningProgramDigest();

  // $XDG_CACHE_HOME/vantage/generated, or ~/.cache/vantage/generated; empty when neither
  // variable names an absolute folder.
  static std::filesystem::path DefaultFolder();

  // The image `name` for `inputs`: the stored one when it is sound and for exactly these
  // inputs, otherwise `build()`'s, which is then stored. `name` is a short identifier
  // (letters, digits, '_', '-').
  GeneratedImage Get(std::string_view name, std::uint64_t inputs, const std::function<GeneratedImage()>& build) const;

  // The parts of Get, for callers and tests that need them apart.
  bool Load(std::string_view name, std::uint64_t inputs, GeneratedImage* out) const;
  bool Store(std::string_view name, std::uint64_t inputs, const GeneratedImage& image) const;
  std::filesystem::path PathFor(std::string_view name) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::uint64_t Keyed(std::uint64_t inputs) const;

  std::filesystem::path folder_;
  std::uint64_t program_ = 0;
};

// The cache the game's generated art goes through; none (everything built) unless the
// program sets one. Tests leave it unset so they never touch the player's folders.
const GeneratedImageCache* GeneratedImages();
void SetGeneratedImages(const GeneratedImageCache* cache);

}  // namespace vantage::render
