// The player hears about save trouble on screen: a save that could not be used at start,
// and progress that stops reaching the disk (and starts again), while play goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/game_app.h"
#include "engine/prefs/pref_store.h"
#include "game/platform/platform_overlay.h"
#include "game/platform/save_notices.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using ::testing::HasSubstr;
using game::PlatformOverlay;
using game::StaticVariables;

class SaveNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantage-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }
  void Start() {
    AppOptions options;
    options.data_dir = dir_;
    app_ = std::make_unique<GameApp>(options);
    std::string error;
    ASSERT_TRUE(app_->Start(error)) << error;
    Frames(2);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app_->Step();
  }
  // The game's saves are written by the store's worker: wait until it is idle, as a
  // player would over the next frames.
  void SavesSettle() { app_->engine().prefs().WaitForSaves(); }
  std::vector<std::string> Toasts() const {
    return PlatformOverlay::Instance ? PlatformOverlay::Instance->toasts_shown() : std::vector<std::string>{};
  }
  std::string Save() const { return dir_ + "/save.prefs"; }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::string dir_;
  std::unique_ptr<GameApp> app_;
};

TEST_F(SaveNoticesTest, ADamagedSaveIsKeptAsideAndThePlayerIsTold) {
  std::ofstream(Save()) << "coins=900\n";
  Start();
  ASSERT_EQ(Toasts().size(), 1u);
  EXPECT_THAT(Toasts()[0], HasSubstr("Your save could not be read"));
  EXPECT_THAT(Toasts()[0], HasSubstr("kept as save.prefs.damaged"));
  StaticVariables::iTotalCoins(40);
  Frames(2);
  EXPECT_EQ(Bytes(Save() + ".damaged"), "coins=900\n") << "the damaged save is never written over";
  EXPECT_EQ(Toasts().size(), 1u) << "told once";
}

TEST_F(SaveNoticesTest, FailingSavesAreToldOnceWhilePlayGoesOnAndTheNextSaveRetries) {
  Start();
  StaticVariables::iTotalCoins(100);
  SavesSettle();
  EXPECT_TRUE(Toasts().empty());
  // A folder where the new save is written fails every save, as a full disk would.
  std::filesystem::create_directory(Save() + ".tmp");
  StaticVariables::iTotalCoins(150);
  SavesSettle();
  Frames(1);
  StaticVariables::iTotalCoins(200);
  SavesSettle();
  Frames(1);
  ASSERT_EQ(Toasts().size(), 1u) << "one message, not one per save";
  EXPECT_THAT(Toasts()[0], HasSubstr("Progress is not being saved"));
  EXPECT_EQ(StaticVariables::iTotalCoins(), 200) << "play goes on with the progress of this run";
  EXPECT_EQ(OpenFilePrefStore(Save())->GetInt("ZR_TotalCoins"), 100) << "the old save survives";

  std::filesystem::remove(Save() + ".tmp");
  StaticVariables::iSoundStatus(0);
  SavesSettle();
  Frames(240);  // toasts take their turns on screen
  ASSERT_EQ(Toasts().size(), 2u);
  EXPECT_EQ(Toasts()[1], game::kSavingAgainToast);
  EXPECT_EQ(OpenFilePrefStore(Save())->GetInt("ZR_TotalCoins"), 200) << "the retry wrote the whole run";
}

}  // namespace
}  // namespace vantage::testing
