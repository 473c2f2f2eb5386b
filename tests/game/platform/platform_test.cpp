// Platform services: the facade's requests, answers and queries, the desktop services
// behind it (toasts, clipboard, browser), the advert manager and the house adverts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "engine/input/input_state.h"
#include "engine/platform/ad_service.h"
#include "engine/platform/device.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/ui.h"
#include "game/platform/ad_manager.h"
#include "game/platform/desktop_interface_handler.h"
#include "game/platform/platform_overlay.h"
#include "game/platform/platform_settings.h"
#include "tests/game/game_fixture.h"

namespace vantage::testing {
namespace {

using game::AdManager;
using game::eADS_STATE;
using game::eBUTTON_CALL_STATE;
using game::eVIDEO_ADS_STATE;
using game::ExternalInterfaceHandler;
using game::PlatformOverlay;
using K = eBUTTON_CALL_STATE;

// Log lines the game writes while a test runs.
class LogCapture {
 public:
  // The sink captures `this`, so the object must stay where it was built for as long as it lives.
  // Verbose logging is switched on first, for the whole life of the capture.
  LogCapture() {
    log::SetVerbose(true);
    log::SetSink([this](LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); });
  }
  // Puts back an empty sink and quiet logging, not whatever was set before. Two captures alive at
  // once would therefore not nest: the inner one, on leaving, would also silence the outer one.
  ~LogCapture() {
    log::SetSink({});
    log::SetVerbose(false);
  }
  // Compares whole lines and ignores the level. A test that cares about the level, such as the
  // "Show Ad" count, has to walk `lines` itself.
  bool Has(const std::string& text) const {
    for (const auto& l : lines)
      if (l.second == text) return true;
    return false;
  }
  std::vector<std::pair<LogLevel, std::string>> lines;
};

// Nothing here starts the game by itself. Each test calls Start first, except the one that counts
// launches, which builds its own GameApp because it needs a data directory that outlives the app.
class PlatformTest : public GameFixture {
 protected:
  // The game as launched: the splash first, which holds no platform services.
  void Start() { StartGame(); }
  // The default facade on an entity of its own (it becomes the instance).
  ExternalInterfaceHandler& DefaultFacade() {
    Entity& e = engine().CreateEntity("DefaultFacade");
    return *e.Add<ExternalInterfaceHandler>();
  }
  std::string Text(const char* name) {
    Entity* e = engine().FindEntity(name);
    return e && e->Get<UIText>() ? e->Get<UIText>()->text : "<none>";
  }
  // Turns seconds into frames at 60 a second. The added 0.5 rounds to the nearest frame, so a
  // product like 1.3f * 60 that lands a hair under 78 still gives 78 frames and not 77.
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
  // The cast is to a reference, so it throws std::bad_cast when another AdService is installed. Do
  // not call it in a test that has put a RecordingAdService in place.
  game::HouseAdService& House() { return dynamic_cast<game::HouseAdService&>(engine().Service<AdService>()); }
  // Gives the live settings by reference. Tests write to them after the game has started and
  // expect the very next request to follow the new values.
  game::PlatformSettings& Settings() { return game::PlatformSettingsOf(engine()); }
  // The history of toasts that have come up, oldest first, including those already gone. A toast
  // still waiting in the queue is not in it yet. Before the overlay exists the list is empty.
  std::vector<std::string> Toasts() { return PlatformOverlay::Instance ? PlatformOverlay::Instance->toasts_shown() : std::vector<std::string>{}; }
};

// ------------------------------------------------------------------ the default facade

TEST_F(PlatformTest, RequestsThatExpectAnAnswerAreAnsweredAtOnceTheOthersKeepTheirCallback) {
  Start();
  // What one request should do: whether the callback runs within the call, and the line logged
  // after the "::kind" line. A null line means that the kind line is the only one.
  struct Row {
    K kind;
    bool answered;
    const char* line;
  };
  const Row rows[] = {
      {K::CoinVideoAds, false, "************* COIN VIDEO Success:"},
      {K::ResumeVideoAds, true, "************* RESUME VIDEO Success:"},
      {K::MoreGames, false, "************* MORE GAMES Success:"},
      {K::FBShare, true, "************* FBSHARE Success:"},
      {K::Rate, true, "************* Rate Success:"},
      {K::GiftBox, false, "************* Gift Box Success:"},
      {K::YouTubeSubscribe, false, "************* Subscribe Success:"},
      {K::SignIn, false, nullptr},
      {K::AdsState, false, nullptr},
  };
  ExternalInterfaceHandler& f = DefaultFacade();
  for (const Row& r : rows) {
    SCOPED_TRACE(game::ButtonCallStateName(r.kind));
    // A new capture for every row, so that the line count below belongs to this one request.
    LogCapture log;
    std::vector<K> answers;
    // An unanswered row leaves its callback stored, and that callback refers to the `answers` of
    // an iteration that has ended. Dropping it here also means that what is found stored after the
    // request was put there by this row.
    f.OnInterfaceCallback = nullptr;
    f.OnExternalCallFromGame(r.kind, [&](K k) { answers.push_back(k); });
    EXPECT_EQ(f.button_state(), r.kind);
    EXPECT_TRUE(log.Has(std::string("::") + game::ButtonCallStateName(r.kind)));
    if (r.line) {
      EXPECT_TRUE(log.Has(r.line));
    }
    // An exact count, so an extra line fails as surely as a missing one: the kind line plus the
    // success line make two, the kind line alone makes one.
    EXPECT_EQ(log.lines.size(), r.line ? 2u : 1u);
    EXPECT_EQ(answers, r.answered ? std::vector<K>{r.kind} : std::vector<K>{});
    EXPECT_EQ(static_cast<bool>(f.OnInterfaceCallback), !r.answered) << "an answer consumes the callback";
  }
}

TEST_F(PlatformTest, AnEmptyCallbackKeepsTheStoredOneAndEveryAnswerClearsIt) {
  Start();
  ExternalInterfaceHandler& f = DefaultFacade();
  std::vector<K> first, second;
  f.OnExternalCallFromGame(K::GiftBox, [&](K k) { first.push_back(k); });
  // The request without a callback still moves the button state on to MoreGames. That is why the
  // gift box's callback, run by the next answer, receives MoreGames and not GiftBox.
  f.OnExternalCallFromGame(K::MoreGames);  // no callback: the gift box's stays
  ASSERT_TRUE(f.OnInterfaceCallback);
  f.OnReturn(K::None, "ignored");
  EXPECT_EQ(first, std::vector<K>{K::MoreGames}) << "None answers with the kind of the last request";
  EXPECT_FALSE(f.OnInterfaceCallback);

  f.OnReturn(K::None, "");  // nothing stored: nothing happens
  EXPECT_FALSE(f.OnInterfaceCallback);

  f.OnExternalCallFromGame(K::GiftBox, [&](K k) { first.push_back(k); });
  f.OnExternalCallFromGame(K::YouTubeSubscribe, [&](K k) { second.push_back(k); });  // replaces it
  f.OnReturn(K::Rate, "");
  EXPECT_EQ(first, std::vector<K>{K::MoreGames});
  EXPECT_EQ(second, std::vector<K>{K::Rate}) << "an explicit kind is passed on as it is";

  // A callback that makes a new request keeps the new request's callback.
  f.OnExternalCallFromGame(K::GiftBox, [&](K) { f.OnExternalCallFromGame(K::MoreGames, [&](K k) { second.push_back(k); }); });
  // The first answer runs the outer callback, which stores a new one while it is being called.
  // This works only if the stored callback is taken out before the call; clearing it afterwards
  // would wipe the new one, and the second answer would find nothing.
  f.OnReturn(K::None, "");
  ASSERT_TRUE(f.OnInterfaceCallback);
  f.OnReturn(K::None, "");
  EXPECT_EQ(second.back(), K::MoreGames);
}

TEST_F(PlatformTest, OnlyAResumeVideoAnswersTheCallbackOfAVideoAndEverySuccessClearsIt) {
  Start();
  ExternalInterfaceHandler& f = DefaultFacade();
  std::vector<K> answers;
  // The resume request itself is answered at once, so its success finds nothing stored.
  f.OnExternalCallFromGame(K::ResumeVideoAds, [&](K k) { answers.push_back(k); });
  f.OnVideoAdsViewSuccess(eVIDEO_ADS_STATE::ResumeGame);
  EXPECT_EQ(answers, std::vector<K>{K::ResumeVideoAds});

  // A callback left by a placement request is the one a resume success answers.
  LogCapture log;
  f.OnAdsRelatedCalls(eADS_STATE::ResumePage, 3, [&](K k) { answers.push_back(k); });
  EXPECT_EQ(f.button_state(), K::AdsState);
  EXPECT_TRUE(log.Has("Ads State::ResumePage"));
  EXPECT_TRUE(log.Has("************* Resume Page Ads Success:"));
  EXPECT_EQ(answers.size(), 1u) << "a placement request is not answered";
  f.OnVideoAdsViewSuccess(eVIDEO_ADS_STATE::ResumeGame);
  EXPECT_EQ(answers, (std::vector<K>{K::ResumeVideoAds, K::ResumeVideoAds}));
  EXPECT_TRUE(log.Has("TYPE ::ResumeGame"));

  // Shows the other half of the rule with a fresh callback stored: the coin success must leave
  // `answers` at two entries and yet empty the slot, so a later answer cannot reach a callback
  // meant for an earlier video.
  f.OnAdsRelatedCalls(eADS_STATE::LevelFailed, 3, [&](K k) { answers.push_back(k); });
  f.OnVideoAdsViewSuccess(eVIDEO_ADS_STATE::Coin);
  EXPECT_EQ(answers.size(), 2u) << "a coin video calls nothing";
  EXPECT_FALSE(f.OnInterfaceCallback) << "and still clears the callback";
}

TEST_F(PlatformTest, GameServiceRequestsLogTheirLinesAndIgnoreOtherKinds) {
  Start();
  ExternalInterfaceHandler& f = DefaultFacade();
  // The number passed in, 1200, appears only in the lines of the two submit kinds, joined on
  // without a space. A null line means that the kind is ignored and nothing at all may be logged.
  const std::pair<K, const char*> rows[] = {
      {K::SignIn, "SIGN IN :: SUCCESS"},
      {K::ShowLeaderboard, "************* Show Achievement Success:"},
      {K::ShowAchievement, "************* Show Achievement Success:"},
      {K::SubmitScore, "************* Submit Score Success:1200"},
      {K::SubmitAchievement, "************* Show Achievement Success:1200"},
      {K::Rate, nullptr},
      {K::None, nullptr},
  };
  for (const auto& [kind, line] : rows) {
    LogCapture log;
    f.OnPGSRelatedCalls(kind, 1200);
    if (line) {
      EXPECT_TRUE(log.Has(line)) << game::ButtonCallStateName(kind);
    } else {
      EXPECT_TRUE(log.lines.empty()) << game::ButtonCallStateName(kind);
    }
  }
}

TEST_F(PlatformTest, TheQueriesGiveTheirFixedAnswers) {
  Start();
  ExternalInterfaceHandler& f = DefaultFacade();
  // Written out by hand: a kind added to the enum is checked below only once it is listed here
  // too.
  const K all[] = {K::None, K::SignIn, K::ShowLeaderboard, K::ShowAchievement, K::SubmitScore,
                   K::SubmitAchievement, K::CoinVideoAds, K::ResumeVideoAds, K::MoreGames, K::FBShare,
                   K::Rate, K::GiftBox, K::YouTubeSubscribe, K::AdsState};
  for (K k : all) {
    // Always signed in, and the rate button always stays.
    EXPECT_EQ(f.getSocialButtonStatus(k), k == K::SignIn) << game::ButtonCallStateName(k);
    // Of all kinds and levels from 0 to 26, just two pairs give true: FBShare at level 5 and Rate
    // at level 2. The bounds on both sides catch a test for "from this level on" in place of
    // equality.
    for (int level = 0; level <= 26; ++level)
      EXPECT_EQ(f.getRateShareStatus(k, level), (k == K::FBShare && level == 5) || (k == K::Rate && level == 2))
          << game::ButtonCallStateName(k) << " level " << level;
  }
  std::set<std::string> badges;
  // Enough draws to see all four badges. If they are equally likely, the chance that 200 draws
  // miss one is about 4 * 0.75^200, or some 4e-25, so the test does not fail by bad luck.
  for (int i = 0; i < 200; ++i) badges.insert(f.getStringForPopUps(K::MoreGames));
  EXPECT_EQ(badges, (std::set<std::string>{"1", "2", "3", "4"})) << "a fresh draw each time";
  EXPECT_EQ(f.getStringForPopUps(K::FBShare), "Like PlayingVantage Please Share your happiness!!");
  EXPECT_EQ(f.getStringForPopUps(K::Rate), "Like PlayingVantage Please Rate Us!!");
  EXPECT_EQ(f.getStringForPopUps(K::GiftBox), "");
}

TEST_F(PlatformTest, InstanceIsMadeOnFirstUseKeptAcrossScenesAndKeepsTheScreenOn) {
  Start();
  // Existing looks without creating. Both this check and the one on the sleep timeout have to come
  // before the first Instance call, which makes the entity and changes the timeout.
  EXPECT_EQ(ExternalInterfaceHandler::Existing(), nullptr);
  EXPECT_EQ(engine().device().sleep_timeout(), Device::kSystemSleep);
  ExternalInterfaceHandler* f = ExternalInterfaceHandler::Instance();
  ASSERT_NE(f, nullptr);
  EXPECT_NE(dynamic_cast<game::DesktopInterfaceHandler*>(f), nullptr) << "the game runs with the desktop services";
  EXPECT_EQ(f->entity().name(), "ExternalInterfaceHandler");
  EXPECT_EQ(engine().device().sleep_timeout(), Device::kNeverSleep);
  EXPECT_EQ(ExternalInterfaceHandler::Instance(), f);
  // Two scene changes follow, to the menu and back to the loading scene. The same pointer and a
  // count of one show that the facade was carried over and not made again or doubled.
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  engine().LoadScene("LoadingScene");
  ASSERT_TRUE(RunUntilScene("LoadingScene"));
  EXPECT_EQ(ExternalInterfaceHandler::Instance(), f);
  EXPECT_EQ(engine().FindComponents<ExternalInterfaceHandler>().size(), 1u);
}

// ------------------------------------------------------------------ desktop services

TEST_F(PlatformTest, ShareCopiesTheShareTextToTheClipboardAndSaysSo) {
  Start();
  ExternalInterfaceHandler* f = ExternalInterfaceHandler::Instance();
  std::vector<K> answers;
  f->OnExternalCallFromGame(K::FBShare, [&](K k) { answers.push_back(k); });
  EXPECT_EQ(answers, std::vector<K>{K::FBShare}) << "still answered at once";
  EXPECT_EQ(engine().device().clipboard_texts(),
            std::vector<std::string>{"Like PlayingVantage Please Share your happiness!!"});
  EXPECT_EQ(Toasts(), std::vector<std::string>{"Share text copied to the clipboard"});
  // Lets the share toast run out. Toasts show one at a time, so without the wait the gift box's
  // toast would still be queued and back() would give the share text.
  Seconds(3);
  f->OnExternalCallFromGame(K::GiftBox);
  EXPECT_EQ(Toasts().back(), "Your gift is the daily bonus: come back every day") << "the button is never dead";
}

// A device whose browser cannot be reached, as on a desktop without xdg-open.
class NoBrowserDevice : public Device {
 public:
  bool OpenAddress(const std::string&) override { return false; }
  // The clipboard fails as well, so one device serves for both failure messages: the page that
  // cannot be opened and the share text that cannot be copied.
  bool SetClipboardText(const std::string&) override { return false; }
};

TEST_F(PlatformTest, StorePagesOpenOnlyTheListedAddressesAndSayWhenTheyCannot) {
  Start();
  ExternalInterfaceHandler* f = ExternalInterfaceHandler::Instance();
  // As shipped no page is listed: nothing is opened and the player is told.
  Settings().rate_address.clear();
  Settings().more_games_address.clear();
  f->OnExternalCallFromGame(K::Rate);
  f->OnExternalCallFromGame(K::MoreGames);
  EXPECT_TRUE(engine().device().opened_addresses().empty());
  EXPECT_EQ(Toasts().size(), 1u) << "one toast at a time";
  // The second request was queued behind the first toast. Three seconds is longer than a toast
  // lasts, so by now the queued one has come up and joined the history.
  Seconds(3);
  EXPECT_EQ(Toasts(), (std::vector<std::string>{"The rating page is not available in this version",
                                               "The more games page is not available in this version"}));

  Settings().rate_address = "https://store.example/vantage";
  Settings().more_games_address = "https://store.example/maker";
  Settings().channel_address = "https://video.example/vantage";
  f->OnExternalCallFromGame(K::Rate);
  f->OnExternalCallFromGame(K::MoreGames);
  f->OnExternalCallFromGame(K::YouTubeSubscribe);
  EXPECT_EQ(engine().device().opened_addresses(),
            (std::vector<std::string>{"https://store.example/vantage", "https://store.example/maker",
                                      "https://video.example/vantage"}));
  EXPECT_EQ(Toasts().size(), 2u) << "an opened page needs no toast";

  Seconds(3);
  // Swaps the device under a facade that already exists, so the facade has to ask the engine for
  // its device at each request and not keep a pointer. The list of opened addresses is read before
  // the swap because the new device starts with its own.
  engine().set_device(std::make_unique<NoBrowserDevice>());
  f->OnExternalCallFromGame(K::Rate);
  f->OnExternalCallFromGame(K::FBShare);
  Seconds(3);
  EXPECT_EQ(Toasts().back(), "Could not copy the share text to the clipboard");
  // The two failures queue in the order of the requests: the rating page's toast came first, and
  // after three seconds the clipboard's is the newest, which leaves the rating page second from
  // the end.
  EXPECT_EQ(Toasts()[Toasts().size() - 2], "Could not open the rating page: no web browser was found");
}

TEST(DeviceAddressTest, OnlyPlainWebAddressesAreOpened) {
  const std::pair<const char*, bool> rows[] = {
      {"https://store.example/app?id=com.vantage", true},
      {"http://example.org/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"ftp://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\"; rm -rf ~", false},
      {"https://example.org/$(reboot)`x`", false},
      {"https://example.org/\n", false},
      {"", false},
  };
  for (const auto& [url, ok] : rows) {
    // A new device per row keeps the history to one address. A refused address must both return
    // false and stay out of the history.
    Device d;
    EXPECT_EQ(d.OpenAddress(url), ok) << url;
    EXPECT_EQ(d.opened_addresses().size(), ok ? 1u : 0u) << url;
  }
}

// ------------------------------------------------------------------ the settings file

TEST(PlatformSettingsTest, TheShippedFileLoadsAndBadFilesNameTheirField) {
  game::PlatformSettings shipped;
  std::string error;
  ASSERT_TRUE(game::PlatformSettings::Load(std::string(VANTAGE_TEST_ASSET_DIR) + "/" +
                                               game::PlatformSettings::kFile,
                                           shipped, error))
      << error;
  EXPECT_TRUE(shipped.house_ads);
  EXPECT_GE(shipped.interstitials.size(), 3u) << "daily bonus, rifle shop, headshot tip";

  // A small document that loads as it stands. Each row changes or adds a single value, so an error
  // can only come from that value.
  const Json base = Json::parse(R"({"houseAds": true, "addresses": {"rate": ""},
      "interstitials": [{"title": "T", "text": "X"}], "rewarded": {"title": "T", "text": "X"},
      "coinVideo": {"title": "T", "text": "X"}, "banner": {"title": "T", "text": "X"}})");
  struct Row {
    const char* pointer;
    Json value;
    // The fragment names the field at fault, down to the index inside a list, as in
    // "\"interstitials\"[0].title". The path of the file is checked separately.
    const char* expect;  // part of the error, or "" when it loads
  };
  const Row rows[] = {
      {"/addresses/rate", "https://store.example/x", ""},
      {"/addresses/rate", "file:///home", "\"addresses\".rate"},
      {"/addresses/rate", "https://a.example/ x", "\"addresses\".rate"},
      {"/addresses/shop", "https://a.example/", "unknown address"},
      {"/houseAds", "no", "\"houseAds\""},
      {"/interstitials", Json::array(), "\"interstitials\""},
      {"/interstitials/0/title", 3, "\"interstitials\"[0].title"},
      {"/coinVideo/colour", "red", "unknown field \"colour\""},
      {"/extra", 1, "\"extra\": unknown field"},
  };
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's file.
  const std::string path = (std::filesystem::temp_directory_path() / ("vantage_platform_settings_" + std::to_string(::getpid()) + ".json")).string();
  for (const Row& r : rows) {
    Json j = base;
    // Indexing by JSON pointer replaces a value that exists and creates one that does not. So
    // "/houseAds" turns a boolean into a string, while "/addresses/shop" and "/extra" add members
    // the format does not know.
    j[Json::json_pointer(r.pointer)] = r.value;
    // The stream is a temporary and closes at the end of this statement, so the whole text is in
    // the file before Load opens it. A named stream would need closing first.
    std::ofstream(path) << j.dump();
    game::PlatformSettings s;
    std::string why;
    const bool ok = game::PlatformSettings::Load(path, s, why);
    EXPECT_EQ(ok, std::string(r.expect).empty()) << r.pointer << ": " << why;
    if (!ok) {
      EXPECT_NE(why.find(path), std::string::npos) << why;
      EXPECT_NE(why.find(r.expect), std::string::npos) << why;
    }
  }
  // Reached even when rows fail, because the loop uses EXPECT and never ASSERT, which would return
  // from the test and leave the file behind.
  std::filesystem::remove(path);
}

// ------------------------------------------------------------------ the advert manager

// An advertising service that writes down what it is asked, with the game time.
class RecordingAdService : public AdService {
 public:
  explicit RecordingAdService(Engine& e) : engine_(e) {}
  // Keeps the game time of each load, not just a count, so a test can check both that a reload
  // happened and how long after the advert.
  void LoadInterstitial() override { loads.push_back(engine_.time().time); }
  void ShowInterstitial() override { ++interstitials; }
  // Ends the video as completed within the call, with no waiting and nothing on screen.
  void ShowRewarded(const std::string&, std::function<void(bool)> on_end) override {
    ++rewarded;
    if (on_end) on_end(true);
  }
  // Counts a replaced banner once whichever way the caller goes about it. Showing over the old one
  // adds one here; destroying it first adds one in DestroyBanner and clears `banner`, so nothing
  // more is added here.
  void ShowBanner() override {
    if (banner) ++destroyed;
    banner = true;
  }
  bool HasBanner() const override { return banner; }
  void DestroyBanner() override {
    ++destroyed;
    banner = false;
  }
  bool enabled() const override { return true; }
  std::vector<double> loads;
  int interstitials = 0, rewarded = 0, destroyed = 0;
  bool banner = false;

