/*
 * Builds sounds as whole buffers of samples: generators fill a Signal, then envelopes, filters and
 * mixing rework it in place, and the instruments at the end chain these steps. Phases are counted
 * in cycles from 0 up to 1, and times in seconds are turned into sample counts by one shared
 * rounding. Random sounds draw from the caller's generator, so the order of calls is part of the
 * result: an extra draw changes every sound made later from the same generator. The order of steps
 * inside an instrument also matters, since saturation reacts to the level it is given.
 */
#include "tools/gen_sounds/dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantage::gen {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// PolyBLEP smooths the jump of a saw or square so high notes do not alias into hiss.
double PolyBlep(double t, double dt) {
  // `t` is the phase and `dt` the phase step per sample, so only samples within one step of the
  // wrap are corrected. With dt = 0.01 and t = 0.005, t becomes 0.5 and the result is -0.25. A dt
  // of 0 passes both tests by and never divides.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double Oscillator(Wave wave, double phase, double dt) {
  switch (wave) {
    case Wave::Sine:
      return std::sin(kTwoPi * phase);
    case Wave::Saw:
      return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case Wave::Square: {
      double v = phase < 0.5 ? 1.0 : -1.0;
      // A square jumps up at phase 0 and down at 0.5, so the correction is added at the first edge
      // and subtracted, half a cycle shifted, at the second.
      v += PolyBlep(phase, dt);
      v -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
      return v;
    }
    case Wave::Triangle:
      // Runs from -1 at phase 0 to 1 at phase 0.5 and back. It has corners but no jumps, so it
      // needs no PolyBLEP.
      return 1.0 - 4.0 * std::abs(phase - 0.5);
  }
  return 0.0;
}

}  // namespace

// Rounds to the nearest sample and turns negative times into 0: 0.0005 s is 22.05 samples, so 22.
std::size_t Frames(double seconds) { return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * kRate)); }
// Note 69 is 440 Hz and every 12 notes double it, so note 81 gives 880 Hz.
double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

std::uint64_t Rng::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
// result can never round up to 1.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
double Rng::Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

Signal Noise(double seconds, Rng& rng) {
  Signal s(Frames(seconds));
  for (double& v : s) v = rng.Bipolar();
  return s;
}

Signal Tone(double seconds, const std::function<double(double)>& hz, Wave wave, double phase) {
  Signal s(Frames(seconds));
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The step is held between 0 and half a cycle, the highest pitch the sample rate can carry. A
    // negative frequency freezes the phase.
    const double dt = std::clamp(hz(static_cast<double>(i) / kRate) / kRate, 0.0, 0.5);
    s[i] = Oscillator(wave, phase, dt);
    // Adding up steps, rather than computing hz * t, keeps the wave continuous while the pitch
    // glides. Dropping the whole cycles keeps the phase in the range Oscillator expects.
    phase += dt;
    phase -= std::floor(phase);
  }
  return s;
}

Signal Tone(double seconds, double hz, Wave wave, double phase) {
  return Tone(seconds, [hz](double) { return hz; }, wave, phase);
}

void Shape(Signal& s, const std::function<double(double)>& env) {
  for (std::size_t i = 0; i < s.size(); ++i) s[i] *= env(static_cast<double>(i) / kRate);
}

void Decay(Signal& s, double tau, double attack) {
  Shape(s, [=](double t) {
    // An attack of 0 skips the division. The decay is counted from the end of the attack, so the
    // level is about 0.37 at attack + tau.
    const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    return rise * std::exp(-std::max(0.0, t - attack) / tau);
  });
}

void Gate(Signal& s, double attack, double hold, double release) {
  Shape(s, [=](double t) {
    // Rises along a quarter sine and falls along half a cosine, passing 0.5 midway through the
    // release. Samples after the release are set to 0.
    if (t < attack) return std::sin(0.5 * std::numbers::pi * t / attack);
    if (t < attack + hold) return 1.0;
    const double r = (t - attack - hold) / release;
    return r >= 1.0 ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * r);
  });
}

void Gain(Signal& s, double g) {
  for (double& v : s) v *= g;
}

