// Sounds and music from a small 8-bit style synthesiser: band-limited pulse
// waves, a triangle, a noise register like the old consoles', envelopes and
// pitch sweeps, mixed in floating point and written as 16-bit PCM.
//
// Looping sounds are rendered on a ring: whatever rings past the end of the
// loop (note tails, echoes) is folded onto its start, so the last sample
// runs on into the first as smoothly as any two neighbours do.
//
// The two music tracks are composed here from fixed seeds: a chord
// progression per section, a bass line, arpeggios, drums, and lead
// melodies made of rhythm cells and steps in the key.
#include "tools/content/Content_Registry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Content {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Output buffer: one or two channels of doubles; a ring when looping.
struct Track {
  int channels;
  bool ring;
  std::vector<double> left, right;

  Track(double seconds, int ch, bool loop)
      : channels(ch), ring(loop), left(static_cast<size_t>(std::lround(seconds * kRate)), 0.0),
        right(ch == 2 ? left.size() : 0, 0.0) {}

  size_t Length() const { return left.size(); }

  // Adds v at sample index i with pan -1 (left) .. 1 (right).
  void Add(long i, double v, double pan) {
    const long n = static_cast<long>(left.size());
    if (ring) {
      i %= n;
      if (i < 0) i += n;
    } else if (i < 0 || i >= n) {
      return;
    }
    if (channels == 1) {
      left[static_cast<size_t>(i)] += v;
    } else {
      // Constant-power pan.
      const double a = (pan + 1) * kPi / 4;
      left[static_cast<size_t>(i)] += v * std::cos(a) * 1.41421356;
      right[static_cast<size_t>(i)] += v * std::sin(a) * 1.41421356;
    }
  }

  Wave ToWave(double peak) const {
    double maxAbs = 1e-9;
    for (double s : left) maxAbs = std::max(maxAbs, std::fabs(s));
    for (double s : right) maxAbs = std::max(maxAbs, std::fabs(s));
    const double gain = peak / maxAbs;
    Wave w;
    w.rate = kRate;
    w.channels = channels;
    w.samples.reserve(left.size() * static_cast<size_t>(channels));
    auto q = [&](double s) {
      const double v = std::clamp(s * gain, -1.0, 1.0) * 32767.0;
      return static_cast<int16_t>(std::lround(v));
    };
    for (size_t i = 0; i < left.size(); ++i) {
      w.samples.push_back(q(left[i]));
      if (channels == 2) w.samples.push_back(q(right[i]));
    }
    return w;
  }
};

