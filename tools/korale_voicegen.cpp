// SPDX-License-Identifier: GPL-3.0-or-later
// korale-voicegen DATA_DIR SOUND_DIR: builds the environment's recorded words
// at build time. The tables in DATA_DIR name each recording and its text;
// libespeak-ng reads the texts in this process, and the sounds are written as
// canonical wave files: the letters directory (character sounds, number,
// clock and editor words, the phonetic alphabet) and the program's message
// recordings, whose texts come from its catalogue, in 16-bit mono at the
// synthesizer's rate and at its own level, so a recorded word sounds as loud
// as the synthesized speech around it; touch tones are made as real
// dual-tone signals, 8-bit at 11025 per second. A manifest of what each file
// was made from lets a rebuild skip the files whose text has not changed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/messages.h"
#include "console/wave_player.h"
#include "platform/text_conversion.h"
#include "platform/speech_libraries.h"
#include "voice/phoneme_map.h"
#include "voice/translator.h"

namespace {

namespace fs = std::filesystem;

// Bump when the way sounds are made changes, so every file is made again.
constexpr const char* kRecipe = "4";

constexpr int kToneRate = 11025;
constexpr int kNormalPitch = 50;
constexpr int kCapitalPitch = 75;  // capitals are told apart by a higher voice
constexpr const char* kLevelSentence = "O governo anunciou hoje novas medidas para a economia do país";

struct Row {
  std::string name;
  std::vector<std::string> fields;
};

std::vector<Row> ReadTable(const fs::path& path) {
  std::vector<Row> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::getline(fields, row.name, '\t');
    for (std::string field; std::getline(fields, field, '\t');) row.fields.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

bool Collect(const int16_t* samples, size_t count, void* context) {
  auto* out = static_cast<std::vector<int16_t>*>(context);
  out->insert(out->end(), samples, samples + count);
  return true;
}

// The spoken text of a table entry: "^" in front asks for the capitals' voice.
std::vector<int16_t> Synthesize(std::string text) {
  korale::EspeakVoice voice;
  voice.pitch = kNormalPitch;
  if (!text.empty() && text[0] == '^') {
    voice.pitch = kCapitalPitch;
    text.erase(0, 1);
  }
  std::vector<int16_t> samples;
  if (!korale::EspeakSynthesize(voice, text, false, Collect, &samples)) samples.clear();
  return samples;
}

// Cuts the silence before and after the speech, keeping a short margin, so
// joined words follow each other closely.
std::vector<int16_t> TrimSilence(const std::vector<int16_t>& samples, int rate) {
  constexpr int kThreshold = 400;
  size_t first = 0, last = samples.size();
  while (first < last && std::abs(samples[first]) < kThreshold) ++first;
  while (last > first && std::abs(samples[last - 1]) < kThreshold) --last;
  size_t lead = static_cast<size_t>(rate / 200), tail = static_cast<size_t>(rate / 50);
  first = first > lead ? first - lead : 0;
  last = std::min(samples.size(), last + tail);
  return std::vector<int16_t>(samples.begin() + static_cast<long>(first), samples.begin() + static_cast<long>(last));
}

// The speech level of a sound, in dB: the mean power of its 20 ms frames
// that are within 35 dB of the loudest, so pauses and the fading ends of a
// word do not pull it down. Short words and long sentences compare fairly.
double SpeechLevel(const std::vector<int16_t>& samples, int rate) {
  size_t frame = static_cast<size_t>(rate / 50);
  std::vector<double> powers;
  for (size_t at = 0; frame > 0 && at + frame <= samples.size(); at += frame) {
    double sum = 0;
    for (size_t i = at; i < at + frame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    powers.push_back(sum / static_cast<double>(frame));
  }
  if (powers.empty()) return 0;
  double loudest = *std::max_element(powers.begin(), powers.end());
  double sum = 0;
  int active = 0;
  for (double p : powers) {
    if (p > loudest * std::pow(10.0, -3.5)) {
      sum += p;
      ++active;
    }
  }
  return 10.0 * std::log10(std::max(sum / active, 1.0));
}

// Brings a recording to the given speech level, short of clipping.
void ToLevel(std::vector<int16_t>& samples, int rate, double level) {
  int peak = 1;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  double gain = std::min(std::pow(10.0, (level - SpeechLevel(samples, rate)) / 20.0), 32767.0 / peak);
  for (int16_t& s : samples) s = static_cast<int16_t>(std::lround(s * gain));
}

bool WriteWave(const fs::path& path, const uint8_t* samples, size_t length, int rate, int bits) {
  std::vector<uint8_t> image(korale::WaveHeaderSize + length);
  korale::MakeWaveHeader(image.data(), static_cast<uint32_t>(length), static_cast<uint32_t>(rate), 1, bits);
  image[32] = static_cast<uint8_t>(bits / 8);  // block alignment of one frame
  std::copy(samples, samples + length, image.begin() + korale::WaveHeaderSize);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

// A recording as written: 16-bit samples, little-endian as the format wants.
bool WriteSpeech(const fs::path& path, const std::vector<int16_t>& samples, int rate) {
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return WriteWave(path, bytes.data(), bytes.size(), rate, 16);
}

// Two sine waves of the key's row and column frequencies, 120 ms, with soft
// ends so the tone does not click.
std::vector<uint8_t> DualTone(double low, double high) {
  constexpr double kPi = 3.14159265358979323846;
  size_t count = kToneRate * 120 / 1000, ramp = kToneRate * 5 / 1000;
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kToneRate;
    double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(count - 1 - i) / ramp});
    double value = 50.0 * envelope * (std::sin(2 * kPi * low * t) + std::sin(2 * kPi * high * t));
    out[i] = static_cast<uint8_t>(std::lround(128 + value));
  }
  return out;
}

struct Manifest {
  fs::path path;
  std::map<std::string, std::string> made;  // file -> what it was made from
  std::map<std::string, std::string> now;