void Saturate(Signal& s, double drive) {
  // Dividing by tanh(drive) keeps an input of 1 at 1, so more drive lifts the quiet parts without
  // raising full scale. `drive` must not be 0.
  const double norm = std::tanh(drive);
  for (double& v : s) v = std::tanh(drive * v) / norm;
}

double Peak(const Signal& s) {
  double p = 0;
  for (double v : s) p = std::max(p, std::abs(v));
  return p;
}

void Normalize(Signal& s, double peak_db) {
  const double p = Peak(s);
  // A silent signal is left alone, since it has no peak to divide by. A peak_db of -6 scales the
  // peak to about 0.501.
  if (p > 0) Gain(s, std::pow(10.0, peak_db / 20.0) / p);
}

void Declick(Signal& s, double fade_in, double fade_out) {
  // Fades longer than the clip are cut to its length. Where the two overlap, both apply.
  const std::size_t in = std::min(s.size(), Frames(fade_in));
  const std::size_t out = std::min(s.size(), Frames(fade_out));
  // Raised-cosine ramps: a linear ramp's corner is itself a faint tick on loud material.
  auto ramp = [](std::size_t i, std::size_t n) {
    return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
  };
  for (std::size_t i = 0; i < in; ++i) s[i] *= ramp(i, in);
  for (std::size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= ramp(i, out);
}

void Mix(Signal& dst, const Signal& src, double at, double gain) {
  const std::size_t start = Frames(at);
  if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0);
  for (std::size_t i = 0; i < src.size(); ++i) dst[start + i] += gain * src[i];
}

void MixWrapped(Signal& loop, const Signal& src, double at, double gain) {
  const std::size_t start = Frames(at);
  // The modulo wraps as often as needed: in a loop of 100 samples, 20 samples starting at 90 end
  // on sample 9. The loop must not be empty unless `src` is.
  for (std::size_t i = 0; i < src.size(); ++i) loop[(start + i) % loop.size()] += gain * src[i];
}

Biquad Biquad::LowPass(double hz, double q) {
  // Capping at 0.45 of the sample rate, 19845 Hz, keeps w below pi, where alpha would reach 0 and
  // the filter would no longer settle.
  const double w = kTwoPi * std::min(hz, 0.45 * kRate) / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  Biquad b;
  b.b0_ = (1 - c) / 2 / a0;
  b.b1_ = (1 - c) / a0;
  b.b2_ = (1 - c) / 2 / a0;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::HighPass(double hz, double q) {
  const double w = kTwoPi * std::min(hz, 0.45 * kRate) / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  Biquad b;
  // The feedback terms match LowPass; only the b terms differ, and they cancel at 0 Hz so a
  // constant offset is removed.
  b.b0_ = (1 + c) / 2 / a0;
  b.b1_ = -(1 + c) / a0;
  b.b2_ = (1 + c) / 2 / a0;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

// Constant 0 dB peak gain, so a sweep does not change loudness with q.
Biquad Biquad::BandPass(double hz, double q) {
  const double w = kTwoPi * std::min(hz, 0.45 * kRate) / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  Biquad b;
  b.b0_ = alpha / a0;
  b.b1_ = 0;
  b.b2_ = -alpha / a0;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

double Biquad::Process(double x) {
  // The coefficients were already divided by a0. The state is just the last two inputs and
  // outputs, which is why Retune can swap the coefficients in mid-signal.
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

void Biquad::Retune(const Biquad& other) {
  b0_ = other.b0_;
  b1_ = other.b1_;
  b2_ = other.b2_;
  a1_ = other.a1_;
  a2_ = other.a2_;
}

void LowPass(Signal& s, double hz, double q) {
  Biquad f = Biquad::LowPass(hz, q);
  for (double& v : s) v = f.Process(v);
}
void HighPass(Signal& s, double hz, double q) {
  Biquad f = Biquad::HighPass(hz, q);
  for (double& v : s) v = f.Process(v);
}
void BandPass(Signal& s, double hz, double q) {
  Biquad f = Biquad::BandPass(hz, q);
  for (double& v : s) v = f.Process(v);
}

void SweepBandPass(Signal& s, const std::function<double(double)>& hz, double q) {
  Biquad f = Biquad::BandPass(hz(0), q);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The coefficients are refreshed every 16 samples, about 0.36 ms, which spares the
    // trigonometry on the others. Retune keeps the filter's memory, so the sound carries on across
    // each change.
    if (i % 16 == 0) f.Retune(Biquad::BandPass(hz(static_cast<double>(i) / kRate), q));
    s[i] = f.Process(s[i]);
  }
}

void SweepLowPass(Signal& s, const std::function<double(double)>& hz, double q) {
  Biquad f = Biquad::LowPass(hz(0), q);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i % 16 == 0) f.Retune(Biquad::LowPass(hz(static_cast<double>(i) / kRate), q));
    s[i] = f.Process(s[i]);
  }
}

Signal Reverb(const Signal& dry, double room, double damping, double tail) {
  // Mutually prime delays so the combs' echoes never line up into a flutter.
  static constexpr std::size_t kCombs[] = {1433, 1601, 1759, 1867, 1999, 2129};
  static constexpr std::size_t kAllPasses[] = {389, 137, 43};
  Signal out(dry.size() + Frames(tail), 0.0);
  for (std::size_t delay : kCombs) {
    std::vector<double> line(delay, 0.0);
    std::size_t at = 0;
    double damped = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double x = i < dry.size() ? dry[i] : 0.0;
      // The line is read before it is written, so an echo comes out a full delay later: 1433
      // samples is about 32 ms. That is why no dry sound gets through.
      const double y = line[at];
      // A one-pole low-pass inside the feedback makes high echoes fade faster as damping rises.
      // `room` is the feedback gain and must stay below 1 for the echoes to die away.
      damped = y * (1 - damping) + damped * damping;
      line[at] = x + damped * room;
      at = (at + 1) % delay;
      out[i] += y / std::size(kCombs);
    }
  }
  for (std::size_t delay : kAllPasses) {
    std::vector<double> line(delay, 0.0);
    std::size_t at = 0;
    // Each pass rewrites `out` in place, so these stages run in series, while the combs above each
    // read the dry signal and are averaged.
    for (double& v : out) {
      const double buffered = line[at];
      const double y = buffered - 0.5 * v;
      line[at] = v + 0.5 * buffered;
      at = (at + 1) % delay;
      v = y;
    }
  }
  return out;
}