// PolyBLEP step correction: removes most of the aliasing of a hard edge.
double PolyBlep(double t, double dt) {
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

enum class Wav { Pulse, Triangle, Sine, Noise };

struct Tone {
  Wav wave = Wav::Pulse;
  double duty = 0.5;
  double freq = 440;       // start frequency
  double freqEnd = 0;      // end of an exponential sweep (0: none)
  double vibrato = 0;      // depth in semitones
  double vibratoRate = 5.5;
  double attack = 0.004, decay = 0.08, sustain = 0.7, release = 0.05;
  double volume = 1.0;
  double pan = 0.0;
  int noisePeriod = 0;     // 1 for the short (metallic) noise mode
};

// A small linear-feedback shift register like the consoles' noise channel,
// clocked at the tone's frequency.
struct NoiseReg {
  uint16_t reg = 1;
  int Step(bool shortMode) {
    const int tap = shortMode ? 6 : 1;
    const uint16_t bit = static_cast<uint16_t>((reg ^ (reg >> tap)) & 1);
    reg = static_cast<uint16_t>((reg >> 1) | (bit << 14));
    return (reg & 1) ? 1 : -1;
  }
};

// Renders one note starting at `start` seconds, held for `length` seconds,
// followed by its release.
void Play(Track& mix, double start, double length, const Tone& t) {
  const long s0 = std::lround(start * kRate);
  const long held = std::max(1L, std::lround(length * kRate));
  const long rel = std::max(1L, std::lround(t.release * kRate));
  const long total = held + rel;
  double phase = 0, noisePhase = 0;
  NoiseReg noise;
  int noiseValue = 1;
  double levelAtRelease = 0;
  for (long i = 0; i < total; ++i) {
    const double time = static_cast<double>(i) / kRate;
    // Envelope.
    double env;
    if (i < held) {
      if (time < t.attack)
        env = time / t.attack;
      else if (time < t.attack + t.decay)
        env = 1.0 - (1.0 - t.sustain) * (time - t.attack) / t.decay;
      else
        env = t.sustain;
      levelAtRelease = env;
    } else {
      env = levelAtRelease * (1.0 - static_cast<double>(i - held) / rel);
    }
    // Pitch.
    double f = t.freq;
    if (t.freqEnd > 0) f = t.freq * std::pow(t.freqEnd / t.freq, std::min(1.0, time / (length + t.release)));
    if (t.vibrato > 0 && time > 0.08)
      f *= std::pow(2.0, t.vibrato / 12.0 * std::sin(2 * kPi * t.vibratoRate * (time - 0.08)));
    const double dt = f / kRate;
    double v = 0;
    switch (t.wave) {
      case Wav::Pulse: {
        v = (phase < t.duty ? 1.0 : -1.0);
        v += PolyBlep(phase, dt);
        double down = phase - t.duty;
        if (down < 0) down += 1.0;
        v -= PolyBlep(down, dt);
        v -= 2 * t.duty - 1;  // no offset whatever the duty
        break;
      }
      case Wav::Triangle:
        v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        break;
      case Wav::Sine:
        v = std::sin(2 * kPi * phase);
        break;
      case Wav::Noise:
        noisePhase += dt;
        while (noisePhase >= 1) {
          noisePhase -= 1;
          noiseValue = noise.Step(t.noisePeriod == 1);
        }
        v = noiseValue;
        break;
    }
    phase += dt;
    if (phase >= 1) phase -= std::floor(phase);
    mix.Add(s0 + i, v * env * t.volume, t.pan);
  }
}

// ------------------------------------------------------------- effects

Wave LandSound() {
  Track m(0.32, 1, false);
  Tone thump;
  thump.wave = Wav::Sine;
  thump.freq = 170;
  thump.freqEnd = 50;
  thump.attack = 0.002;
  thump.decay = 0.12;
  thump.sustain = 0.0;
  thump.release = 0.02;
  Play(m, 0, 0.16, thump);
  Tone hit;
  hit.wave = Wav::Noise;
  hit.freq = 9000;
  hit.freqEnd = 1500;
  hit.attack = 0.001;
  hit.decay = 0.05;
  hit.sustain = 0;
  hit.volume = 0.35;
  Play(m, 0, 0.06, hit);
  Tone blip;
  blip.duty = 0.25;
  blip.freq = MidiHz(76);
  blip.decay = 0.05;
  blip.sustain = 0.3;
  blip.volume = 0.25;
  Play(m, 0.03, 0.05, blip);
  blip.freq = MidiHz(83);
  Play(m, 0.08, 0.06, blip);
  return m.ToWave(0.85);
}

Wave FinalLandSound() {
  Track m(1.25, 1, false);
  const int notes[] = {72, 76, 79, 84};
  Tone n;
  n.duty = 0.25;
  n.decay = 0.06;
  n.sustain = 0.6;
  n.volume = 0.5;
  for (int i = 0; i < 4; ++i) {
    n.freq = MidiHz(notes[i]);
    Play(m, i * 0.07, 0.06, n);
  }
  // Held major chord with a little vibrato.
  Tone c;
  c.duty = 0.5;
  c.attack = 0.01;
  c.decay = 0.3;
  c.sustain = 0.5;
  c.release = 0.35;
  c.vibrato = 0.15;
  c.volume = 0.3;
  for (int note : {72, 76, 79, 84}) {
    c.freq = MidiHz(note);
    Play(m, 0.30, 0.55, c);
  }
  Tone sparkle;
  sparkle.wave = Wav::Sine;
  sparkle.decay = 0.05;
  sparkle.sustain = 0.2;
  sparkle.volume = 0.25;
  for (int i = 0; i < 6; ++i) {
    sparkle.freq = MidiHz(96 + (i % 3) * 4);
    Play(m, 0.32 + i * 0.09, 0.05, sparkle);
  }
  return m.ToWave(0.85);
}

Wave HourglassSound() {
  Track m(0.55, 1, false);
  const int notes[] = {76, 80, 83, 88};
  Tone n;
  n.duty = 0.125;
  n.decay = 0.04;
  n.sustain = 0.5;
  n.release = 0.06;
  for (int echo = 0; echo < 3; ++echo) {
    n.volume = 0.6 / (1 + echo * 1.6);
    for (int i = 0; i < 4; ++i) {
      n.freq = MidiHz(notes[i]);
      Play(m, echo * 0.11 + i * 0.045, 0.04, n);
    }
  }
  Tone whoosh;
  whoosh.wave = Wav::Sine;
  whoosh.freq = 600;
  whoosh.freqEnd = 2400;
  whoosh.attack = 0.05;
  whoosh.decay = 0.2;
  whoosh.sustain = 0.0;
  whoosh.volume = 0.25;
  Play(m, 0, 0.3, whoosh);
  return m.ToWave(0.8);
}

Wave StarSound() {
  Track m(0.5, 1, false);
  Tone n;
  n.duty = 0.5;
  n.decay = 0.3;
  n.sustain = 0.0;
  n.release = 0.02;
  n.volume = 0.6;
  n.freq = MidiHz(83);
  Play(m, 0, 0.07, n);
  n.freq = MidiHz(88);
  n.decay = 0.35;
  Play(m, 0.07, 0.35, n);
  n.volume = 0.2;
  n.pan = 0;
  Play(m, 0.16, 0.25, n);  // a short echo
  return m.ToWave(0.8);
}

Wave TimeSlowSound() {
  Track m(1.2, 1, false);
  Tone sweep;
  sweep.duty = 0.25;
  sweep.freq = MidiHz(81);
  sweep.freqEnd = MidiHz(45);
  sweep.attack = 0.01;
  sweep.decay = 0.9;
  sweep.sustain = 0.2;
  sweep.release = 0.2;
  sweep.vibrato = 0.6;
  sweep.vibratoRate = 7;
  sweep.volume = 0.45;
  Play(m, 0, 0.95, sweep);
  Tone hum;
  hum.wave = Wav::Triangle;
  hum.freq = MidiHz(57);
  hum.freqEnd = MidiHz(33);
  hum.attack = 0.05;
  hum.decay = 0.5;
  hum.sustain = 0.4;
  hum.release = 0.2;
  hum.volume = 0.6;
  Play(m, 0, 0.95, hum);
  return m.ToWave(0.8);
}

Wave DisintegrateSound() {
  Track m(1.15, 1, false);
  Tone crackle;
  crackle.wave = Wav::Noise;
  crackle.freq = 12000;
  crackle.freqEnd = 400;
  crackle.attack = 0.002;
  crackle.decay = 0.8;
  crackle.sustain = 0.1;
  crackle.release = 0.2;
  crackle.volume = 0.6;
  Play(m, 0, 0.9, crackle);
  Tone fall;
  fall.duty = 0.125;
  fall.freq = MidiHz(69);
  fall.freqEnd = MidiHz(28);
  fall.decay = 0.7;
  fall.sustain = 0.2;
  fall.release = 0.15;
  fall.volume = 0.45;
  Play(m, 0.02, 0.85, fall);
  Tone metal;
  metal.wave = Wav::Noise;
  metal.noisePeriod = 1;
  metal.freq = 3000;
  metal.decay = 0.12;
  metal.sustain = 0;
  metal.volume = 0.3;
  for (int i = 0; i < 4; ++i) Play(m, 0.05 + i * 0.13, 0.1, metal);
  return m.ToWave(0.85);
}

// ------------------------------------------------------------- music

enum Role { kBass, kArp, kLead, kEcho, kKick, kSnare, kHat };

struct Song {
  double bpm;
  int root;                    // MIDI note of the key's tonic
  std::vector<int> scale;      // semitone steps of the mode from the tonic
  double swing;                // 0 straight
  double leadDuty, arpDuty;
  double gains[7];
  uint32_t seed;
};

struct Section {
  int bars;
  std::vector<int> chords;  // scale degree (0-based) per bar, cycled
  int phrase;               // melody phrase id, -1 for none
  int variant;              // 0 first statement, 1 changed ending, 2 an octave up
  bool drums, arp, bass, hats;
};

// Chord tones (MIDI) of a scale degree, as a triad in the key; degree 4
// (the dominant) is made major for a stronger pull home.
std::vector<int> Triad(const Song& s, int degree) {
  std::vector<int> notes;
  for (int k = 0; k < 3; ++k) {
    const int d = degree + 2 * k;
    const int octave = d / 7;
    notes.push_back(s.root + s.scale[static_cast<size_t>(d % 7)] + 12 * octave);
  }
  if (degree == 4) notes[1] = notes[0] + 4;
  return notes;
}

int ScaleNote(const Song& s, int index) {  // index steps in the scale, any sign
  int octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
  const int d = index - octave * 7;
  return s.root + s.scale[static_cast<size_t>(d)] + 12 * octave;
}

struct Note {
  double beat, length;
  int pitch;  // MIDI; <0 rest
};

// A four-bar melody: rhythm cells per beat, chord tones on strong beats,
// steps in the scale between, ending on the tonic.
std::vector<Note> MakePhrase(const Song& s, const std::vector<int>& chords, uint32_t seed) {
  Random rnd(seed);
  static const std::vector<std::vector<double>> cells = {
      {1.0}, {0.5, 0.5}, {0.75, 0.25}, {0.5, 0.25, 0.25}, {0.25, 0.25, 0.5}, {1.5, 0.5}, {2.0}};
  std::vector<Note> out;
  int index = 7 + 2;  // scale position (a third above the tonic, one octave up)
  double beat = 0;
  while (beat < 16 - 1e-9) {
    const int bar = static_cast<int>(beat / 4);
    const int degree = chords[static_cast<size_t>(bar) % chords.size()];
    const bool last = beat >= 14 - 1e-9;
    std::vector<double> cell = last ? std::vector<double>{2.0} : cells[static_cast<size_t>(rnd.Int(0, 6))];
    double cellLen = 0;
    for (double d : cell) cellLen += d;
    if (beat + cellLen > 16 + 1e-9) cell = {16 - beat};
    for (size_t k = 0; k < cell.size(); ++k) {
      const bool strong = std::fmod(beat, 1.0) < 1e-9;
      if (last) {
        index = 7;  // tonic
      } else if (strong) {
        // Nearest chord tone to the current position.
        int best = index, bestDist = 99;
        for (int t = 0; t < 3; ++t) {
          const int target = degree + 2 * t;
          for (int oct = 0; oct <= 2; ++oct) {
            const int cand = target + 7 * oct;
            const int dist = std::abs(cand - index) + (cand == index ? 2 : 0);
            if (dist < bestDist && cand >= 4 && cand <= 15) {
              bestDist = dist;
              best = cand;
            }
          }
        }
        index = best;
      } else {
        index += rnd.Uniform() < 0.5 ? 1 : -1;
        if (rnd.Uniform() < 0.2) index += index < 10 ? 1 : -1;
        index = std::clamp(index, 4, 15);
      }
      const bool rest = !strong && !last && rnd.Uniform() < 0.12;
      out.push_back({beat, cell[k], rest ? -1 : ScaleNote(s, index)});
      beat += cell[k];
    }
  }
  return out;
}

double BeatSeconds(const Song& s) { return 60.0 / s.bpm; }

void RenderSection(Track& mix, const Song& s, const Section& sec, double startBar,
                   const std::vector<std::vector<Note>>& phrases, Random& rnd) {
  const double beat = BeatSeconds(s);
  const double barStart = startBar * 4 * beat;
  for (int bar = 0; bar < sec.bars; ++bar) {
    const double t0 = barStart + bar * 4 * beat;
    const int degree = sec.chords[static_cast<size_t>(bar) % sec.chords.size()];
    const std::vector<int> chord = Triad(s, degree);
    // Bass: root on the beats, the fifth and octave on the off-beats.
    if (sec.bass) {
      Tone b;
      b.wave = Wav::Triangle;
      b.attack = 0.003;
      b.decay = 0.1;
      b.sustain = 0.8;
      b.release = 0.03;
      b.volume = s.gains[kBass];
      const int rootNote = chord[0] - 12;
      const int pattern[8] = {0, 0, 7, 0, 12, 0, 7, 5};
      for (int e = 0; e < 8; ++e) {
        b.freq = MidiHz(rootNote + pattern[e]);
        Play(mix, t0 + e * beat / 2, beat / 2 * 0.8, b);
      }
    }
    // Arpeggio: sixteenths up and down the chord over two octaves.
    if (sec.arp) {
      Tone a;
      a.duty = s.arpDuty;
      a.attack = 0.002;
      a.decay = 0.05;
      a.sustain = 0.5;
      a.release = 0.02;
      a.volume = s.gains[kArp];
      a.pan = 0.45;
      const int order[8] = {0, 1, 2, 3, 4, 3, 2, 1};
      for (int e = 0; e < 16; ++e) {
        const int k = order[e % 8];
        a.freq = MidiHz(chord[static_cast<size_t>(k % 3)] + 12 * (k / 3) + 12);
        Play(mix, t0 + e * beat / 4, beat / 4 * 0.7, a);
      }
    }
    // Drums.
    if (sec.drums || sec.hats) {
      for (int e = 0; e < 8; ++e) {
        const double te = t0 + e * beat / 2 + ((e % 2) ? s.swing * beat / 2 : 0);
        if (sec.drums && (e == 0 || e == 4 || (e == 5 && bar % 2 == 1))) {
          Tone k;
          k.wave = Wav::Sine;
          k.freq = 150;
          k.freqEnd = 45;
          k.attack = 0.001;
          k.decay = 0.12;
          k.sustain = 0;
          k.release = 0.01;
          k.volume = s.gains[kKick];
          Play(mix, te, 0.13, k);
        }
        if (sec.drums && (e == 2 || e == 6)) {
          Tone sn;
          sn.wave = Wav::Noise;
          sn.freq = 7000;
          sn.attack = 0.001;
          sn.decay = 0.12;
          sn.sustain = 0;
          sn.release = 0.02;
          sn.volume = s.gains[kSnare];
          Play(mix, te, 0.13, sn);
        }
        if (sec.hats) {
          Tone h;
          h.wave = Wav::Noise;
          h.noisePeriod = 1;
          h.freq = 16000;
          h.attack = 0.001;
          h.decay = 0.03;
          h.sustain = 0;
          h.release = 0.01;
          h.volume = s.gains[kHat] * (e % 2 ? 0.6 : 1.0);
          h.pan = -0.3;
          Play(mix, te, 0.03, h);
        }
      }
    }
  }
  // Lead: one four-bar phrase per four bars of the section.
  if (sec.phrase >= 0) {
    const std::vector<Note>& ph = phrases[static_cast<size_t>(sec.phrase)];
    for (int rep = 0; rep * 4 < sec.bars; ++rep) {
      const double t0 = barStart + rep * 16 * beat;
      for (size_t i = 0; i < ph.size(); ++i) {
        Note n = ph[i];
        if (n.pitch < 0) continue;
        // Second statement of a phrase changes its last bar.
        if (sec.variant == 1 && rep % 2 == 1 && n.beat >= 12 && n.beat < 14) n.pitch += rnd.Uniform() < 0.5 ? 2 : -1;
        if (sec.variant == 2) n.pitch += 12;
        Tone l;
        l.duty = s.leadDuty;
        l.attack = 0.004;
        l.decay = 0.08;
        l.sustain = 0.65;
        l.release = 0.06;
        l.vibrato = n.length >= 1.0 ? 0.18 : 0.0;
        l.volume = s.gains[kLead];
        l.pan = -0.3;
        l.freq = MidiHz(n.pitch);
        Play(mix, t0 + n.beat * beat, n.length * beat * 0.9, l);
        // Echo on the other side, three sixteenths later.
        l.volume = s.gains[kEcho];
        l.pan = 0.5;
        Play(mix, t0 + (n.beat + 0.75) * beat, n.length * beat * 0.9, l);
      }
    }
  }
}

Wave Compose(const Song& s, const std::vector<Section>& sections, const std::vector<std::vector<int>>& phraseChords) {
  int bars = 0;
  for (const Section& sec : sections) bars += sec.bars;
  Track mix(bars * 4 * BeatSeconds(s), 2, true);
  std::vector<std::vector<Note>> phrases;
  for (size_t p = 0; p < phraseChords.size(); ++p)
    phrases.push_back(MakePhrase(s, phraseChords[p], s.seed * 31 + static_cast<uint32_t>(p)));
  Random rnd(s.seed);
  int at = 0;
  for (const Section& sec : sections) {
    RenderSection(mix, s, sec, at, phrases, rnd);
    at += sec.bars;
  }
  return mix.ToWave(0.89);
}

const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};