 private:
  Engine& engine_;
};

TEST_F(PlatformTest, TwoInterstitialsWithinTwoSecondsLeadToOneReloadTwoSecondsAfterTheFirst) {
  Start();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  auto owned = std::make_unique<RecordingAdService>(engine());
  // Ownership passes to the engine on the next line, so the test keeps a plain pointer for reading
  // the records. It is valid only while this service stays installed.
  RecordingAdService* recording = owned.get();
  engine().Install<AdService>(std::move(owned));
  AdManager* ads = AdManager::Instance();
  ASSERT_NE(ads, nullptr);
  LogCapture log;
  const double first = engine().time().time;
  ads->ShowInterstitial();
  Seconds(1);
  ads->ShowInterstitial();
  EXPECT_EQ(recording->interstitials, 2);
  Frames(1);
  // Steps up to the last frame before the two seconds are over, checking on the way that nothing
  // loads early. The small margin absorbs rounding in the summed frame times.
  while (engine().time().time < first + 2.0 - 1e-6) {
    EXPECT_TRUE(recording->loads.empty());
    Frames(1);
  }
  Frames(1);
  ASSERT_EQ(recording->loads.size(), 1u);
  // The tolerance is a frame and a half, 0.025 s, since a reload can only happen on a frame and
  // that frame may fall just after the two seconds.
  EXPECT_NEAR(recording->loads[0], first + 2.0, 1.5 / 60);
  // The second advert came one second after the first, so a reload of its own would be due at
  // three seconds. This runs on to about five, well past it.
  Seconds(3);
  EXPECT_EQ(recording->loads.size(), 1u) << "the first reload cancels the second";
  int show_lines = 0;
  // Adds one for each line that has both the right level and the exact text; the comparison is a
  // bool that counts as 0 or 1.
  for (const auto& [level, text] : log.lines) show_lines += level == LogLevel::Error && text == "Show Ad";
  EXPECT_EQ(show_lines, 2);

  // Banners: none to hide is nothing; a second banner replaces the first.
  ads->HideBanner();
  EXPECT_EQ(recording->destroyed, 0);
  ads->ShowBanner();
  ads->ShowBanner();
  EXPECT_EQ(recording->destroyed, 1);
  ads->HideBanner();
  EXPECT_FALSE(recording->banner);
}

TEST_F(PlatformTest, LaunchingThreeTimesCountsThreeSessionsAndTheFirstManagerWins) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("vantage_platform_sessions_" + std::to_string(::getpid()))).string();
  // Clears what a broken earlier run may have left under the same process id; a stored session
  // count would make the first launch read more than 1.
  std::filesystem::remove_all(dir);
  for (int launch = 1; launch <= 3; ++launch) {
    AppOptions o;
    o.data_dir = dir;
    app_ = std::make_unique<GameApp>(o);
    std::string error;
    ASSERT_TRUE(app_->Start(error)) << error;
    ASSERT_TRUE(RunUntilScene("MenuScene"));
    // The default of -1 tells a key that was never written from one that holds 0, which matters
    // most for "Rateclick" on the next line.
    EXPECT_EQ(engine().prefs().GetInt("sessioncount", -1), launch);
    EXPECT_EQ(engine().prefs().GetInt("Rateclick", -1), 0);
    EXPECT_TRUE(engine().prefs().HasKey("Rateclick"));
    // Ends this app before the next is built. Assigning over app_ would construct the new one
    // while the old one still lived, with two apps on the same data directory.
    app_.reset();
  }
  // Entering the start-up scene again brings a copy of the manager, which leaves.
  AppOptions o;
  o.data_dir = dir;
  app_ = std::make_unique<GameApp>(o);
  std::string error;
  ASSERT_TRUE(app_->Start(error)) << error;
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  AdManager* first = AdManager::Instance();
  engine().LoadScene("Startup");
  ASSERT_TRUE(RunUntilScene("Startup"));
  // Gives the copy time to remove itself before managers are counted. This is the fourth launch on
  // the directory, so the session count must read 4; a copy that counted too would make it 5.
  Frames(2);
  EXPECT_EQ(AdManager::Instance(), first);
  EXPECT_EQ(engine().FindComponents<AdManager>().size(), 1u);
  EXPECT_EQ(engine().prefs().GetInt("sessioncount", -1), 4) << "the copy counts no launch";
  app_.reset();
  std::filesystem::remove_all(dir);
}

