/*
 * Synthesises one-shot effects and two looping music beds from tones, noise and struck-metal
 * partials, then lists them in a table of render functions. Each recipe shapes short layers, mixes
 * them into a buffer at set times and gains, and normalises the result last. One-shots also get a
 * closing fade, while the music wraps its notes around a fixed-length buffer so the end meets the
 * start. Recipes that use noise seed their own generator with a constant, so no recipe's random
 * draws depend on which others ran before. Within a recipe the draws are sequential, so adding or
 * moving a noisy layer changes the random content of those after it.
 */
#include "tools/gen_sounds/sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantage::gen {
namespace {

constexpr double kPi = std::numbers::pi;

// Components are shaped at full scale and mixed with explicit gains, so a recipe's
// balance reads from its Mix lines rather than from filter gains.
Signal Unit(Signal s) {
  // The argument is a copy, so callers may pass a signal they go on using. With the peak at full
  // scale, the gain given to Mix afterwards is the layer's real peak level.
  Normalize(s, 0.0);
  return s;
}

Signal Fit(Signal s, double seconds) {
  // Pads with silence or cuts hard at the exact frame count. A cut can leave a step at the end,
  // which is why callers follow this with Declick.
  s.resize(Frames(seconds), 0.0);
  return s;
}

// The first `seconds` of a sound, faded out over its last third so that feeding it to an
// echo or a room does not add the click of a hard cut.
Signal Excerpt(const Signal& s, double seconds) {
  Signal out = Fit(s, seconds);
  // Only the copy is faded, so the source can still be mixed at full length. For 0.35 s the fade
  // starts at about 0.233 s.
  Declick(out, 0.0, seconds / 3);
  return out;
}

// A short metallic tick: a noise transient, a few inharmonic rings and a low knock.
Signal MetalClick(Rng& rng, double pitch, double weight) {
  Signal out(Frames(0.12), 0.0);
  Signal transient = Noise(0.01, rng);
  HighPass(transient, 3000);
  Decay(transient, 0.0012, 0.0001);
  Mix(out, Unit(transient), 0, 0.8);
  const std::array<Partial, 5> rings = {{{2150 * pitch, 0.5, 0.012},
                                         {3380 * pitch, 0.45, 0.009},
                                         {4870 * pitch, 0.35, 0.006},
                                         {6930 * pitch, 0.25, 0.004},
                                         {1290 * pitch, 0.3 * weight, 0.02}}};
  Mix(out, Modal({rings.begin(), rings.end()}, 0.12), 0, 0.5);
  // The pitch drops quickly onto its resting note: at pitch 1 it starts at 310 Hz and settles
  // towards 190 Hz.
  Signal knock = Tone(0.12, [pitch](double t) { return 190 * pitch + 120 * std::exp(-t / 0.01); });
  // A larger weight makes the knock both longer and louder: 1.0 gives a decay of 0.018, while 0.25
  // gives 0.0045 at a quarter of the gain.
  Decay(knock, 0.018 * weight, 0.0005);
  Mix(out, knock, 0, 0.6 * weight);
  return out;
}

// Metal sliding on metal: narrow noise that rises and falls over `seconds`.
Signal Scrape(Rng& rng, double seconds, double from_hz, double to_hz) {
  Signal s = Noise(seconds, rng);
  SweepBandPass(s, [=](double t) { return from_hz + (to_hz - from_hz) * t / seconds; }, 3.0);
  // Zero at both ends and 1 in the middle, so a scrape needs no separate fade. The fractional
  // power needs a non-negative sine, which holds while t stays within 0 to seconds.
  Shape(s, [=](double t) { return std::pow(std::sin(kPi * t / seconds), 1.5); });
  // Grain: sliding parts catch and release.
  Signal grain = Noise(seconds, rng);
  LowPass(grain, 60);
  Normalize(grain, 0);
  // With grain peaking at 1 in size, this gain stays between 0.2 and 1.0, so the scrape flutters
  // but never drops out.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] *= 0.6 + 0.4 * grain[i];
  return Unit(s);
}

Signal Thud(Rng& rng, double hz, double tau) {
  // Starts an octave above hz and falls to it within a few hundredths of a second: 140 goes from
  // 280 Hz down towards 140 Hz. Both layers last six times tau, so a longer decay also gets a
  // longer buffer.
  Signal s = Tone(tau * 6, [=](double t) { return hz + hz * std::exp(-t / 0.012); });
  Decay(s, tau, 0.001);
  Signal thump = Noise(tau * 6, rng);
  LowPass(thump, 350);
  LowPass(thump, 350);
  Decay(thump, tau * 0.8, 0.001);
  Mix(s, Unit(thump), 0, 0.7);
  return s;
}

Signal RifleShot() {
  Rng rng(0x5107);
  Signal dry(Frames(1.0), 0.0);
  // The supersonic crack: a few milliseconds of very bright noise.
  Signal crack = Noise(0.03, rng);
  HighPass(crack, 2500);
  Decay(crack, 0.003, 0.0002);
  Mix(dry, Unit(crack), 0, 0.9);
  // Muzzle blast: a broad mid-range burst.
  Signal blast = Noise(0.3, rng);
  BandPass(blast, 900, 0.6);
  Decay(blast, 0.03, 0.0005);
  Mix(dry, Unit(blast), 0.001, 0.9);
  // The boom: a falling sub tone under low rumble.
  Signal boom = Tone(1.0, [](double t) { return 38 + 95 * std::exp(-t / 0.05); });
  Decay(boom, 0.15, 0.002);
  Mix(dry, boom, 0.002, 0.8);
  Signal rumble = Noise(1.0, rng);
  LowPass(rumble, 240);
  LowPass(rumble, 240);
  Decay(rumble, 0.13, 0.004);
  Mix(dry, Unit(rumble), 0.0, 0.7);
  // Saturation comes after the layers are summed, so they distort together as one blast, and
  // before the echoes, which are made from the already driven sound.
  Saturate(dry, 2.2);

  // Kept apart from dry so that the slap-back and the reverb are both fed from the direct shot and
  // not from each other's output.
  Signal out = dry;
  // Slap-back from the buildings across the street, duller with each bounce.
  Signal slap = Excerpt(dry, 0.35);
  LowPass(slap, 1400);
  Mix(out, slap, 0.16, 0.28);
  // Filters the same buffer a second time, so the later bounce carries both the 1400 and the 900
  // cut. The first echo must already be mixed by this point.
  LowPass(slap, 900);
  Mix(out, slap, 0.38, 0.14);
  Signal tail = Reverb(Excerpt(dry, 0.35), 0.87, 0.5, 1.2);
  LowPass(tail, 2200);
  Mix(out, Unit(tail), 0, 0.35);
  // Sets the clip to exactly 1.5 s whatever the mixes left. The fade then has to follow the cut,
  // and Normalize comes last so it measures the finished peak.
  out = Fit(out, 1.5);
  Declick(out, 0.0001, 0.35);
  Normalize(out, -1.0);
  return out;
}

Signal RifleReady() {
  Rng rng(0xB017);
  Signal out(Frames(0.55), 0.0);
  Mix(out, MetalClick(rng, 1.15, 0.4), 0.0, 0.6);          // handle up
  Mix(out, Scrape(rng, 0.12, 2600, 3400), 0.035, 0.12);     // bolt back
  Mix(out, MetalClick(rng, 0.9, 0.8), 0.165, 0.8);          // back stop
  Mix(out, Scrape(rng, 0.1, 3200, 2500), 0.27, 0.12);       // bolt forward
  Mix(out, MetalClick(rng, 0.8, 1.0), 0.37, 1.0);           // locked
  // Starts 2 ms behind the locking click, so the bright tick leads and the low weight lands just
  // under it.
  Mix(out, Thud(rng, 140, 0.03), 0.372, 0.35);
  out = Fit(out, 0.55);
  Declick(out);
  Normalize(out, -1.0);
  return out;
}

Signal RifleReload() {
  Rng rng(0x4E10);
  Signal out(Frames(1.4), 0.0);
  Mix(out, MetalClick(rng, 1.3, 0.3), 0.0, 0.45);           // release catch
  Mix(out, Scrape(rng, 0.28, 1200, 2300), 0.05, 0.16);      // magazine slides out
  Signal out_tock = Modal({{720, 0.5, 0.03}, {1160, 0.4, 0.022}, {1930, 0.3, 0.015}}, 0.15);
  Mix(out, out_tock, 0.31, 0.45);
  Mix(out, Thud(rng, 110, 0.035), 0.31, 0.3);
  Mix(out, Scrape(rng, 0.2, 2100, 1300), 0.72, 0.18);       // new magazine slides in
  Mix(out, MetalClick(rng, 0.85, 1.0), 0.92, 1.0);          // seated
  Mix(out, Thud(rng, 120, 0.04), 0.921, 0.45);
  Signal slap = Noise(0.12, rng);                           // palm taps it home
  LowPass(slap, 700);
  Decay(slap, 0.018, 0.001);
  Mix(out, Unit(slap), 1.12, 0.35);
  Mix(out, MetalClick(rng, 0.95, 0.5), 1.125, 0.3);
  out = Fit(out, 1.4);
  Declick(out);
  Normalize(out, -1.0);
  return out;
}

Signal RifleEmpty() {
  Rng rng(0xE3B7);
  Signal out(Frames(0.16), 0.0);
  Mix(out, MetalClick(rng, 1.35, 0.25), 0.0, 1.0);
  Signal spring = Tone(0.06, 5200);
  Decay(spring, 0.006, 0.0003);
  Mix(out, spring, 0.045, 0.12);
  out = Fit(out, 0.16);
  Declick(out);
  // The target is lower than the -1.0 used for the other rifle sounds, so a dry trigger stays
  // quieter than they are.
  Normalize(out, -5.0);
  return out;
}

Signal ButtonClick() {
  Rng rng(0xC11C);
  // The tone itself is the output buffer, at full gain, and the tick and body are mixed under it.
  // It falls from 2250 Hz towards 1350 Hz.
  Signal out = Tone(0.09, [](double t) { return 1350 + 900 * std::exp(-t / 0.01); });
  Decay(out, 0.014, 0.0008);
  Signal tick = Noise(0.01, rng);
  HighPass(tick, 4000);
  Decay(tick, 0.0008, 0.0001);
  Mix(out, Unit(tick), 0, 0.25);
  Signal body = Tone(0.05, 620);
  Decay(body, 0.008, 0.0008);
  Mix(out, body, 0, 0.35);
  out = Fit(out, 0.09);
  Declick(out, 0.0005, 0.01);
  Normalize(out, -4.0);
  return out;
}

Signal HitBody() {
  Rng rng(0xB0D1);
  Signal out(Frames(0.4), 0.0);
  Signal thud = Tone(0.4, [](double t) { return 55 + 70 * std::exp(-t / 0.03); });
  Decay(thud, 0.07, 0.002);
  Mix(out, thud, 0, 0.9);
  Signal flesh = Noise(0.3, rng);
  LowPass(flesh, 600);
  LowPass(flesh, 600);
  Decay(flesh, 0.045, 0.002);
  Mix(out, Unit(flesh), 0, 0.8);
  Signal slap = Noise(0.06, rng);
  BandPass(slap, 1500, 1.0);
  Decay(slap, 0.01, 0.0005);
  Mix(out, Unit(slap), 0, 0.35);
  Saturate(out, 1.6);
  out = Fit(out, 0.4);
  Declick(out, 0.0005, 0.05);
  Normalize(out, -1.0);
  return out;
}

Signal HitWall() {
  Rng rng(0x3A11);
  Signal out(Frames(1.0), 0.0);
  Signal crack = Noise(0.02, rng);
  HighPass(crack, 3000);
  Decay(crack, 0.003, 0.0002);
  Mix(out, Unit(crack), 0, 0.8);
  Signal chip = Noise(0.1, rng);
  BandPass(chip, 2600, 1.2);
  Decay(chip, 0.014, 0.0005);
  Mix(out, Unit(chip), 0, 0.6);
  // Grit and stone chips falling around the impact.
  for (int i = 0; i < 14; ++i) {
    // Multiplying two uniform draws crowds the grains towards the impact. With draws from 0 to 1,
    // at runs from 0.02 to 0.27, so the gain factor 1 - at * 2.5 runs from 0.95 down to 0.325 and
    // never turns negative.
    const double at = 0.02 + 0.25 * rng.Uniform() * rng.Uniform();
    Signal grain = Noise(0.01, rng);
    HighPass(grain, 3500);
    Decay(grain, 0.0012, 0.0001);
    Mix(out, Unit(grain), at, 0.25 * rng.Range(0.3, 1.0) * (1.0 - at * 2.5));
  }
  // The ricochet whine: a falling, wavering tone that flies off.
  const double whine_len = 0.75;
  Signal whine = Tone(whine_len, [](double t) {
    // Falls from 3150 Hz towards 1650 Hz, reaching about 2200 Hz after 0.28 s, with a 1.8% waver
    // 7.5 times a second.
    return (1650 + 1500 * std::exp(-t / 0.28)) * (1 + 0.018 * std::sin(2 * kPi * 7.5 * t));
  });
  auto whine_env = [whine_len](double t) {
    // The exponential alone would still be audible at the cut. This factor stays near 1 for most
    // of the whine (0.94 at half way) and reaches 0 exactly at whine_len.
    const double end_fade = 1.0 - std::pow(t / whine_len, 4.0);
    return std::min(1.0, t / 0.03) * std::exp(-t / 0.22) * end_fade;
  };
  Shape(whine, whine_env);
  Signal air = Noise(whine_len, rng);
  // The noise band follows the same falling curve as the whine, without the waver. Change both
  // curves together or the air will drift away from the tone.
  SweepBandPass(air, [](double t) { return 1650 + 1500 * std::exp(-t / 0.28); }, 10.0);
  Shape(air, whine_env);
  Mix(whine, Unit(air), 0, 0.5);
  Mix(out, Unit(whine), 0.025, 0.35);
  // The room is fed from everything mixed so far, so layers added below this point would stay dry.
  Signal room = Reverb(Excerpt(out, 0.6), 0.7, 0.55, 0.5);
  Mix(out, Unit(room), 0, 0.12);
  out = Fit(out, 1.0);
  Declick(out, 0.0001, 0.2);
  Normalize(out, -1.0);
  return out;
}

Signal HitCar() {
  Rng rng(0xCA51);
  Signal out(Frames(1.0), 0.0);
  Signal impact = Noise(0.04, rng);
  BandPass(impact, 2200, 0.8);
  Decay(impact, 0.004, 0.0002);
  Mix(out, Unit(impact), 0, 0.7);
  // Sheet metal: close partial pairs beat against each other, highs die first.
  Signal panel = Modal({{338, 0.6, 0.34},
                        {341, 0.5, 0.31},
                        {587, 0.5, 0.24},
                        {913, 0.45, 0.19},
                        {1307, 0.4, 0.15},
                        {1792, 0.3, 0.1},
                        {2417, 0.25, 0.07},
                        {3163, 0.2, 0.045},
                        {4281, 0.15, 0.03}},
                       1.0);
  // The partials at 338 and 341 Hz differ by 3 Hz, which makes the panel pulse about three times a
  // second while it rings.
  Mix(out, Unit(panel), 0.001, 0.7);
  Mix(out, Thud(rng, 75, 0.04), 0, 0.45);
  Saturate(out, 1.4);
  Signal room = Reverb(Excerpt(out, 0.5), 0.7, 0.5, 0.5);
  Mix(out, Unit(room), 0, 0.1);
  out = Fit(out, 1.0);
  Declick(out, 0.0001, 0.25);
  Normalize(out, -1.0);
  return out;
}

Signal CarCrash() {
  Rng rng(0xC4A5);
  Signal out(Frames(1.6), 0.0);
  Signal boom = Tone(0.8, [](double t) { return 34 + 50 * std::exp(-t / 0.06); });
  Decay(boom, 0.22, 0.003);
  Mix(out, boom, 0, 0.8);
  Signal body = Noise(0.9, rng);
  LowPass(body, 320);
  LowPass(body, 320);
  Decay(body, 0.18, 0.003);
  Mix(out, Unit(body), 0, 0.8);
  // Panels buckling one after another.
  for (double at : {0.0, 0.06, 0.15, 0.27, 0.42}) {
    std::vector<Partial> partials;
    const double base = rng.Range(180, 420);
    for (int k = 0; k < 7; ++k) {
      // The first partial sits exactly on base and the rest spread upwards unevenly: base 300 with
      // k = 2 and a draw of 1.2 gives 300 * 3.4 = 1020 Hz. The braces fix the draw order as
      // frequency, gain, decay; plain function arguments would not.
      partials.push_back({base * (1 + k * rng.Range(0.9, 1.6)), rng.Range(0.2, 0.5), rng.Range(0.03, 0.16)});
    }
    Signal crunch = Modal(partials, 0.5);
    Signal grind = Noise(0.3, rng);
    BandPass(grind, rng.Range(700, 1600), 0.9);
    Decay(grind, 0.05, 0.001);
    Mix(crunch, Unit(grind), 0, 0.6);
    // Later panels are weaker: the gain falls from 0.55 for the first to about 0.32 for the one at
    // 0.42 s.
    Mix(out, Unit(crunch), at, 0.55 * (1.0 - at));
  }
  // Glass: a burst of hiss and a shower of tiny bright pings.
  Signal shatter = Noise(1.0, rng);
  HighPass(shatter, 4500);
  Decay(shatter, 0.12, 0.002);
  Mix(out, Unit(shatter), 0.03, 0.35);
  for (int i = 0; i < 45; ++i) {
    // Two multiplied draws again favour early pings. The latest possible start is 0.93 s, so the
    // 1.05 - at factor below stays above zero.
    const double at = 0.03 + 0.9 * rng.Uniform() * rng.Uniform();
    const double ring = rng.Range(0.01, 0.04);
    // The length follows the decay, from 0.08 to 0.32 s, so even the last ping ends by 1.25 s,
    // inside the clip.
    Signal ping = Tone(8 * ring, rng.Range(2500, 8500));
    Decay(ping, ring, 0.0002);
    Mix(out, ping, at, 0.12 * rng.Range(0.3, 1.0) * (1.05 - at));
  }
  // Debris settling.
  Signal settle = Noise(1.1, rng);
  BandPass(settle, 1000, 1.3);
  Signal wobble = Noise(1.1, rng);
  LowPass(wobble, 25);
  Normalize(wobble, 0);
  // Maps the slow wobble from -1..1 to 0..1 and squares it, so the debris comes in separate
  // clumps: a wobble of 0 leaves only a quarter of the level.
  for (std::size_t i = 0; i < settle.size(); ++i) settle[i] *= std::pow(0.5 + 0.5 * wobble[i], 2.0);
  Shape(settle, [](double t) { return std::exp(-t / 0.35); });
  Declick(settle, 0.02, 0.4);
  Mix(out, Unit(settle), 0.25, 0.18);
  Saturate(out, 1.5);
  Signal room = Reverb(Excerpt(out, 1.0), 0.8, 0.5, 0.6);
  Mix(out, Unit(room), 0, 0.15);
  out = Fit(out, 1.6);
  Declick(out, 0.0001, 0.3);
  Normalize(out, -1.0);
  return out;
}

Signal CarChange() {
  Rng rng(0x5A55);
  const double len = 0.8;
  // Rises from 260 Hz to 2260 Hz at 0.375 s and is back at 260 Hz by 0.75 s. The min holds it
  // there for the last 0.05 s; without it the squared sine would climb again.
  auto centre = [](double t) { return 260 + 2000 * std::pow(std::sin(kPi * std::min(t / 0.75, 1.0)), 2.0); };
  auto swell = [len](double t) {
    // Peaks a little before the middle: the thing passes, then recedes.
    const double x = t / len;
    // The 0.8 power moves the peak to x = 0.42, about 0.34 s, a little ahead of the highest point
    // of the filter sweep.
    return std::pow(std::sin(kPi * std::pow(x, 0.8)), 2.0);
  };
  Signal air = Noise(len, rng);
  // Two passes make the band narrow enough to hear it sweep.
  SweepBandPass(air, centre, 2.2);
  SweepBandPass(air, centre, 2.2);
  Shape(air, swell);
  Signal body = Noise(len, rng);
  // The body follows the air sweep at a lower pitch, its cutoff moving between 241 and 941 Hz.
  SweepLowPass(body, [&](double t) { return 0.35 * centre(t) + 150; }, 0.9);
  Shape(body, swell);
  Signal out(Frames(len), 0.0);
  Mix(out, Unit(air), 0, 0.8);
  Mix(out, Unit(body), 0, 0.5);
  Declick(out);
  Normalize(out, -2.0);
  return out;
}

Signal LevelComplete() {
  Rng rng(0x11C0);
  Signal out(Frames(2.0), 0.0);
  // Start time and MIDI note for a rising C major arpeggio, C5 E5 G5 C6, which leads into the
  // chord at 0.45 s.
  const std::array<std::pair<double, double>, 4> run = {{{0.0, 72}, {0.1, 76}, {0.2, 79}, {0.3, 84}}};
  for (auto [at, note] : run) {
    Mix(out, Bell(MidiToHz(note), 0.8, 4.0, 1.6, 0.3), at, 0.35);
    Mix(out, Pluck(MidiToHz(note), 0.8, 0.7, rng), at, 0.3);
  }
  // The held chord, with the bass under it.
  for (double note : {72.0, 76.0, 79.0, 84.0, 88.0}) {
    Mix(out, Bell(MidiToHz(note), 1.6, 2.0, 0.9, 0.7), 0.45, 0.2);
    // The plucks sound an octave below the bells and are strummed upwards: note 72 starts at 0.45
    // s and note 88 starts 48 ms later.
    Mix(out, Pluck(MidiToHz(note - 12), 1.6, 0.45, rng), 0.45 + 0.012 * (note - 72) / 4, 0.18);
  }
  Signal bass = Bass(MidiToHz(48), 0.9, 0.4);
  Mix(out, bass, 0.45, 0.45);
  // Sparkle on top.
  const std::array<double, 6> sparkle = {96, 91, 100, 88, 96, 103};
  for (std::size_t i = 0; i < sparkle.size(); ++i) {
    Mix(out, Bell(MidiToHz(sparkle[i]), 0.5, 3.0, 0.6, 0.12), 0.52 + 0.09 * static_cast<double>(i), 0.07);
  }
  Signal room = Reverb(Excerpt(out, 1.6), 0.82, 0.35, 0.5);
  Mix(out, Unit(room), 0, 0.22);
  out = Fit(out, 2.0);
  Declick(out, 0.0005, 0.4);
  Normalize(out, -1.5);
  return out;
}

// A muted horn: a saw whose brightness follows its loudness, with late vibrato.
Signal Horn(double note, double seconds, double sag_semitones) {
  const double hz = MidiToHz(note);
  Signal s = Tone(seconds, [=](double t) {
    // Vibrato grows in over 0.35 s to 1.2% either way, so the short 0.32 s notes end before it
    // reaches full depth.
    const double vibrato = 0.012 * std::min(1.0, t / 0.35) * std::sin(2 * kPi * 5.2 * t);
    // The cubic keeps the pitch steady and then lets it droop near the end. A sag of -0.7
    // semitones is under -0.09 at half way, and ends about 4% flat.
    const double sag = sag_semitones * std::pow(t / seconds, 3.0);
    return hz * (1 + vibrato) * std::pow(2.0, sag / 12.0);
  }, Wave::Saw);
  Signal sub = Tone(seconds, hz / 2, Wave::Square);
  Mix(s, sub, 0, 0.2);
  // Scales the release down for short notes: 0.32 s gives about 0.107 s, while 1.1 s gets the full
  // 0.2 s.
  const double release = std::min(0.2, seconds / 3);
  auto env = [=](double t) {
    if (t < 0.04) return t / 0.04;
    const double sustain = 1.0 - 0.25 * (t - 0.04) / seconds;
    if (t > seconds - release) {
      // The clamp holds the cosine at its zero point if t reaches or passes the end; beyond it the
      // level would rise again.
      const double r = std::min(1.0, (t - (seconds - release)) / release);
      return sustain * (0.5 + 0.5 * std::cos(kPi * r));
    }
    return sustain;
  };
  // The cutoff runs from 350 Hz when silent to 2050 Hz at full level. Filter and loudness share
  // env, so a change to the envelope alters the tone as well.
  SweepLowPass(s, [&](double t) { return 350 + 1700 * env(t); }, 1.1);
  Shape(s, env);
  return s;
}

Signal LevelFail() {
  Signal out(Frames(1.9), 0.0);
  // Three falling semitones, 0.3 s apart. Each note lasts 0.32 s, so it overlaps the next by 20 ms
  // and the line sounds joined up.
  const std::array<std::pair<double, double>, 3> steps = {{{0.0, 67}, {0.3, 66}, {0.6, 65}}};
  for (auto [at, note] : steps) {
    Mix(out, Horn(note, 0.32, 0), at, 0.5);
    Mix(out, Horn(note - 12, 0.32, 0), at, 0.25);
  }
  Mix(out, Horn(64, 1.1, -0.7), 0.9, 0.55);
  Mix(out, Horn(52, 1.1, -0.7), 0.9, 0.3);
  Mix(out, Bass(MidiToHz(40), 0.8, 0.2), 0.9, 0.35);
  Signal room = Reverb(Excerpt(out, 1.9), 0.75, 0.5, 0.3);
  Mix(out, Unit(room), 0, 0.18);
  // The last horns start at 0.9 s and last 1.1 s, so they would run to 2.0 s. This cuts into their
  // release, and the 0.3 s fade below hides the cut.
  out = Fit(out, 1.9);
  Declick(out, 0.0005, 0.3);
  Normalize(out, -1.5);
  return out;
}

// Notes are MIDI numbers for the pads. The bass root is stored separately because it need not
// match the lowest pad note: the third menu chord starts on 55 over a root of 48. Loops over notes
// must skip the 0 slots, or they would sound as real pitches.
struct Chord {
  std::array<double, 4> notes;  // 0 = unused
  double root;
};

Signal MusicMenu() {
  Rng rng(0x3E40);
  // 100 beats a minute gives a 0.6 s beat and a 2.4 s bar, so the four chords make a 9.6 s loop.
  const double beat = 60.0 / 100.0;
  const double bar = 4 * beat;
  const std::array<Chord, 4> chords = {{{{57, 60, 64, 0}, 45},    // Am
                                        {{53, 57, 60, 64}, 41},   // Fmaj7
                                        {{55, 60, 64, 0}, 48},    // C/G
                                        {{55, 59, 62, 0}, 43}}};  // G
  Signal loop(Frames(bar * chords.size()), 0.0);
  // Separate feed for the reverb, the same length as the loop so the two line up when mixed. Only
  // pads and plucks go in, which leaves bass and drums dry.
  Signal wet_send(loop.size(), 0.0);
  for (std::size_t c = 0; c < chords.size(); ++c) {
    const double start = bar * static_cast<double>(c);
    const Chord& chord = chords[c];
    for (double n : chord.notes) {
      if (n == 0) continue;
      Signal pad = Pad(MidiToHz(n), bar - 0.6, 1300, rng);
      MixWrapped(loop, pad, start, 0.12);
      MixWrapped(wet_send, pad, start, 0.06);
    }
    // Held bass on 1 and 3, a pickup into the next bar: it carries the harmony under the
    // pads rather than thumping on the beat.
    MixWrapped(loop, Bass(MidiToHz(chord.root), 2 * beat - 0.15, 0.2), start, 0.26);
    MixWrapped(loop, Bass(MidiToHz(chord.root), 1.5 * beat - 0.15, 0.2), start + 2 * beat, 0.22);
    // A fifth above the root, on the last half beat. The previous bass note lasts 0.75 s from beat
    // 3 and so ends before this one starts.
    MixWrapped(loop, Bass(MidiToHz(chord.root + 7), 0.2, 0.2), start + 3.5 * beat, 0.18);
    // A quiet plucked arpeggio an octave up.
    std::vector<double> tones;
    for (double n : chord.notes) {
      if (n != 0) tones.push_back(n + 12);
    }
    const std::array<int, 8> pattern = {0, 2, 1, 2, 0, 2, 1, 3};
    for (std::size_t e = 0; e < pattern.size(); ++e) {
      // Index 3 is the fourth tone when there is one. With three tones it wraps to the first and
      // gains an octave: for Am, 57 + 12 = 69 becomes 81, while Fmaj7 plays its own fourth tone,
      // 64 + 12 = 76.
      const double note = tones[static_cast<std::size_t>(pattern[e]) % tones.size()] +
                          (pattern[e] >= static_cast<int>(tones.size()) ? 12 : 0);
      Signal pluck = Pluck(MidiToHz(note), 1.4, 0.45, rng);
      const double accent = e % 2 == 0 ? 1.0 : 0.75;
      MixWrapped(loop, pluck, start + 0.5 * beat * static_cast<double>(e), 0.16 * accent);
      MixWrapped(wet_send, pluck, start + 0.5 * beat * static_cast<double>(e), 0.12 * accent);
    }
    // Soft kit: kick on 1 and 3, a brushed snare on 4, shaker on the off-beats.
    MixWrapped(loop, Kick(), start, 0.26);
    MixWrapped(loop, Kick(), start + 2 * beat, 0.2);
    MixWrapped(loop, Snare(0.07, rng), start + 3 * beat, 0.1);
    for (int e = 1; e < 8; e += 2) MixWrapped(loop, Shaker(rng), start + 0.5 * beat * e, 0.1);
  }
  const Signal wet = LoopReverb(wet_send, 0.85, 0.4);
  Mix(loop, wet, 0, 0.6);
  Saturate(loop, 1.1);
  // There is no Fit or Declick here as in the one-shots: a fade at either end would be heard as a
  // dip each time the loop comes round.
  Normalize(loop, -3.0);
  return loop;
}

Signal MusicGameplay() {
  Rng rng(0x6A3E);
  // 96 beats a minute gives a 0.625 s beat and a 2.5 s bar, so this loop lasts 10 s.
  const double beat = 60.0 / 96.0;
  const double bar = 4 * beat;
  const std::array<Chord, 4> chords = {{{{50, 53, 57, 62}, 38},    // Dm
                                        {{50, 53, 58, 0}, 34},     // Bb
                                        {{50, 55, 58, 0}, 31},     // Gm
                                        {{49, 52, 57, 61}, 33}}};  // A
  Signal loop(Frames(bar * chords.size()), 0.0);
  Signal wet_send(loop.size(), 0.0);
  const std::array<double, 4> motif = {74, 77, 76, 69};
  for (std::size_t c = 0; c < chords.size(); ++c) {
    const double start = bar * static_cast<double>(c);
    const Chord& chord = chords[c];
    for (double n : chord.notes) {
      if (n == 0) continue;
      Signal pad = Pad(MidiToHz(n), bar - 0.6, 850, rng);
      MixWrapped(loop, pad, start, 0.08);
      MixWrapped(wet_send, pad, start, 0.05);
    }
    // Driving eighth-note bass, accented on the beat.
    for (int e = 0; e < 8; ++e) {
      const double accent = e % 2 == 0 ? 1.0 : 0.7;
      // The last eighth of the bar jumps up an octave, for example 38 to 50. Each note lasts 0.16
      // s in a 0.3125 s step, which leaves a gap that keeps the line punchy.
      MixWrapped(loop, Bass(MidiToHz(chord.root + (e == 7 ? 12 : 0)), 0.16, 0.7), start + 0.5 * beat * e,
                 0.3 * accent);
    }
    MixWrapped(loop, Kick(), start, 0.5);
    MixWrapped(loop, Kick(0.8), start + 1.5 * beat, 0.4);
    MixWrapped(loop, Kick(), start + 2 * beat, 0.45);
    MixWrapped(loop, Snare(0.09, rng), start + beat, 0.22);
    MixWrapped(loop, Snare(0.09, rng), start + 3 * beat, 0.22);
    for (int e = 0; e < 8; ++e) {
      // Off-beat hats are longer and slightly louder than those on the beat, which gives the pulse
      // its lift.
      MixWrapped(loop, HiHat(e % 2 == 0 ? 0.018 : 0.045, rng), start + 0.5 * beat * e, e % 2 == 0 ? 0.06 : 0.08);
    }
    // A sparse bell motif that answers itself every other bar.
    const double motif_start = start + (c % 2 == 0 ? 0.0 : 2.0 * beat);
    for (std::size_t i = 0; i < 2; ++i) {
      // The two-note window moves on one step a bar, so neighbouring bars share a note: 74 77,
      // then 77 76, then 76 69, then 69 74, where the index wraps.
      const double note = motif[(c + i) % motif.size()];
      Signal bell = Bell(MidiToHz(note), 1.2, 3.5, 1.1, 0.45);
      MixWrapped(loop, bell, motif_start + 0.75 * beat * static_cast<double>(i), 0.07);
      // The send is higher than the bell's dry gain of 0.07, so the motif sits back in the reverb
      // behind the rhythm.
      MixWrapped(wet_send, bell, motif_start + 0.75 * beat * static_cast<double>(i), 0.08);
    }
  }
  const Signal wet = LoopReverb(wet_send, 0.83, 0.45);
  Mix(loop, wet, 0, 0.55);
  Saturate(loop, 1.15);
  Normalize(loop, -3.0);
  return loop;
}

}  // namespace

const std::vector<SoundRecipe>& AllSounds() {
  // Built once on the first call and kept for the life of the program, so the returned reference
  // stays valid. The entries hold function pointers, so no audio is rendered until a caller
  // invokes render. The last field is true just for the two recipes that wrap their tails.
  static const std::vector<SoundRecipe> sounds = {
      {"rifle_shot.wav", RifleShot, false},       {"rifle_ready.wav", RifleReady, false},
      {"rifle_reload.wav", RifleReload, false},   {"rifle_empty.wav", RifleEmpty, false},
      {"button_click.wav", ButtonClick, false},   {"hit_body.wav", HitBody, false},
      {"hit_wall.wav", HitWall, false},           {"hit_car.wav", HitCar, false},
      {"car_crash.wav", CarCrash, false},         {"car_change.wav", CarChange, false},
      {"level_complete.wav", LevelComplete, false}, {"level_fail.wav", LevelFail, false},
      {"music_menu.wav", MusicMenu, true},        {"music_gameplay.wav", MusicGameplay, true},
  };
  return sounds;
}

}  // namespace vantage::gen