  void Load() {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      size_t tab = line.find('\t');
      if (tab != std::string::npos) made[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  // True when the file must be made again.
  bool Stale(const fs::path& file, const std::string& source) {
    std::string key = file.filename().string() + "@" + file.parent_path().filename().string();
    std::string value = std::string(kRecipe) + "|" + source;
    now[key] = value;
    auto it = made.find(key);
    return it == made.end() || it->second != value || !fs::exists(file);
  }
  void Save() {
    std::ofstream out(path);
    for (const auto& [file, source] : now) out << file << '\t' << source << '\n';
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korale-voicegen DATA_DIR SOUND_DIR\n");
    return 2;
  }
  fs::path data = argv[1], sound = argv[2];
  fs::path letters = sound / "letras", messages = sound / "parlume";
  fs::create_directories(letters);
  fs::create_directories(messages);
  if (!korale::EspeakStart()) {
    std::fprintf(stderr, "korale-voicegen: espeak-ng cannot start\n");
    return 1;
  }
  const int rate = korale::EspeakSampleRate();
  // The built-in synthesizer's own level, on a sentence of news read as it
  // reads it (the translator's phonemes): every recording is brought to it,
  // so a recorded word is as loud as the speech around it.
  if (korale::LoadTranslatorFiles((data / "..").string()) != 0) {
    std::fprintf(stderr, "korale-voicegen: cannot read regras.rgr and portug.exc beside %s\n", data.string().c_str());
    return 1;
  }
  std::string phonemes;
  for (const korale::PhonemeWord& word : korale::MapPhonemes(korale::TranslateText(korale::Utf8ToCp1252(kLevelSentence)))) {
    for (const korale::PhonemePiece& piece : word) {
      if (!piece.character_sound) phonemes += piece.text + " ";
    }
  }
  std::vector<int16_t> sentence;
  korale::EspeakSynthesize(korale::EspeakVoice{}, phonemes, true, Collect, &sentence);
  const double level = SpeechLevel(sentence, rate);
  Manifest manifest;
  manifest.path = sound / ".voicegen-manifest";
  manifest.Load();
  int made = 0, failed = 0;

  for (const char* table : {"caracteres.txt", "palavras.txt", "fonetico.txt"}) {
    for (const Row& row : ReadTable(data / table)) {
      if (row.fields.empty()) continue;
      fs::path file = letters / (row.name + ".wav");
      if (!manifest.Stale(file, row.fields[0])) continue;
      std::vector<int16_t> speech = TrimSilence(Synthesize(row.fields[0]), rate);
      ToLevel(speech, rate, level);
      if (speech.empty() || !WriteSpeech(file, speech, rate)) {
        std::fprintf(stderr, "korale-voicegen: cannot make %s\n", file.string().c_str());
        ++failed;
        continue;
      }
      ++made;
    }
  }

  for (const Row& row : ReadTable(data / "dtmf.txt")) {
    if (row.fields.size() < 2) continue;
    fs::path file = letters / (row.name + ".wav");
    if (!manifest.Stale(file, row.fields[0] + "+" + row.fields[1])) continue;
    std::vector<uint8_t> tone = DualTone(std::atof(row.fields[0].c_str()), std::atof(row.fields[1].c_str()));
    if (WriteWave(file, tone.data(), tone.size(), kToneRate, 8)) ++made;
    else ++failed;
  }

  for (const Row& row : ReadTable(data / "mensagens.txt")) {
    std::string text = parlume::MessageText(row.name);
    if (text.rfind("-->", 0) == 0) {
      std::fprintf(stderr, "korale-voicegen: %s is not in the catalogue\n", row.name.c_str());
      continue;
    }
    fs::path file = messages / (row.name + ".wav");
    std::string utf8 = korale::Cp1252ToUtf8(text);
    if (!manifest.Stale(file, utf8)) continue;
    std::vector<int16_t> speech = TrimSilence(Synthesize(utf8), rate);
    ToLevel(speech, rate, level);
    if (speech.empty() || !WriteSpeech(file, speech, rate)) {
      std::fprintf(stderr, "korale-voicegen: cannot make %s\n", file.string().c_str());
      ++failed;
      continue;
    }
    ++made;
  }

  manifest.Save();
  std::printf("korale-voicegen: %d sounds made, %zu up to date\n", made, manifest.now.size() - made - failed);
  return failed == 0 ? 0 : 1;
}
