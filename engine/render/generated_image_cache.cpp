/*
 * Keeps painted images as one file each and hands a file back only after checking it. Get tries
 * Load first; on a miss it runs the caller's build and passes the result to Store, whose failure
 * does not affect the image returned. Load and Store share the header layout, Keyed and Checksum,
 * so a change to one of these has to suit both. The process-wide cache pointer is only borrowed:
 * whoever sets it keeps the cache alive while it is in use.
 */
#include "engine/render/generated_image_cache.h"

#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <elf.h>
#include <link.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/core/log.h"

namespace vantage::render {
namespace {

constexpr char kMagic[8] = {'V', 'N', 'T', 'G', 'I', 'M', 'G', '1'};
// Load checks these limits before it allocates, so a damaged header can ask for at most 4096 *
// 4096 * 4 bytes of pixels (64 MiB) and 64 floats.
constexpr int kMaxSide = 4096;
constexpr std::uint32_t kMaxValues = 64;

// The layout of an entry: the header, `value_count` floats, then the pixels.
struct Header {
  // Written to disk as it lies in memory, in the machine's byte order. `reserved` fills what would
  // otherwise be padding: 8 + 8 + 4 * 4 puts the checksum at offset 32, and the whole is 40 bytes.
  char magic[8];
  std::uint64_t inputs;
  std::uint32_t width, height, value_count, reserved;
  std::uint64_t checksum;  // of the values and pixels
};

// Eight bytes a step: fast enough that checking an entry costs far less than reading it.
std::uint64_t Checksum(const std::vector<float>& values, const std::vector<std::uint8_t>& pixels) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  // Each of the three steps can be undone (the multiplier is odd), so from the same h two
  // different words never give the same result.
  auto mix = [&h](std::uint64_t word) {
    h ^= word;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  };
  auto run = [&mix](const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      mix(word);
    }
    std::uint64_t tail = 0;
    if (size > i) std::memcpy(&tail, data + i, size - i);  // data may be null when size is 0
    // At most 7 bytes are left over, so on a little-endian machine the top byte is free for the
    // low byte of the size. A run of 12 bytes mixes one whole word, then 4 bytes with 12 above
    // them. The zero padding alone would not tell a short tail from one ending in zeros.
    mix(tail ^ (static_cast<std::uint64_t>(size) << 56));
  };
  run(reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(float));
  run(pixels.data(), pixels.size());
  return h;
}

// The name becomes a file name: with neither '/' nor '.' allowed it cannot lead out of the folder,
// and the length limit leaves room for the suffixes Store adds.
bool GoodName(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::atomic<const GeneratedImageCache*> g_cache{nullptr};

}  // namespace

ImageInputs& ImageInputs::Add(std::string_view text) {
  // The length goes in first so that the borders between pieces count: "ab" then "c" gives other
  // input than "a" then "bc".
  Add(static_cast<std::uint64_t>(text.size()));
  for (char c : text) {
    value_ ^= static_cast<std::uint8_t>(c);
    value_ *= 0x100000001b3ull;
  }
  return *this;
}

ImageInputs& ImageInputs::Add(std::uint64_t number) {
  // Taken low byte first by shifting, so the digest does not depend on the machine's byte order.
  for (int shift = 0; shift < 64; shift += 8) {
    value_ ^= (number >> shift) & 0xffu;
    value_ *= 0x100000001b3ull;
  }
  return *this;
}

std::filesystem::path GeneratedImageCache::DefaultFolder() {
  // The XDG rule: a relative value is invalid and is ignored.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "vantage" / "generated";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return std::filesystem::path(home) / ".cache" / "vantage" / "generated";
  }
  // An empty path turns storage off: Load and Store both refuse it, and Get builds without a
  // warning.
  return {};
}

std::uint64_t GeneratedImageCache::RunningProgramDigest() {
#if defined(__EMSCRIPTEN__)
  return 0;
#else
  // The first object dl_iterate_phdr reports is the program itself; its build ID note is
  // a hash the linker made over the whole program.
  std::uint64_t digest = 0;
  // A nonzero return stops the walk, and both ways out of the callback return 1, so libraries are
  // not looked at. With no build ID found, digest stays 0.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) -> int {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_NOTE) continue;
          const auto* at = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + segment.p_vaddr);
          const std::uint8_t* end = at + segment.p_memsz;
          while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const std::uint8_t* name = at + sizeof note;
            // Name and contents are each padded to a multiple of 4, so a name of 5 bytes takes 8.
            // Without the rounding the next note would be read from the wrong place.
            const std::uint8_t* desc = name + ((note.n_namesz + 3) & ~3u);
            const std::uint8_t* next = desc + ((note.n_descsz + 3) & ~3u);
            // The lengths come from the note itself; one that would run past the segment ends the
            // search there.
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              ImageInputs id;
              id.Add(std::string_view(reinterpret_cast<const char*>(desc), note.n_descsz));
              *static_cast<std::uint64_t*>(out) = id.digest();
              return 1;
            }
            at = next;
          }
        }
        return 1;  // only the program itself
      },
      &digest);
  return digest;
