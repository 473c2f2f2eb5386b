/*
 * Keeps the state of sound sources and turns it into voices on a backend, which does the actual
 * playing. Callers hold an index and a generation, and Find resolves them on each call, so a stale
 * id finds nothing. Playing looks up or uploads the clip's buffer and starts a voice, where voice
 * 0 means none. A voice that ends by itself stays on its source until Update releases it, so
 * queries made in between also ask the backend whether it has ended.
 */
#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/audio/audio_backend.h"
#include "engine/core/log.h"

namespace vantage::audio {

AudioEngine::AudioEngine(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
  backend_->SetMasterGain(master_volume_);
}

// Voices are released here, in the body, while backend_ still exists.
AudioEngine::~AudioEngine() {
  for (Source& s : sources_) {
    if (!s.alive) continue;
    StopMain(s);
    for (const OneShot& o : s.one_shots) backend_->Release(o.voice);
  }
}

AudioBackendKind AudioEngine::Backend() const { return backend_->Kind(); }

std::shared_ptr<const AudioClip> AudioEngine::LoadClip(const std::string& path) {
  // Normalising is purely textual: "sounds/./a.wav" and "sounds/x/../a.wav" share one entry, but
  // links to the same file do not.
  const std::string key = std::filesystem::path(path).lexically_normal().generic_string();
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // The backend takes its copy now and the decoded samples go: a scene's sounds would
  // otherwise be held twice for as long as the game runs.
  const std::shared_ptr<const AudioClip> decoded = ReadWavFile(path);
  const BufferId buffer = backend_->CreateBuffer(*decoded);
  std::shared_ptr<const AudioClip> clip = AudioClip::Described(*decoded);
  // The clip's address is the key, and the stored pointer keeps that address from being reused by
  // another clip. If reading or uploading throws, neither map has changed and a later call tries
  // again.
  buffers_.emplace(clip.get(), std::make_pair(clip, buffer));
  cache_.emplace(key, clip);
  return clip;
}

// Reuses a freed slot before growing the table. Growing may move the sources, so a Source pointer
// or reference must not be kept across this call.
AudioSourceId AudioEngine::CreateSource() {
  std::uint32_t index;
  if (!free_sources_.empty()) {
    index = free_sources_.back();
    free_sources_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(sources_.size());
    sources_.emplace_back();
  }
  Source& s = sources_[index];
  // The generation is carried over the reset; otherwise it would return to 1 and an old id could
  // match the new source.
  const std::uint32_t generation = s.generation;
  s = Source{};
  s.generation = generation;
  s.alive = true;
  return AudioSourceId{index, generation};
}

// Once {3, 1} is destroyed, slot 3 moves to generation 2 and its next source is {3, 2}, so the old
// id finds nothing.
void AudioEngine::DestroySource(AudioSourceId id) {
  Source* s = Find(id);
  if (!s) return;
  StopMain(*s);
  for (const OneShot& o : s->one_shots) backend_->Release(o.voice);
  s->one_shots.clear();
  s->clip.reset();
  s->alive = false;
  // Skip 0 on wrap so a stale id can never look live again by accident.
  s->generation = s->generation == std::numeric_limits<std::uint32_t>::max() ? 1 : s->generation + 1;
  free_sources_.push_back(id.index);
}

bool AudioEngine::IsAlive(AudioSourceId id) const { return Find(id) != nullptr; }

AudioEngine::Source* AudioEngine::Find(AudioSourceId id) {
  if (!id || id.index >= sources_.size()) return nullptr;
  Source& s = sources_[id.index];
  return s.alive && s.generation == id.generation ? &s : nullptr;
}

const AudioEngine::Source* AudioEngine::Find(AudioSourceId id) const {
  return const_cast<AudioEngine*>(this)->Find(id);
}

// Needed before clamping, because std::clamp passes NaN through unchanged.
bool AudioEngine::Finite(float v, const char* what) const {
  if (std::isfinite(v)) return true;
  log::Warning("audio: ignoring a non-finite ", what, "; pass a number");
  return false;
}

// `clip` must not be null; the callers check. A clip made in memory is uploaded on its first play.
// Reading a file again can throw AudioError, which then leaves Play or PlayOneShot.
AudioEngine::BufferId AudioEngine::BufferFor(const std::shared_ptr<const AudioClip>& clip) {
  if (auto it = buffers_.find(clip.get()); it != buffers_.end()) return it->second.second;
  // Loaded by another engine, whose backend holds its samples: read again from its file.
  const BufferId buffer = backend_->CreateBuffer(clip->HasSamples() ? *clip : *ReadWavFile(clip->Name()));
  buffers_.emplace(clip.get(), std::make_pair(clip, buffer));
  return buffer;
}

// Leaves start_position alone: Play calls this first and still needs a position that SetTime left
// pending.
void AudioEngine::StopMain(Source& s) {
  if (s.main_voice != 0) backend_->Release(s.main_voice);
  s.main_voice = 0;
  s.paused = false;
}

// One-shots already sounding are not touched; only the main voice stops.
void AudioEngine::SetClip(AudioSourceId id, std::shared_ptr<const AudioClip> clip) {
  Source* s = Find(id);
  if (!s) return;
  StopMain(*s);
  s->clip = std::move(clip);
  s->start_position = 0;
}

std::shared_ptr<const AudioClip> AudioEngine::Clip(AudioSourceId id) const {
  const Source* s = Find(id);
  return s ? s->clip : nullptr;
}

void AudioEngine::SetVolume(AudioSourceId id, float volume) {
  Source* s = Find(id);
  if (!s || !Finite(volume, "volume")) return;
  s->volume = std::clamp(volume, 0.0f, 1.0f);
  if (s->main_voice) backend_->SetGain(s->main_voice, s->volume);
  // Each one-shot keeps its own scale, so one started at 0.5 plays at 0.2 when the source's volume
  // becomes 0.4.
  for (const OneShot& o : s->one_shots) backend_->SetGain(o.voice, s->volume * o.volume_scale);
}

float AudioEngine::Volume(AudioSourceId id) const {
  const Source* s = Find(id);
  return s ? s->volume : 1.0f;
}

void AudioEngine::SetPitch(AudioSourceId id, float pitch) {
  Source* s = Find(id);
  if (!s || !Finite(pitch, "pitch")) return;
  s->pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  if (s->main_voice) backend_->SetPitch(s->main_voice, s->pitch);
  for (const OneShot& o : s->one_shots) backend_->SetPitch(o.voice, s->pitch);
}

float AudioEngine::Pitch(AudioSourceId id) const {
  const Source* s = Find(id);
  return s ? s->pitch : 1.0f;
}

void AudioEngine::SetLoop(AudioSourceId id, bool loop) {
  Source* s = Find(id);
  if (!s) return;
  s->loop = loop;
  if (s->main_voice) backend_->SetLoop(s->main_voice, loop);
}

bool AudioEngine::Loop(AudioSourceId id) const {
  const Source* s = Find(id);
  return s && s->loop;
}

void AudioEngine::Play(AudioSourceId id) {
  Source* s = Find(id);
  if (!s || !s->clip) return;
  // The old voice goes first, so a restart does not count itself against the voice limit.
  StopMain(*s);
  if (ActiveVoices() >= kMaxVoices) CutOldestOneShot();
  AudioBackend::VoiceStart start;
  start.buffer = BufferFor(s->clip);
  start.gain = s->volume;
  start.pitch = s->pitch;
  start.loop = s->loop;
  start.offset_seconds = s->start_position;
  s->main_voice = backend_->StartVoice(start);
  // A pending position serves one start only; the next Play begins at 0 unless SetTime is called
  // again.
  s->start_position = 0;
  if (s->main_voice == 0) log::Warning("audio: no voice left to play ", s->clip->Name());
}

void AudioEngine::Stop(AudioSourceId id) {
  Source* s = Find(id);
  if (!s) return;
  StopMain(*s);
  s->start_position = 0;
  for (const OneShot& o : s->one_shots) backend_->Release(o.voice);
  s->one_shots.clear();
}

// Only the main voice has a paused flag. One-shots are passed to the backend on every call, and
// one started after the pause plays at once.
void AudioEngine::Pause(AudioSourceId id) {
  Source* s = Find(id);
  if (!s) return;
  if (s->main_voice && !s->paused) {
    backend_->Pause(s->main_voice);
    s->paused = true;
  }
  for (const OneShot& o : s->one_shots) backend_->Pause(o.voice);
}

void AudioEngine::UnPause(AudioSourceId id) {
  Source* s = Find(id);
  if (!s) return;
  if (s->main_voice && s->paused) {
    backend_->Resume(s->main_voice);
    s->paused = false;
  }
  for (const OneShot& o : s->one_shots) backend_->Resume(o.voice);
}

bool AudioEngine::IsPlaying(AudioSourceId id) const {
  const Source* s = Find(id);
  // An ended voice may still be held until the next Update, so a non-zero voice alone does not
  // mean sound.
  return s && s->main_voice && !s->paused && !backend_->Ended(s->main_voice);
}

bool AudioEngine::IsPaused(AudioSourceId id) const {
  const Source* s = Find(id);
  return s && s->main_voice && s->paused;
}

double AudioEngine::Time(AudioSourceId id) const {
  const Source* s = Find(id);
  if (!s) return 0;
  if (s->main_voice && !backend_->Ended(s->main_voice)) return backend_->Offset(s->main_voice);
  return s->start_position;
}

void AudioEngine::SetTime(AudioSourceId id, double seconds) {
  Source* s = Find(id);
  if (!s || !s->clip) return;
  if (!std::isfinite(seconds)) {
    log::Warning("audio: ignoring a non-finite playback position; pass a number of seconds");
    return;
  }
  // Just short of the end: a position equal to the length would end the clip before a
  // single frame is heard, which no caller means.
  const double last_frame = static_cast<double>(s->clip->FrameCount() - 1) / s->clip->SampleRate();
  // For 44100 frames at 44100 Hz the largest position is 44099/44100 s. The subtraction cannot
  // wrap, because a clip has at least one frame.
  const double position = std::clamp(seconds, 0.0, last_frame);
  if (s->main_voice && !backend_->Ended(s->main_voice)) {
    backend_->Seek(s->main_voice, position);
  } else {
    // Update does not clear this position when it retires an ended voice, so it holds until the
    // next Play.
    s->start_position = position;
  }
}

void AudioEngine::PlayOneShot(AudioSourceId id, std::shared_ptr<const AudioClip> clip, float volume_scale) {
  Source* s = Find(id);
  if (!s || !clip || !Finite(volume_scale, "one-shot volume")) return;
  const float scale = std::clamp(volume_scale, 0.0f, 1.0f);
  if (ActiveVoices() >= kMaxVoices) CutOldestOneShot();
  AudioBackend::VoiceStart start;
  start.buffer = BufferFor(clip);
  start.gain = s->volume * scale;
  start.pitch = s->pitch;
  start.loop = false;
  const VoiceId voice = backend_->StartVoice(start);
  if (voice == 0) {
    log::Warning("audio: no voice left to play ", clip->Name());
    return;
  }
  // The scale is stored rather than the finished gain, so SetVolume can work the gain out again.
  s->one_shots.push_back(OneShot{voice, scale, next_serial_++});
}

int AudioEngine::ActiveOneShots(AudioSourceId id) const {
  const Source* s = Find(id);
  if (!s) return 0;
  return static_cast<int>(std::count_if(s->one_shots.begin(), s->one_shots.end(),
                                        [&](const OneShot& o) { return !backend_->Ended(o.voice); }));
}

// Serials come from one counter for the whole engine, so the smallest one marks the oldest
// one-shot across all sources.
void AudioEngine::CutOldestOneShot() {
  Source* owner = nullptr;
  std::size_t at = 0;
  std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
  for (Source& s : sources_) {
    if (!s.alive) continue;
    for (std::size_t i = 0; i < s.one_shots.size(); ++i) {
      if (s.one_shots[i].serial < oldest) {
        oldest = s.one_shots[i].serial;
        owner = &s;
        at = i;
      }
    }
  }
  // Main clips are never cut. If they take up the whole limit, the caller still asks the backend
  // for a voice and logs a warning if it gets 0.
  if (!owner) return;
  backend_->Release(owner->one_shots[at].voice);
  owner->one_shots.erase(owner->one_shots.begin() + static_cast<std::ptrdiff_t>(at));
}

void AudioEngine::SetMasterVolume(float volume) {
  if (!Finite(volume, "master volume")) return;
  master_volume_ = std::clamp(volume, 0.0f, 1.0f);
  backend_->SetMasterGain(master_volume_);
}

// Voices that have ended but are not yet retired are left out, so they do not use up the limit.
std::size_t AudioEngine::ActiveVoices() const {
  std::size_t n = 0;
  for (const Source& s : sources_) {
    if (!s.alive) continue;
    if (s.main_voice && !backend_->Ended(s.main_voice)) ++n;
    for (const OneShot& o : s.one_shots) n += backend_->Ended(o.voice) ? 0 : 1;
  }
  return n;
}

// Advancing comes first, so a sound that ends within this step is retired in the same call. A
// zero, negative or non-finite step advances nothing but still retires.
void AudioEngine::Update(double dt_seconds) {
  if (std::isfinite(dt_seconds) && dt_seconds > 0) backend_->Advance(dt_seconds);
  for (Source& s : sources_) {
    if (!s.alive) continue;
    if (s.main_voice && backend_->Ended(s.main_voice)) StopMain(s);
    std::erase_if(s.one_shots, [&](const OneShot& o) {
      if (!backend_->Ended(o.voice)) return false;
      // The voice is released before its record is erased, since the record holds the only copy of
      // its id.
      backend_->Release(o.voice);
      return true;
    });
  }
}

std::vector<float> AudioEngine::TakeRendered() { return backend_->TakeRendered(); }
int AudioEngine::LoopbackSampleRate() const { return backend_->RenderSampleRate(); }

std::unique_ptr<AudioEngine> CreateSilentAudioEngine() {
  return std::make_unique<AudioEngine>(MakeSilentBackend());
}

// Only AudioError becomes a null result; other exceptions pass through to the caller.
std::unique_ptr<AudioEngine> OpenDeviceAudioEngine(std::string* why_not) {
  try {
    return std::make_unique<AudioEngine>(MakeOpenAlDeviceBackend());
  } catch (const AudioError& e) {
    if (why_not) *why_not = e.what();
    return nullptr;
  }
}

std::unique_ptr<AudioEngine> OpenAudioEngine(bool want_sound) {
  if (!want_sound) return CreateSilentAudioEngine();
  std::string why_not;
  if (auto device = OpenDeviceAudioEngine(&why_not)) return device;
  log::Warning(why_not, " (playing silently)");
  return CreateSilentAudioEngine();
}

// Unlike the device version, this lets AudioError reach the caller and has no silent fallback.
std::unique_ptr<AudioEngine> CreateLoopbackAudioEngine(int sample_rate) {
  return std::make_unique<AudioEngine>(MakeOpenAlLoopbackBackend(sample_rate));
}

}  // namespace vantage::audio
