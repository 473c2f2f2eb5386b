#pragma once
// A small offline synthesis kit for the game's sounds: deterministic noise, oscillators,
// envelopes, filters, a reverb and a few instruments. Everything works on mono doubles at
// kRate; nothing here is real-time, so clarity wins over speed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantage::gen {

inline constexpr int kRate = 44100;
using Signal = std::vector<double>;

std::size_t Frames(double seconds);
double MidiToHz(double note);

// splitmix64: the same seed gives the same sounds on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  double Uniform();                    // [0, 1)
  double Range(double lo, double hi);  // [lo, hi)
  double Bipolar() { return Range(-1, 1); }

 private:
  std::uint64_t state_;
};

// --- Building blocks -------------------------------------------------------------------
Signal Noise(double seconds, Rng& rng);
enum class Wave { Sine, Saw, Square, Triangle };
// An oscillator whose frequency may glide: `hz(t)` is sampled every frame and integrated.
Signal Tone(double seconds, const std::function<double(double)>& hz, Wave wave = Wave::Sine, double phase = 0);
Signal Tone(double seconds, double hz, Wave wave = Wave::Sine, double phase = 0);

// Multiplies by env(t), t in seconds from the start.
void Shape(Signal& s, const std::function<double(double)>& env);
// Fast linear attack, then exponential decay with time constant `tau`.
void Decay(Signal& s, double tau, double attack = 0.0005);
// Attack, hold at 1, release: a note envelope for sustained instruments.
void Gate(Signal& s, double attack, double hold, double release);
void Gain(Signal& s, double g);
// Soft clipping that keeps small signals linear.
void Saturate(Signal& s, double drive);
// Scales so the largest sample is `peak_db` dBFS.
void Normalize(Signal& s, double peak_db);
// Short fades at both ends so a clip never starts or stops with a click.
void Declick(Signal& s, double fade_in = 0.0005, double fade_out = 0.005);
double Peak(const Signal& s);

// Adds src*gain into dst from `at` seconds on, growing dst when needed.
void Mix(Signal& dst, const Signal& src, double at, double gain = 1);
// Adds src*gain into a loop, wrapping past its end so tails fall into the start.
void MixWrapped(Signal& loop, const Signal& src, double at, double gain = 1);

// --- Filters ---------------------------------------------------------------------------
// RBJ biquads; `q` 0.707 is maximally flat.
class Biquad {
 public:
  static Biquad LowPass(double hz, double q = 0.707);
  static Biquad HighPass(double hz, double q = 0.707);
  static Biquad BandPass(double hz, double q);
  double Process(double x);
  // Keeps the state, changes the response: for sweeps.
  void Retune(const Biquad& other);

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

void LowPass(Signal& s, double hz, double q = 0.707);
void HighPass(Signal& s, double hz, double q = 0.707);
void BandPass(Signal& s, double hz, double q);
// A band-pass whose centre follows hz(t).
void SweepBandPass(Signal& s, const std::function<double(double)>& hz, double q);
void SweepLowPass(Signal& s, const std::function<double(double)>& hz, double q = 0.707);

// A Schroeder-style room: parallel damped combs into series all-passes. Returns the wet
// signal only, `tail` seconds longer than the input.
Signal Reverb(const Signal& dry, double room, double damping, double tail);
// Wet reverb of a loop that is itself seamless: the loop is run through three times and
// the last pass kept, so the tail of the end rings into the start.
Signal LoopReverb(const Signal& loop, double room, double damping);

// --- Instruments -----------------------------------------------------------------------
// Plucked string (Karplus-Strong), `brightness` 0..1.
Signal Pluck(double hz, double seconds, double brightness, Rng& rng);
// Two-operator FM bell or mallet.
Signal Bell(double hz, double seconds, double ratio, double index, double tau);
// Warm pad: detuned saws, low-passed, slow attack.
Signal Pad(double hz, double hold, double cutoff_hz, Rng& rng);
// Round bass: sine with a little second harmonic and grit.
Signal Bass(double hz, double hold, double brightness = 0.3);
Signal Kick(double gain = 1);
Signal HiHat(double tau, Rng& rng);
Signal Snare(double tau, Rng& rng);
Signal Shaker(Rng& rng);
// A struck metal object: inharmonic partials with their own decays.
struct Partial {
  double hz;
  double gain;
  double tau;
};
Signal Modal(const std::vector<Partial>& partials, double seconds);

}  // namespace vantage::gen