#endif
}

std::uint64_t GeneratedImageCache::Keyed(std::uint64_t inputs) const {
  // Program 0 leaves the caller's digest as it is; otherwise the same inputs give a different key
  // for each build, and another build's entry fails Load's comparison.
  return program_ == 0 ? inputs : ImageInputs().Add(program_).Add(inputs).digest();
}

std::filesystem::path GeneratedImageCache::PathFor(std::string_view name) const {
  return folder_ / (std::string(name) + ".img");
}

// Any failure here is simply a miss, and `out` is left untouched until the last check has passed.
bool GeneratedImageCache::Load(std::string_view name, std::uint64_t inputs, GeneratedImage* out) const {
  if (folder_.empty() || !GoodName(name)) return false;
  std::ifstream in(PathFor(name), std::ios::binary);
  if (!in) return false;
  Header h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return false;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.inputs != Keyed(inputs) || h.width == 0 || h.height == 0 ||
      h.width > kMaxSide || h.height > kMaxSide || h.value_count > kMaxValues) {
    return false;
  }
  GeneratedImage got;
  got.values.resize(h.value_count);
  got.image.width = static_cast<int>(h.width);
  got.image.height = static_cast<int>(h.height);
  got.image.rgba.resize(static_cast<std::size_t>(h.width) * h.height * 4);
  if (!in.read(reinterpret_cast<char*>(got.values.data()), static_cast<std::streamsize>(h.value_count * sizeof(float))) ||
      !in.read(reinterpret_cast<char*>(got.image.rgba.data()), static_cast<std::streamsize>(got.image.rgba.size()))) {
    return false;
  }
  // Trailing bytes mean the entry is not the one its header describes.
  if (in.peek() != std::ifstream::traits_type::eof()) return false;
  if (Checksum(got.values, got.image.rgba) != h.checksum) return false;
  *out = std::move(got);
  return true;
}

bool GeneratedImageCache::Store(std::string_view name, std::uint64_t inputs, const GeneratedImage& image) const {
  // Refuses whatever Load would turn down, so no entry is written that could never be read back.
  // The pixel buffer must hold exactly four bytes per pixel, since the header records only the
  // sides.
  if (folder_.empty() || !GoodName(name) || image.image.width <= 0 || image.image.height <= 0 ||
      image.image.width > kMaxSide || image.image.height > kMaxSide || image.values.size() > kMaxValues ||
      image.image.rgba.size() != static_cast<std::size_t>(image.image.width) * image.image.height * 4) {
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return false;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.inputs = Keyed(inputs);
  h.width = static_cast<std::uint32_t>(image.image.width);
  h.height = static_cast<std::uint32_t>(image.image.height);
  h.value_count = static_cast<std::uint32_t>(image.values.size());
  h.checksum = Checksum(image.values, image.image.rgba);
  // A name of our own per process and call, so two games starting at once never write
  // into the same temporary file.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path final_path = PathFor(name);
  std::filesystem::path temp = final_path;
  // The temporary file sits beside the final one, as in "road.img.tmp812-0", because a rename
  // replaces a file in one step only within a single file system.
  temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(image.values.data()),
              static_cast<std::streamsize>(image.values.size() * sizeof(float)));
    out.write(reinterpret_cast<const char*>(image.image.rgba.data()),
              static_cast<std::streamsize>(image.image.rgba.size()));
    // Closed before the test because buffered bytes may reach the disk only now: a full disk can
    // first show here. Testing earlier could let a cut-off file be renamed into place.
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, final_path, ec);
  if (ec) {
    // This overwrites the rename's error code, which is no longer needed: the result is false
    // either way.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

GeneratedImage GeneratedImageCache::Get(std::string_view name, std::uint64_t inputs,
                                        const std::function<GeneratedImage()>& build) const {
  GeneratedImage image;
  if (Load(name, inputs, &image)) return image;
  image = build();
  if (!folder_.empty() && !Store(name, inputs, image)) {
    // Shared by the whole process: exchange returns the old value, so just one caller sees false
    // and logs, even when several threads fail together.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
      log::Warning("generated art cannot be kept in ", folder_.string(), "; it is made afresh at every start");
  }
  return image;
}

// Null until a cache is set, so callers test the pointer before using it. The atomic covers the
// pointer alone, not the lifetime of the cache behind it.
const GeneratedImageCache* GeneratedImages() { return g_cache.load(); }
void SetGeneratedImages(const GeneratedImageCache* cache) { g_cache.store(cache); }

}  // namespace vantage::render
