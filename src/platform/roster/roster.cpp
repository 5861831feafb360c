#include "platform/roster/roster.hpp"

namespace hf::roster {

const std::vector<std::string>& Pictures() {
  static const std::vector<std::string> pictures = [] {
    std::vector<std::string> p;
    for (int i = 0; i < kFaceCount; ++i) p.push_back("avatar/" + std::to_string(i));
    // Six tabs of six flags, then three further pages (the flag picker's layout).
    const char* flags[] = {
        "tr", "az", "cy", "kz", "uz", "kg",   // Turkic world
        "gb", "us", "ie", "ca", "au", "nz",   // English-speaking
        "de", "fr", "it", "es", "nl", "pt",   // Western Europe
        "gr", "bg", "ro", "pl", "ru", "ua",   // Eastern Europe
        "jp", "cn", "kr", "in", "pk", "id",   // Asia
        "br", "ar", "mx", "eg", "sa", "ma",   // Americas and Africa, Middle East
        "se", "no", "fi", "dk", "ch", "at",   // further pages
        "ba", "al", "mk", "ge", "ir", "iq",
        "qa", "ae", "jo", "tn", "dz", "za"};
    for (const char* f : flags) p.push_back(std::string("flag/") + f);
    return p;
  }();
  return pictures;
}

const std::vector<Bot>& Bots() {
  static const std::vector<Bot> bots = {
      {"AhmetYilmaz", 0, 12},   {"ElifKaya", 1, 18},     {"MehmetDemir", 2, 24},  {"ZeynepCelik", 3, 31},
      {"MustafaSahin", 4, 37},  {"AyseYildiz", 5, 43},   {"EmreAydin", 6, 49},    {"FatmaOzturk", 7, 55},
      {"BurakArslan", 8, 61},   {"MerveDogan", 9, 67},   {"OguzKilic", 10, 72},   {"SelinAslan", 11, 78},
      {"CanKoc", 12, 83},       {"DeryaCetin", 13, 89},  {"KeremKurt", 14, 94},   {"BusraOzdemir", 15, 99},
      {"YusufSimsek", 16, 104}, {"EceAltun", 17, 110},   {"HakanPolat", 18, 116}, {"GizemTekin", 19, 121},
      {"SerkanUnal", 20, 127},  {"TubaErdem", 21, 133},  {"KaanYavuz", 22, 139},  {"IremAksoy", 23, 145},
      {"BarisGunes", 24, 10},   {"NazliKara", 30, 150},  {"OzanTuran", 6, 20},    {"DilaraSen", 9, 58},
      {"EfeBulut", 12, 86},     {"CerenKaraca", 1, 130},
  };
  return bots;
}

}  // namespace hf::roster
