// Generated art kept on disk: a hit must give exactly what a fresh build gives, and any
// entry that is not exactly right must be rebuilt rather than shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/render/generated_image_cache.h"
#include "engine/render/texture_gen.h"
#include "engine/render/ui_sprites.h"

namespace vantage::render {
namespace {

namespace fs = std::filesystem;

// Tests reach the cache in two ways: GeneratedTexture and GeneratedUiSprite use the one installed
// by SetGeneratedImages, while Get() asks cache_ directly and counts how often the image had to be
// built.
class GeneratedArtCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and test name keep parallel runs apart; the removal below clears what an
    // earlier process with the same ID may have left.
    folder_ = fs::temp_directory_path() /
              ("vantage_art_cache_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    cache_ = std::make_unique<GeneratedImageCache>(folder_ / "generated");
    SetGeneratedImages(cache_.get());
  }
  void TearDown() override {
    // Uninstalled while cache_ is still alive, since the installed pointer is a raw one.
    SetGeneratedImages(nullptr);
    fs::remove_all(folder_);
  }
  int Entries() const {
    int n = 0;
    std::error_code ec;
    // Given an error code, the iterator of a missing folder equals the end iterator, so the count
    // is 0 rather than an exception.
    for (const auto& e : fs::directory_iterator(cache_->folder(), ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // Counts the builds behind a Get.
  GeneratedImage Get(std::string_view name, std::uint64_t inputs, int* builds) {
    return cache_->Get(name, inputs, [&] {
      ++*builds;
      // inputs doubles as the seed, so other inputs give other pixels. The 0.25 is there to check
      // that the values are stored along with the image.
      return GeneratedImage{GenerateTexture(TextureKind::Brick, 32, static_cast<std::uint32_t>(inputs)), {0.25f}};
    });
  }

  fs::path folder_;
  std::unique_ptr<GeneratedImageCache> cache_;
};

TEST_F(GeneratedArtCache, AHitGivesTheSamePixelsAsAFreshBuild) {
  for (int pass = 0; pass < 2; ++pass) {  // the first pass fills the cache, the second reads it
    SCOPED_TRACE(pass == 0 ? "cold" : "warm");
    for (TextureKind kind : {TextureKind::BuildingWindows, TextureKind::Grass}) {
      // GenerateTexture and GenerateUiSprite build directly and serve as the reference for the
      // cached calls beside them.
      const Image fresh = GenerateTexture(kind, 64, 3);
      const Image got = GeneratedTexture(kind, 64, 3);
      EXPECT_EQ(got.width, fresh.width);
      EXPECT_TRUE(got.rgba == fresh.rgba) << TextureKindName(kind);
    }
    for (const std::string& name : UiSpriteNames()) {
      UiSprite fresh, got;
      ASSERT_TRUE(GenerateUiSprite(name, &fresh));
      ASSERT_TRUE(GeneratedUiSprite(name, &got)) << name;
      EXPECT_EQ(got.image.width, fresh.image.width) << name;
      EXPECT_EQ(got.image.height, fresh.image.height) << name;
      EXPECT_TRUE(got.image.rgba == fresh.image.rgba) << name;
      EXPECT_EQ(got.slice, fresh.slice) << name;
      EXPECT_EQ(got.slice_units, fresh.slice_units) << name;
    }
  }
  // One entry for each of the two textures and each sprite; the warm pass added none.
  EXPECT_EQ(Entries(), 2 + static_cast<int>(UiSpriteNames().size()));
  UiSprite unknown;
  EXPECT_FALSE(GeneratedUiSprite("icon_does_not_exist", &unknown));
}

TEST_F(GeneratedArtCache, ADamagedOrStaleEntryIsRebuiltAndReplaced) {
  int builds = 0;
  const GeneratedImage first = Get("brick", 5, &builds);
  ASSERT_EQ(builds, 1);
  Get("brick", 5, &builds);
  ASSERT_EQ(builds, 1) << "a sound entry was not used";
  const fs::path path = cache_->PathFor("brick");
  const auto size = fs::file_size(path);

  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // The cases run in order on the same file, each starting from the entry rebuilt after the one
  // before. The lambdas capture by reference, so path and size must outlive the loop.
  const Case cases[] = {
      {"a flipped pixel byte",
       [&] {
         // Opened for both reading and writing, which keeps the contents; out alone would empty
         // the file.
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(static_cast<std::streamoff>(size - 10));
         const char was = static_cast<char>(f.get());
         // get() moved the position on by one, so it is set back to overwrite the same byte. XOR
         // with a nonzero value is certain to change it.
         f.seekp(static_cast<std::streamoff>(size - 10));
         f.put(static_cast<char>(was ^ 0x5a));
       }},
      {"a cut-off file", [&] { fs::resize_file(path, size - 100); }},
      {"bytes after the end",
       [&] {
         std::ofstream f(path, std::ios::app | std::ios::binary);
         f << "more";
       }},
      {"a header only", [&] { fs::resize_file(path, 16); }},
      {"an empty file", [&] { fs::resize_file(path, 0); }},
      {"another file's name", [&] { fs::copy_file(cache_->PathFor("other"), path, fs::copy_options::overwrite_existing); }},
  };
  int other_builds = 0;
  // Stored before the loop because the last case copies this file over brick's. That copy is a
  // whole entry, so only what it says about itself can give it away.
  Get("other", 9, &other_builds);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const int before = builds;
    const GeneratedImage got = Get("brick", 5, &builds);
    EXPECT_EQ(builds, before + 1) << "a bad entry was trusted";
    EXPECT_TRUE(got.image.rgba == first.image.rgba);
    EXPECT_EQ(got.values, first.values);
    EXPECT_EQ(fs::file_size(path), size) << "the entry was not replaced";
    // Asking again must not build, which shows the rebuilt entry was stored and can be read.
    Get("brick", 5, &builds);
    EXPECT_EQ(builds, before + 1) << "the replacement is not sound";
  }

  // Changed inputs (a new generator version, size or seed) miss and take the entry over.
  const GeneratedImage changed = Get("brick", 6, &builds);
  // 1 first build, 6 for the damaged files and 1 for the new inputs make 8.
  EXPECT_EQ(builds, 2 + static_cast<int>(std::size(cases)));
  EXPECT_FALSE(changed.image.rgba == first.image.rgba);
  Get("brick", 5, &builds);
  // A name has a single entry, so storing inputs 6 displaced inputs 5, and going back costs a
  // ninth build.
  EXPECT_EQ(builds, 3 + static_cast<int>(std::size(cases)));
  // No temporary files are left behind.
  EXPECT_EQ(Entries(), 2);
}

TEST_F(GeneratedArtCache, EntriesStoredByAnotherBuildAreStale) {
  const GeneratedImage image{GenerateTexture(TextureKind::Brick, 16, 5), {}};
  // Three caches over one folder that differ only in the build key, 11, 12 or none given, so a
  // miss below can only come from the key.
  const GeneratedImageCache this_build(cache_->folder(), 11), other_build(cache_->folder(), 12),
      unkeyed(cache_->folder());
  ASSERT_TRUE(this_build.Store("brick", 5, image));
  GeneratedImage got;
  EXPECT_TRUE(this_build.Load("brick", 5, &got));
  EXPECT_FALSE(other_build.Load("brick", 5, &got)) << "another build's art was trusted";
  EXPECT_FALSE(unkeyed.Load("brick", 5, &got));

#if !defined(__EMSCRIPTEN__)
  // This test program has a build ID of its own, read the same each time.
  const std::uint64_t running = GeneratedImageCache::RunningProgramDigest();
  EXPECT_NE(running, 0u);
  EXPECT_EQ(running, GeneratedImageCache::RunningProgramDigest());
#endif
}

TEST_F(GeneratedArtCache, AFolderThatCannotBeWrittenStillGivesTheImage) {
  // A plain file at the cache's folder path makes creating the folder fail. It lies beside
  // folder_, not in it, so TearDown() does not remove it and the test has to.
  std::ofstream(folder_.string() + "_blocker") << "a file where the folder should be";
  const GeneratedImageCache blocked(folder_.string() + "_blocker");
  int builds = 0;
  for (int i = 0; i < 2; ++i) {
    const GeneratedImage got = blocked.Get("brick", 5, [&] {
      ++builds;
      return GeneratedImage{GenerateTexture(TextureKind::Brick, 32, 5), {}};
    });
    EXPECT_EQ(got.image.width, 32);
  }
  // Nothing could be stored, so both calls had to build.
  EXPECT_EQ(builds, 2);
  fs::remove(folder_.string() + "_blocker");

  // No cache folder at all keeps nothing and still builds.
  const GeneratedImageCache none{fs::path()};
  EXPECT_EQ(none.Get("brick", 5, [] { return GeneratedImage{GenerateTexture(TextureKind::Brick, 16, 5), {}}; })
                .image.width,
            16);
  // Names that could leave the folder are never used as files.
  EXPECT_FALSE(cache_->Store("../escape", 1, GeneratedImage{GenerateTexture(TextureKind::Brick, 16, 5), {}}));
  // From the cache's folder, generated, the name ../escape would lead here, one level up.
  EXPECT_FALSE(fs::exists(folder_ / "escape.img"));
}

TEST(GeneratedArtCacheFolder, FollowsTheXdgRule) {
  const char* saved_xdg = std::getenv("XDG_CACHE_HOME");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string xdg_copy = saved_xdg ? saved_xdg : "";
  const char* saved_home = std::getenv("HOME");
  const std::string home_copy = saved_home ? saved_home : "";
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CACHE_HOME", "/var/cache/player", 1);
  // The XDG variable wins while HOME is set as well.
  EXPECT_EQ(GeneratedImageCache::DefaultFolder(), fs::path("/var/cache/player/vantage/generated"));
  setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored, as the rule says
  EXPECT_EQ(GeneratedImageCache::DefaultFolder(), fs::path("/home/player/.cache/vantage/generated"));
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(GeneratedImageCache::DefaultFolder(), fs::path("/home/player/.cache/vantage/generated"));
  unsetenv("HOME");
  // With neither variable there is no folder, and the empty path is what makes a cache keep
  // nothing.
  EXPECT_TRUE(GeneratedImageCache::DefaultFolder().empty());
  // Both variables are unset by now, so one that was not set before the test correctly stays
  // unset.
  if (saved_xdg) setenv("XDG_CACHE_HOME", xdg_copy.c_str(), 1);
  if (saved_home) setenv("HOME", home_copy.c_str(), 1);
}

}  // namespace
}  // namespace vantage::render