TEST_F(PlatformTest, InstanceIsNoneUntilASceneHoldsAManagerAndRatingCountsOnlyAnOpenedPage) {
  Start();  // the splash holds no manager
  EXPECT_EQ(AdManager::Instance(), nullptr);
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  AdManager* ads = AdManager::Instance();
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->PackageName, "com.vantage.sniper");
  Settings().rate_address.clear();
  ads->RateUS();
  // Launch already stored 0 under this key, so the check is that the count did not move. After the
  // address is set, one RateUS makes it 1, and ShowMoregames opens its page without adding to it.
  EXPECT_EQ(engine().prefs().GetInt("Rateclick", -1), 0) << "no page was opened";
  Settings().rate_address = "https://store.example/vantage";
  Settings().more_games_address = "https://store.example/maker";
  ads->RateUS();
  ads->ShowMoregames();
  EXPECT_EQ(engine().prefs().GetInt("Rateclick", -1), 1);
  EXPECT_EQ(engine().device().opened_addresses(),
            (std::vector<std::string>{"https://store.example/vantage", "https://store.example/maker"}));
}

// ------------------------------------------------------------------ house adverts

TEST_F(PlatformTest, AnInterstitialPausesPlayAndBlocksInputThenRestoresBothExactly) {
  Start();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  // Zero is among the scales because a page that was already paused must stay paused when the card
  // closes. A card that simply set the scale back to 1 would pass with the last value alone.
  for (float scale : {0.5f, 0.0f, 1.0f}) {
    SCOPED_TRACE(scale);
    engine().set_time_scale(scale);
    House().LoadInterstitial();
    House().ShowInterstitial();
    ASSERT_TRUE(Active("btn_AdClose"));
    EXPECT_FALSE(Text("AdTitle").empty());
    EXPECT_EQ(engine().time().scale, 0.0f);
    // The game underneath sees nothing of what the player does.
    ScriptedEvent key;
    key.type = ScriptedEvent::Type::KeyDown;
    // Timed for the next frame, which is the one that Frames(1) runs.
    key.frame = engine().time().frame + 1;
    key.key = "space";
    app_->scripted_input().Add(key);
    Frames(1);
    EXPECT_TRUE(engine().input().blocked());
    EXPECT_FALSE(engine().input().GetKeyDown("space"));
    // The raw frame still holds the key. This shows that the press did arrive and was kept from
    // the game, so the check above does not pass merely because the event was lost.
    EXPECT_TRUE(engine().input().raw_frame().keys_down == std::vector<std::string>{"space"});
    Seconds(10);
    EXPECT_TRUE(Active("btn_AdClose")) << "an interstitial stays until it is closed";
    Click("btn_AdClose");
    EXPECT_FALSE(Active("btn_AdClose"));
    EXPECT_EQ(engine().time().scale, scale);
    EXPECT_FALSE(engine().input().blocked());
  }
  EXPECT_EQ(game::DumpAds(engine())["interstitials"], 3);

  // A scale set under the card (a scene that starts itself) is the one given back.
  House().LoadInterstitial();
  House().ShowInterstitial();
  // The new scale is remembered and not applied: it reads 0 after the next frame and 0.75 once the
  // card closes. Giving back the value from before the card, 1, would undo what the scene asked
  // for.
  engine().set_time_scale(0.75f);
  Frames(1);
  EXPECT_EQ(engine().time().scale, 0.0f) << "play stays held";
  Click("btn_AdClose");
  EXPECT_EQ(engine().time().scale, 0.75f);
}