// The play levels' track: E minor, driving, 150 beats a minute, 40 bars.
Wave InGameMusic() {
  Song s{150, 52, kMinor, 0.0, 0.5, 0.125, {0.34, 0.10, 0.20, 0.07, 0.45, 0.16, 0.06}, 1701};
  const std::vector<int> a = {0, 5, 2, 6};   // i VI III VII
  const std::vector<int> b = {3, 0, 4, 0};   // iv i V i
  const std::vector<int> c = {5, 6, 0, 0};   // VI VII i i
  const std::vector<Section> sections = {
      {4, a, -1, 0, false, true, true, true},  // intro
      {8, a, 0, 1, true, true, true, true},    // A
      {8, b, 1, 1, true, true, true, true},    // B
      {8, a, 0, 2, true, true, true, true},    // A an octave up
      {4, c, -1, 0, false, true, true, false}, // breakdown
      {8, c, 2, 1, true, true, true, true},    // C, leading back to the intro
  };
  return Compose(s, sections, {a, b, c});
}

// The menus' track: A minor, calm, 100 beats a minute, 28 bars.
Wave MenuMusic() {
  Song s{100, 57, kMinor, 0.12, 0.25, 0.5, {0.30, 0.07, 0.17, 0.06, 0.22, 0.06, 0.05}, 2602};
  const std::vector<int> a = {0, 3, 5, 4};  // i iv VI V
  const std::vector<int> b = {5, 2, 6, 0};  // VI III VII i
  const std::vector<Section> sections = {
      {4, a, -1, 0, false, true, true, true},
      {8, a, 0, 1, true, true, true, true},
      {8, b, 1, 1, true, true, true, true},
      {8, a, 0, 2, false, true, true, true},
  };
  return Compose(s, sections, {a, b});
}