Signal LoopReverb(const Signal& loop, double room, double damping) {
  Signal thrice;
  thrice.reserve(loop.size() * 3);
  for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), loop.begin(), loop.end());
  // A tail of 0 keeps the wet signal exactly three loops long, so the last loop.size() samples are
  // one whole pass.
  const Signal wet = Reverb(thrice, room, damping, 0.0);
  return Signal(wet.end() - static_cast<std::ptrdiff_t>(loop.size()), wet.end());
}

Signal Pluck(double hz, double seconds, double brightness, Rng& rng) {
  // The line holds one cycle, rounded to whole samples: 440 Hz gives 100. It needs at least 2
  // because each step also reads the next sample.
  const auto period = std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(kRate / hz)));
  std::vector<double> line(period);
  // A low-passed burst gives a softer, rounder attack than raw noise.
  double smooth = 0;
  for (double& v : line) {
    smooth += (rng.Bipolar() - smooth) * (0.2 + 0.8 * brightness);
    v = smooth;
  }
  Signal s(Frames(seconds));
  const double blend = 0.5 - 0.45 * (1 - brightness);
  std::size_t at = 0;
  for (double& v : s) {
    const double a = line[at];
    const double b = line[(at + 1) % period];
    v = a;
    // Each trip round the line loses 0.4 percent on top of the averaging. With 100 samples that is
    // 441 trips a second, leaving at most about 17 percent after one second.
    line[at] = 0.996 * ((1 - blend) * a + blend * b);
    at = (at + 1) % period;
  }
  // The string itself keeps ringing brightly; the pick noise above this is what sounds
  // cheap, so it goes.
  LowPass(s, 2000 + 7000 * brightness);
  // The random burst rarely averages to 0, and the loop would keep that offset ringing.
  HighPass(s, 40);
  return s;
}