TEST_F(PlatformTest, ARewardedVideoRunsFiveSecondsOnUnscaledTimeAndCanBeSkipped) {
  Start();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  std::vector<bool> ends;
  House().ShowRewarded("", [&](bool completed) { ends.push_back(completed); });
  ASSERT_TRUE(Active("btn_AdSkip"));
  EXPECT_EQ(Text("AdCountdown"), "Video ends in 5 s");
  Seconds(2.5f);
  Entity* bar = engine().FindEntity("AdProgress");
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(bar->Get<UIImage>()->fill_amount, 0.5f, 0.02f);
  // 2.5 of the 5 seconds remain and the text says 3, so the countdown rounds up and does not reach
  // 0 while the video still runs.
  EXPECT_EQ(Text("AdCountdown"), "Video ends in 3 s");
  // 2.5 + 2.4 makes 4.9 s, just short of the end, so nothing may be reported yet. The next 0.2 s
  // carries it to 5.1 s and the callback runs once with true.
  Seconds(2.4f);
  EXPECT_TRUE(ends.empty());
  Seconds(0.2f);
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_FALSE(Active("btn_AdSkip"));
  EXPECT_EQ(engine().time().scale, 1.0f);

  House().ShowRewarded("", [&](bool completed) { ends.push_back(completed); });
  Seconds(1);
  Click("btn_AdSkip");
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
  // A skipped video counts as shown but not as completed, hence two against one.
  EXPECT_EQ(game::DumpAds(engine()), (Json{{"interstitials", 0}, {"rewarded", 2}, {"rewardedCompleted", 1}, {"banner", false}}));
}

