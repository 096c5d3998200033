// Writes Ferrit's sample disk as an ImageDisk (.IMD) file: 82 tracks, two
// sides, 10 sectors of 512 bytes per track, MFM at 250 kbit/s. Track 0 and a
// few later sectors hold Russian text in KOI-8; sector 5 of track 3, head 0
// is missing; sector 3 of track 1, head 0 is stored with a data CRC error.
// Unused sectors are stored compressed (one fill byte), so the file is small.
//
// Usage: make_sample_disk OUTPUT.IMD
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 82;
constexpr int kHeads = 2;
constexpr int kSectors = 10;
constexpr int kSectorSize = 512;
constexpr unsigned char kMode250Mfm = 5;
constexpr unsigned char kSizeCode512 = 2;
constexpr unsigned char kFill = 0x00;

// IMD sector record types.
constexpr unsigned char kRecordNormal = 0x01;
constexpr unsigned char kRecordCompressed = 0x02;
constexpr unsigned char kRecordDataError = 0x05;

constexpr int kMissingTrack = 3, kMissingHead = 0, kMissingSector = 5;
constexpr int kCrcTrack = 1, kCrcHead = 0, kCrcSector = 3;

// KOI8-R codes of the Russian letters а..я and А..Я (ё is left out).
constexpr unsigned char kKoiSmall[32] = {
    0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1};
static_assert(sizeof(kKoiSmall) == 32);

// UTF-8 text to KOI8-R: ASCII as is, Cyrillic letters by the table; any
// other character stops the program, so the sample holds no stand-ins.
std::string ToKoi8(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    ++i;
    if (code >= 0x430 && code <= 0x44F) {
      out += static_cast<char>(kKoiSmall[code - 0x430]);
    } else if (code >= 0x410 && code <= 0x42F) {
      out += static_cast<char>(kKoiSmall[code - 0x410] + 0x20);
    } else {
      std::fprintf(stderr, "make_sample_disk: no KOI-8 letter for U+%04X\n", code);
      std::exit(2);
    }
  }
  return out;
}

// The text of the sample, one paragraph per line; lines end in CR LF on disk.
const char* const kText[] = {
    "Образец диска для программы Ferrit.",
    "",
    "Этот диск записан в нестандартном формате: две стороны, восемьдесят две",
    "дорожки, десять секторов по 512 байт на каждой дорожке. Текст хранится в",
    "кодировке КОИ-8, а программа показывает его в кодовой странице 866.",
    "",
    "На дорожке 3 (сторона 0) нет сектора 5, а сектор 3 на дорожке 1",
    "(сторона 0) записан с ошибкой контрольной суммы: при чтении программа",
    "спросит, повторить ли чтение, и покажет то, что удалось прочитать.",
    "",
    "Левая кнопка мыши показывает следующий сектор, правая кнопка заканчивает",
    "просмотр. Номера сектора, головки и дорожки можно набрать в одной строке,",
    "например: 1 0 0.",
    "",
    "Съешь же еще этих мягких французских булок да выпей чаю.",
    "ЭХ, ЧУЖАК, ОБЩИЙ СЪЕМ ЦЕН ШЛЯП (ЮФТЬ) - ВДРЫЗГ!",
};

// The sectors that carry text, in order; the text runs on from one to the next.
struct Address {
  int track, head, sector;
};
constexpr Address kTextSectors[] = {
    {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 1, 1}, {1, 0, 3}, {3, 0, 4}, {81, 1, 10},
};

std::string SampleTextBytes() {
  std::string text;
  for (const char* line : kText) text += ToKoi8(line) + "\r\n";
  return text;
}

// A DOS boot sector for 82 tracks, 2 sides, 10 sectors: jump, OEM name, BIOS
// parameter block, then a message in KOI-8 where the boot code would be.
std::string BootSector() {
  std::string data(kSectorSize, '\0');
  const unsigned char head[] = {
      0xEB, 0x3C, 0x90, 'F', 'E', 'R', 'R', 'I', 'T', ' ', ' ',  // jump, OEM name
      0x00, 0x02,                                                // bytes per sector
      0x02,                                                      // sectors per cluster
      0x01, 0x00,                                                // reserved sectors
      0x02,                                                      // FAT copies
      0x70, 0x00,                                                // root entries
      0x68, 0x06,                                                // total sectors: 1640
      0xF9,                                                      // media byte
      0x03, 0x00,                                                // sectors per FAT
      0x0A, 0x00,                                                // sectors per track
      0x02, 0x00,                                                // heads
  };
  for (std::size_t i = 0; i < sizeof(head); ++i) data[i] = static_cast<char>(head[i]);
  std::string message = ToKoi8("\r\nЭто не системный диск. Вставьте другой диск.\r\n");
  data.replace(0x3E, message.size(), message);
  data[510] = '\x55';
  data[511] = static_cast<char>(0xAA);
  return data;
}

bool IsMissing(int track, int head, int sector) {
  return track == kMissingTrack && head == kMissingHead && sector == kMissingSector;
}
bool IsCrcError(int track, int head, int sector) {
  return track == kCrcTrack && head == kCrcHead && sector == kCrcSector;
}

// The 512 bytes of a text sector: its share of the text, repeated when the
// text runs out, so every text sector is full.
std::string TextSector(int index, const std::string& text) {
  std::string data;
  std::size_t pos = static_cast<std::size_t>(index) * kSectorSize % text.size();
  while (data.size() < kSectorSize) {
    data += text[pos];
    pos = (pos + 1) % text.size();
  }
  return data;
}

int TextSectorIndex(int track, int head, int sector) {
  int index = 0;
  for (const Address& a : kTextSectors) {
    if (a.track == track && a.head == head && a.sector == sector) return index;
    ++index;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_sample_disk OUTPUT.IMD\n");
    return 2;
  }
  std::string text = SampleTextBytes();
  std::string image = "IMD 1.18: 01/01/2024 00:00:00\r\nFerrit sample disk\r\n";
  image += '\x1A';
  for (int track = 0; track < kTracks; ++track) {
    for (int head = 0; head < kHeads; ++head) {
      std::vector<int> numbers;
      for (int sector = 1; sector <= kSectors; ++sector)
        if (!IsMissing(track, head, sector)) numbers.push_back(sector);
      image += static_cast<char>(kMode250Mfm);
      image += static_cast<char>(track);
      image += static_cast<char>(head);
      image += static_cast<char>(numbers.size());
      image += static_cast<char>(kSizeCode512);
      for (int sector : numbers) image += static_cast<char>(sector);
      for (int sector : numbers) {
        if (track == 0 && head == 0 && sector == 1) {
          image += static_cast<char>(kRecordNormal);
          image += BootSector();
          continue;
        }
        int index = TextSectorIndex(track, head, sector);
        if (index < 0) {
          image += static_cast<char>(kRecordCompressed);
          image += static_cast<char>(kFill);
          continue;
        }
        image +=
            static_cast<char>(IsCrcError(track, head, sector) ? kRecordDataError : kRecordNormal);
        image += TextSector(index, text);
      }
    }
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 2;
  }
  return 0;
}