// The results jingle: two bars in C major that repeat seamlessly.
Wave WinJingle() {
  const double beat = 60.0 / 120;
  Track mix(8 * beat, 2, true);
  const int melody[16] = {72, 76, 79, 84, 83, 79, 76, 79, 77, 81, 84, 81, 79, 83, 86, 84};
  Tone l;
  l.duty = 0.25;
  l.decay = 0.06;
  l.sustain = 0.6;
  l.release = 0.05;
  l.volume = 0.22;
  for (int i = 0; i < 16; ++i) {
    l.freq = MidiHz(melody[i]);
    l.pan = -0.3;
    Play(mix, i * beat / 2, beat / 2 * 0.85, l);
    l.pan = 0.5;
    l.volume = 0.08;
    Play(mix, i * beat / 2 + beat * 0.75, beat / 2 * 0.85, l);
    l.volume = 0.22;
  }
  const int roots[4] = {48, 53, 55, 48};  // C F G C, a bar of two beats each
  Tone b;
  b.wave = Wav::Triangle;
  b.sustain = 0.8;
  b.volume = 0.35;
  Tone a;
  a.duty = 0.5;
  a.decay = 0.04;
  a.sustain = 0.4;
  a.volume = 0.07;
  a.pan = 0.4;
  for (int c = 0; c < 4; ++c) {
    for (int e = 0; e < 4; ++e) {
      b.freq = MidiHz(roots[c] + (e % 2 ? 12 : 0));
      Play(mix, (c * 2 + e * 0.5) * beat, beat * 0.4, b);
    }
    const int chord[3] = {roots[c] + 24, roots[c] + 28, roots[c] + 31};  // major triads
    for (int e = 0; e < 8; ++e) {
      a.freq = MidiHz(chord[e % 3]);
      Play(mix, (c * 2 + e * 0.25) * beat, beat * 0.2, a);
    }
  }
  Tone h;
  h.wave = Wav::Noise;
  h.noisePeriod = 1;
  h.freq = 16000;
  h.decay = 0.03;
  h.sustain = 0;
  h.release = 0.01;
  h.volume = 0.05;
  for (int e = 0; e < 16; ++e) Play(mix, e * beat / 2, 0.03, h);
  return mix.ToWave(0.85);
}

}  // namespace

void AddAudioMakers(Registry& r) {
  for (const char* suffix : {"", "_0"}) {
    const std::string s(suffix);
    r.waves["Sounds/LandsOnPlatforms" + s + ".wav"] = LandSound;
    r.waves["Sounds/Collect_Hourgalss" + s + ".wav"] = HourglassSound;
    r.waves["Sounds/Collect_Stars" + s + ".wav"] = StarSound;
    r.waves["Sounds/Time_SlowsDown" + s + ".wav"] = TimeSlowSound;
    r.waves["Sounds/LandsOnFINAL_Platform" + s + ".wav"] = FinalLandSound;
    r.waves["Sounds/PlayerDisintegrates" + s + ".wav"] = DisintegrateSound;
  }
  r.waves["Sounds/Win_1.wav"] = WinJingle;
  r.waves["JukeBoxes/InGameBGM/ORBEL LEVEL 1 ZORVANE 8BIT.wav"] = InGameMusic;
  r.waves["JukeBoxes/MenuBGM/ORBEL ZORVANE LEVEL 2 8BIT.wav"] = MenuMusic;
}

}  // namespace Content
