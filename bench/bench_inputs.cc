/*
 * Builds the seeded benchmark inputs. Each generator makes its own mt19937 wrapper from the seed,
 * so the same size and seed give the same text within one build. crlf_text cuts its result to
 * exactly `size` bytes. unit_text and material_text append whole records until the size is
 * reached, then close the block, so they overshoot by up to one record plus "}\n". mem_file_of
 * copies a text into a fresh memory file so a benchmark can read it back.
 */
#include "bench/bench_inputs.h"

#include <cstdio>
#include <random>

namespace vantor::bench {

namespace {

// Indices are taken modulo std::size(words), so words can be added or removed without touching the
// generators.
const char *const words[] = {"harbour", "warehouse", "crane", "rifle",  "medic", "jeep",  "crate",
                             "barrel",  "tower",     "gate",  "bridge", "road",  "river", "field"};

// Draws as uint32_t, so that the numbers format with %u.
class random_t {
 public:
  explicit random_t(uint32_t seed) : engine(seed) {}
  uint32_t operator()() { return uint32_t(engine()); }

 private:
  std::mt19937 engine;
};

}  // namespace

std::string crlf_text(size_t size, uint32_t seed) {
  random_t random(seed);
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    // Each line holds 2 to 13 words, since random() % 12 gives 0 to 11.
    uint32_t count = 2 + random() % 12;
    for (uint32_t i = 0; i < count; ++i) {
      if (i != 0) text += ' ';
      text += words[random() % std::size(words)];
    }
    text += "\r\n";
  }
  // The cut can end the text mid-word or between the CR and the LF of the last line.
  text.resize(size);
  return text;
}

std::string unit_text(size_t size, uint32_t seed) {
  random_t random(seed);
  std::string text = "ZoxNunit\n{\n";
  char unit[512];
  // Size is checked before each unit, so a size of 11 or less yields only the 11-byte header and
  // the closing brace.
  for (uint32_t i = 0; text.size() < size; ++i) {
    // The evaluation order of the random() arguments is unspecified in C++, so which draw lands in
    // health, speed or armour can differ between compilers. spawn_offset ranges from -9 to 9.
    std::snprintf(unit, sizeof unit,
                  "  soldier : units.infantry.r%u\n  {\n"
                  "    model: \"models/r%u.mdl\"\n"
                  "    health: %u\n"
                  "    speed: %u.%u\n"
                  "    armour: 0x%X\n"
                  "    spawn_offset: (%d, 1.5, -0.25)\n"
                  "    orientation: (1; 0, 0, 0.%u)\n"
                  "    weapon[]: rifle\n"
                  "    weapon[1]: \"pistol\"\n"
                  "  }\n",
                  i, i, random() % 5000, random() % 40, random() % 1000, random() % 256, int(random() % 19) - 9,
                  random() % 1000);
    text += unit;
  }
  text += "}\n";
  return text;
}

std::string material_text(size_t size, uint32_t seed) {
  random_t random(seed);
  std::string text = "material: \"bench/m\" {\n";
  char line[256];
  for (uint32_t i = 0; text.size() < size; ++i) {
    // One of six line kinds is drawn per step; the default case takes remainder 5. Texture slots
    // cycle through i % 8.
    switch (random() % 6) {
      case 0:
        std::snprintf(line, sizeof line, "    diffuse: {0.%u, 0.%u, 0.%u}\n", random() % 1000, random() % 1000,
                      random() % 1000);
        break;
      case 1: std::snprintf(line, sizeof line, "    shininess: %u\n", random() % 128); break;
      case 2:
        std::snprintf(line, sizeof line, "    texture[%u]: \"textures/t%u_d.dds\"\n", i % 8, random() % 100000);
        break;
      case 3: std::snprintf(line, sizeof line, "    queue_bias: %d\n", int(random() % 17) - 8); break;
      case 4: std::snprintf(line, sizeof line, "    fresnel: {0.%u, %u}\n", random() % 1000, 1 + random() % 9); break;
      default: std::snprintf(line, sizeof line, "    reflection: 0.%u\n", random() % 1000); break;
    }
    text += line;
  }
  text += "}\n";
  return text;
}

std::unique_ptr<mem_file_t> mem_file_of(const std::string &bytes) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  file->write_request(bytes.data(), uint32_t(bytes.size()), 0);
  // The position is set back to 0 so the first read starts at the beginning of the bytes.
  file->position = 0;
  return file;
}

}  // namespace vantor::bench
