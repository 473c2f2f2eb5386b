// Runs in a real browser page (headless Chromium, see browser_test.sh): the save folder on
// IndexedDB and the page's audio, the two things node cannot show. The page's address says
// what to do; the outcome is one line, shown in the page and sent back to the test's server.
//
//   ?coins=N   sets "coins" to N in five saves made back to back (so most land while a sync
//              is running), then reports once every save has reached IndexedDB
//   (nothing)  reports what the save holds, as a reload of the page would find it
//   ?audio     plays a shot and a looping bed before any gesture and steps the audio a
//              second: the shot must end unheard, the bed must keep playing
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/prefs/idb_pref_sync.h"
#include "engine/prefs/pref_store.h"

EM_JS(void, probe_show, (const char* text), {
  var line = document.createElement("pre");
  line.id = "probe";
  line.textContent = UTF8ToString(text);
  document.body.appendChild(line);
  fetch("report?" + encodeURIComponent(line.textContent));
});

namespace {

using namespace vantage;

void Report(const std::string& line) {
  std::printf("probe: %s\n", line.c_str());
  probe_show(line.c_str());
}

std::string Query() { return emscripten_run_script_string("location.search"); }

std::unique_ptr<PrefStore> g_store;
int g_wanted_landed = 0;
std::unique_ptr<audio::AudioEngine> g_audio;
int g_frames = 0;

void WaitForSync(void*) {
  const PrefStoreStatus s = g_store->status();
  if (static_cast<int>(s.saves_landed) >= g_wanted_landed || !s.save_problem.empty()) {
    Report("saved coins=" + std::to_string(g_store->GetInt("coins", -1)) + " landed=" +
           std::to_string(s.saves_landed) + " problem=" + (s.save_problem.empty() ? "none" : s.save_problem));
    return;
  }
  emscripten_async_call(WaitForSync, nullptr, 20);
}

void SaveFolderReady(const std::string& query, const std::string& error) {
  if (!error.empty()) {
    Report("mount failed: " + error);
    return;
  }
  g_store = WithFolderSync(OpenFilePrefStore(std::string(kBrowserSaveFolder) + "/save.prefs",
                                             [](const std::string& line) { std::printf("save: %s\n", line.c_str()); }),
                           BrowserFolderSync());
  const auto at = query.find("coins=");
  if (at == std::string::npos) {
    const PrefStoreStatus s = g_store->status();
    Report("loaded coins=" + std::to_string(g_store->GetInt("coins", -1)) +
           " problem=" + (s.open_problem.empty() ? "none" : s.open_problem));
    return;
  }
  const int coins = std::stoi(query.substr(at + 6));
  for (int step = 4; step >= 0; --step) g_store->SetInt("coins", coins - step);
  g_wanted_landed = static_cast<int>(g_store->status().saves_landed) + 5;
  WaitForSync(nullptr);
}

void AudioFrame(void*) {
  g_audio->Update(1.0 / 60);
  if (++g_frames < 60) {
    emscripten_async_call(AudioFrame, nullptr, 16);
    return;
  }
  Report("audio backend=" + std::string(g_audio->Backend() == audio::AudioBackendKind::Device ? "device" : "silent") +
         " voices=" + std::to_string(g_audio->ActiveVoices()));
}

void StartAudio() {
  std::string why;
  g_audio = audio::OpenDeviceAudioEngine(&why);
  if (!g_audio) {
    Report("audio failed: " + why);
    return;
  }
  std::vector<std::int16_t> samples(4410);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.06));
  auto clip = std::make_shared<const audio::AudioClip>("tone", 44100, 1, samples);
  const auto shot = g_audio->CreateSource();
  g_audio->PlayOneShot(shot, clip);
  const auto bed = g_audio->CreateSource();
  g_audio->SetClip(bed, clip);
  g_audio->SetLoop(bed, true);
  g_audio->Play(bed);
  AudioFrame(nullptr);
}

}  // namespace

int main() {
  const std::string query = Query();
  if (query.find("audio") != std::string::npos) {
    StartAudio();
  } else {
    MountBrowserSaveFolder(kBrowserSaveFolder, [query](const std::string& error) { SaveFolderReady(query, error); });
  }
  return 0;
}