Signal Bell(double hz, double seconds, double ratio, double index, double tau) {
  Signal s(Frames(seconds));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The modulation dies 2.5 times as fast as the loudness, so the strike is rich and the ring
    // ends close to a pure sine.
    const double mod_env = std::exp(-t / (0.4 * tau));
    const double m = index * mod_env * std::sin(kTwoPi * hz * ratio * t);
    s[i] = std::sin(kTwoPi * hz * t + m);
  }
  Decay(s, tau, 0.002);
  return s;
}

Signal Pad(double hz, double hold, double cutoff_hz, Rng& rng) {
  const double attack = 0.6;
  const double release = 1.2;
  const double seconds = attack + hold + release;
  Signal s(Frames(seconds), 0.0);
  // Detuning is in semitones. The uneven offsets make the saws beat at different rates, and random
  // start phases keep them from starting in step.
  for (double detune : {-0.09, 0.0, 0.11}) {
    const double f = hz * std::pow(2.0, detune / 12.0);
    Mix(s, Tone(seconds, f, Wave::Saw, rng.Uniform()), 0, 1.0 / 3);
  }
  Mix(s, Tone(seconds, hz / 2, Wave::Triangle), 0, 0.25);
  LowPass(s, cutoff_hz, 0.6);
  LowPass(s, cutoff_hz * 1.5, 0.6);
  Gate(s, attack, hold, release);
  return s;
}

Signal Bass(double hz, double hold, double brightness) {
  // The gate closes 0.206 s after the hold, inside the extra 0.25 s, so the note ends in silence.
  const double seconds = hold + 0.25;
  Signal s = Tone(seconds, hz);
  Mix(s, Tone(seconds, 2 * hz), 0, 0.35 * brightness);
  Mix(s, Tone(seconds, hz, Wave::Saw), 0, 0.25 * brightness);
  LowPass(s, 900);
  // Saturating before the gate keeps the grit constant while the note fades.
  Saturate(s, 1.5);
  Gate(s, 0.006, hold, 0.2);
  return s;
}

Signal Kick(double gain) {
  // The pitch drops from 155 Hz towards 45 Hz and is near 85 Hz after 35 ms.
  Signal s = Tone(0.45, [](double t) { return 45 + 110 * std::exp(-t / 0.035); });
  Decay(s, 0.14, 0.001);
  Saturate(s, 1.8);
  // Applied after the saturation, so `gain` changes the loudness and not the tone.
  Gain(s, gain);
  return s;
}

Signal HiHat(double tau, Rng& rng) {
  // Eight time constants bring the noise down by about 69 dB before the clip ends, unless the 0.5
  // s cap cuts it short.
  Signal s = Noise(std::min(0.5, 8 * tau), rng);
  HighPass(s, 7000, 0.9);
  BandPass(s, 10000, 0.8);
  Decay(s, tau, 0.0005);
  return s;
}

Signal Snare(double tau, Rng& rng) {
  Signal s = Noise(std::min(0.6, 7 * tau), rng);
  BandPass(s, 1800, 0.7);
  LowPass(s, 5500);
  Decay(s, tau, 0.001);
  Signal body = Tone(0.15, [](double t) { return 180 + 60 * std::exp(-t / 0.02); });
  Decay(body, 0.04, 0.001);
  // The body lasts 0.15 s, so Mix lengthens the clip when the noise is shorter, as with tau =
  // 0.02, which gives 0.14 s.
  Mix(s, body, 0, 0.6);
  return s;
}

Signal Shaker(Rng& rng) {
  Signal s = Noise(0.09, rng);
  BandPass(s, 6500, 1.2);
  // The level climbs for 12 ms before it decays, giving a swish instead of a sharp hit.
  Shape(s, [](double t) { return t < 0.012 ? t / 0.012 : std::exp(-(t - 0.012) / 0.025); });
  return s;
}

Signal Modal(const std::vector<Partial>& partials, double seconds) {
  Signal s(Frames(seconds), 0.0);
  for (const Partial& p : partials) {
    Signal tone = Tone(seconds, p.hz);
    Decay(tone, p.tau, 0.0003);
    Mix(s, tone, 0, p.gain);
  }
  // Callers size the clip by ear; a slow partial cut off mid-ring would click.
  Declick(s, 0.0, 0.3 * seconds);
  return s;
}

}  // namespace vantage::gen