TEST_F(PlatformTest, WithHouseAdsOffNothingIsShownAndAVideoCompletesAtOnce) {
  Start();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  Settings().house_ads = false;
  AdManager* ads = AdManager::Instance();
  ads->ShowInterstitial();
  ads->ShowBanner();
  ads->ShowRewarded();
  Frames(1);
  EXPECT_FALSE(Active("btn_AdClose"));
  EXPECT_FALSE(Active("btn_AdSkip"));
  EXPECT_FALSE(Active("HouseBanner"));
  EXPECT_EQ(engine().time().scale, 1.0f);
  // The video counts as both shown and completed although no card came up, so a caller waiting for
  // its end is not left hanging. The interstitial and the banner leave no trace.
  EXPECT_EQ(game::DumpAds(engine()), (Json{{"interstitials", 0}, {"rewarded", 1}, {"rewardedCompleted", 1}, {"banner", false}}));
  // The free-coins button then says that no video is shown.
  const int coins = game::StaticVariables::iTotalCoins();
  ExternalInterfaceHandler::Instance()->OnExternalCallFromGame(K::CoinVideoAds);
  EXPECT_EQ(Toasts(), std::vector<std::string>{"No video is shown: coins come from levels, headshots and the daily bonus"});
  EXPECT_EQ(game::StaticVariables::iTotalCoins(), coins);
}

