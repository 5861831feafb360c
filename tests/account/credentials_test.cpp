// User names to e-mail local parts, the credential settings and the guest
// password.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include <unicode/locid.h>

#include "account/credentials.hpp"

namespace hf {
namespace {

struct NameCase {
  const char* name;
  const char* locale;
  const char* local;
};

TEST(EmailLocalPart, ConvertsNamesAsDescribed) {
  const NameCase cases[] = {
      {"Ali Veli", "en", "alixveli"},
      {"a.b", "en", "ax.xb"},
      {"Ece,Nur", "en", "ecewnur"},
      {"Can(1)", "en", "can1"},
      {"()", "en", ""},
      {"", "en", ""},
      {"...", "en", "x.xx.xx.x"},
      {"  ", "en", "xx"},
      // Turkish letters, lower-cased by the locale
      {"Şule Çağ", "tr", "şulexçağ"},
      {"IŞIK Öğün", "tr", "ışıkxöğün"},
      {"IŞIK", "en", "işik"},
      {"İpek", "tr", "ipek"},
      {"İpek", "en", "i\u0307pek"},  // the dot stays, as a combining mark of the word
      // other scripts
      {"Ωμέγα Άλφα", "el", "ωμέγαxάλφα"},
      {"Иван,Петров", "ru", "иванwпетров"},
      {"名前 太郎", "ja", "名前x太郎"},
      {"مرحبا ١٢٣", "ar", "مرحباx١٢٣"},
      // characters an e-mail local part may carry are kept
      {"O'Neil-Smith", "en", "o'neil-smith"},
      {"a+b/c=d?e^f`g{h|i}j~k!l#m$n%o&p*q_r", "en", "a+b/c=d?e^f`g{h|i}j~k!l#m$n%o&p*q_r"},
      // everything else goes
      {"x<y>@z", "en", "xyz"},
      {"a\"b;c:d[e]f\\g", "en", "abcdefg"},
      {"tab\there\u00A0nbsp", "en", "tabherenbsp"},
      {"emoji😀", "en", "emoji"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(EmailLocalPart(c.name, c.locale), c.local) << c.name << " in " << c.locale;
  }
}

TEST(EmailLocalPart, TheCurrentLocaleVersionAgreesOnLocaleFreeNames) {
  for (const char* name : {"Ali Veli", "a.b", "Ece,Nur", "Can(1)", "()", "Şule Çağ"}) {
    EXPECT_EQ(EmailLocalPart(name), EmailLocalPart(name, "en")) << name;
  }
}

// One name gives one e-mail on every device: the process locale plays no
// part, and Turkish names lower-case as in Turkish.
TEST(EmailLocalPart, IsTheSameWhateverTheDevicesLocale) {
  const icu::Locale before = icu::Locale::getDefault();
  for (const char* locale : {"en_US", "C", "tr_TR", "de_DE", "az"}) {
    SCOPED_TRACE(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(EmailLocalPart("İpek"), "ipek");
    EXPECT_EQ(EmailLocalPart("IŞIK"), "ışık");
    EXPECT_EQ(EmailLocalPart("Irmak İnce"), "ırmakxince");
    EXPECT_EQ(EmailLocalPart("Ayşe Gül"), "ayşexgül");
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(before, status);
}

TEST(AccountSettings, MakeTheServiceCredentials) {
  const AccountSettings& s = CurrentAccountSettings();
  ASSERT_FALSE(s.EmailDomain.empty());
  EXPECT_EQ(s.EmailDomain[0], '@');
  EXPECT_EQ(s.EmailDomain.find('@', 1), std::string::npos);
  EXPECT_EQ(s.PasswordSuffix, "zudivu");
  EXPECT_EQ(s.Email(EmailLocalPart("Ali Veli")), "alixveli" + s.EmailDomain);
  EXPECT_EQ(s.ServicePassword("gizli"), "gizlizudivu");

  AccountSettings other;
  other.EmailDomain = "@example.test";
  other.PasswordSuffix = "abcdef";
  EXPECT_EQ(other.Email("ax.xb"), "ax.xb@example.test");
  EXPECT_EQ(other.ServicePassword(""), "abcdef");
}

TEST(GuestPassword, SixteenLettersAndDigitsFreshEveryTime) {
  std::set<std::string> seen;
  std::set<char> chars;
  for (int i = 0; i < 300; ++i) {
    const std::string p = GuestPassword();
    ASSERT_EQ(p.size(), 16u);
    for (char ch : p) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << p;
      chars.insert(ch);
    }
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 300u);
  // 4800 draws from 62 characters reach all of them.
  EXPECT_EQ(chars.size(), 62u);
}

}  // namespace
}  // namespace hf