TEST_F(PlatformTest, TheCoinVideoExplainsHowCoinsAreEarnedAndPaysNothing) {
  Start();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  const int coins = game::StaticVariables::iTotalCoins();
  LogCapture log;
  ExternalInterfaceHandler::Instance()->OnExternalCallFromGame(K::CoinVideoAds);
  ASSERT_TRUE(Active("btn_AdSkip"));
  EXPECT_EQ(Text("AdTitle"), Settings().coin_video.title);
  EXPECT_NE(Text("AdText").find("pays no coins"), std::string::npos);
  Seconds(5.2f);
  EXPECT_FALSE(Active("btn_AdSkip"));
  // This line is the one logged by OnVideoAdsViewSuccess, so the finished video was reported back
  // through the facade. The unchanged coin total therefore means that the success itself pays
  // nothing.
  EXPECT_TRUE(log.Has("TYPE ::Coin"));
  EXPECT_EQ(game::StaticVariables::iTotalCoins(), coins);
  EXPECT_EQ(game::DumpAds(engine())["rewardedCompleted"], 1);
}

TEST_F(PlatformTest, TheTestPageShowsABannerThatPausesNothingAndCallsTheOtherKinds) {
  Start();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  AdManager::Instance()->HideBanner();  // none up: nothing happens
  EXPECT_FALSE(Active("HouseBanner"));
  Entity& page = engine().CreateEntity("AdTestPage");
  auto* test = page.Add<game::testmenu>();
  // The page needs one frame to start, and its banner comes up then without any call from the
  // test.
  Frames(1);
  EXPECT_TRUE(Active("HouseBanner"));
  EXPECT_EQ(Text("BannerTitle"), Settings().banner.title);
  EXPECT_EQ(engine().time().scale, 1.0f) << "a banner pauses nothing";
  EXPECT_FALSE(engine().input().blocked());
  test->Showmainad();
  // Asked for while the card is still up, so it queues. Closing the card brings up the video at
  // once, with the time scale at 0 throughout, and only the end of the video lets play run again.
  test->showrewardad();
  EXPECT_TRUE(Active("btn_AdClose"));
  EXPECT_FALSE(Active("btn_AdSkip")) << "the video waits for the card before it";
  Click("btn_AdClose");
  EXPECT_TRUE(Active("btn_AdSkip"));
  EXPECT_EQ(engine().time().scale, 0.0f) << "still held for the video";
  Click("btn_AdSkip");
  EXPECT_EQ(engine().time().scale, 1.0f);
  EXPECT_EQ(game::DumpAds(engine()), (Json{{"interstitials", 1}, {"rewarded", 1}, {"rewardedCompleted", 0}, {"banner", true}}));
  AdManager::Instance()->HideBanner();
  Frames(1);
  EXPECT_FALSE(Active("HouseBanner"));
  EXPECT_EQ(game::DumpAds(engine())["banner"], false);
}

TEST_F(PlatformTest, ToastsQueueAndFadeOverEveryScene) {
  Start();
  ExternalInterfaceHandler* f = ExternalInterfaceHandler::Instance();
  engine().set_time_scale(0);  // a paused page: toasts run on regardless
  f->ShowToastMsg("congratulations, 50 Coins Added Successfully");
  f->ShowToastMsg("second");
  EXPECT_EQ(PlatformOverlay::Instance->current_toast(), "congratulations, 50 Coins Added Successfully");
  // Three frames are 0.05 s, inside the fade in. The waits then add up to 1.05 s, fully visible,
  // 2.35 s, fading out, and 2.65 s, by when the second toast has taken over.
  Frames(3);
  const float early = PlatformOverlay::Instance->current_toast_alpha();
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 1.0f) << "it fades in";
  Seconds(1);
  EXPECT_EQ(PlatformOverlay::Instance->current_toast_alpha(), 1.0f);
  Seconds(1.3f);
  EXPECT_LT(PlatformOverlay::Instance->current_toast_alpha(), 1.0f) << "and out";
  Seconds(0.3f);
  EXPECT_EQ(PlatformOverlay::Instance->current_toast(), "second");
  engine().set_time_scale(1);
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  // The pointer was taken in the splash scene and is used again in the menu, and the dumped
  // history still holds the toasts from before the change of scene.
  f->ShowToastMsg("third");
  EXPECT_EQ(app_->DumpState()["toasts"],
            (Json{"congratulations, 50 Coins Added Successfully", "second", "third"}));
  Seconds(3);
  EXPECT_EQ(PlatformOverlay::Instance->current_toast(), "");
}

}  // namespace
}  // namespace vantage::testing
