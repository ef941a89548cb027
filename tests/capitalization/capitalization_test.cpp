#include "capitalization/capitalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rewrite/rewrite_harness.h"
#include "support/test_support.h"

namespace quillo {
namespace {

struct CapitalizationCase {
  std::string input;
  CapitalizationRules rules;
  std::vector<std::string> prefixes;  // empty: no prefix list
  std::string expected;
};

constexpr CapitalizationRules kFirst{.firstLetter = true};
constexpr CapitalizationRules kNone{};
constexpr CapitalizationRules kMc{.firstLetter = true, .mc = true};
constexpr CapitalizationRules kMac{.firstLetter = true, .mac = true};

// The rules menu toggles the switch whose item is the digit chosen: two rows
// on one field, or on one digit, or on the menu's own items (4 changes the
// directory, 0 proceeds), would make a choice toggle the wrong switch.
TEST(CapitalizationSwitches, EachHasAFieldAndADigitOfItsOwn) {
  for (size_t i = 0; i < std::size(kCapitalizationSwitches); ++i) {
    const CapitalizationSwitch& option = kCapitalizationSwitches[i];
    SCOPED_TRACE(option.menuLine);
    EXPECT_NE(option.menuItem, 0);
    EXPECT_NE(option.menuItem, 4);
    EXPECT_EQ(option.menuLine[0], static_cast<char>('0' + option.menuItem)) << "the line starts with its digit";
    ASSERT_NE(option.whenOn[0], nullptr);
    ASSERT_NE(option.whenOff[0], nullptr);
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(option.field, kCapitalizationSwitches[j].field);
      EXPECT_NE(option.menuItem, kCapitalizationSwitches[j].menuItem);
    }
  }
}

TEST(CapitalizeName, WorkedResultsAndEdgeCases) {
  const std::vector<CapitalizationCase> cases = {
      // The worked results.
      {"SMITH", kFirst, {}, "Smith"},
      {"smith", kNone, {}, "smith"},
      {"MCDONALD", kFirst, {}, "Mcdonald"},
      {"MCDONALD", kMc, {}, "McDonald"},
      {"MACDONALD", kMac, {}, "MacDonald"},
      {"MACK", kMac, {}, "MacK"},
      {"mcdonald", {.mc = true, .mac = true}, {}, "mcDonald"},
      {"SMITH-JONES", kFirst, {}, "Smith-Jones"},
      {"O'BRIEN", kFirst, {}, "O'brien"},
      {"MARY ANN", kFirst, {}, "Mary Ann"},
      {"JOHN OF GAUNT", kFirst, {}, "John of Gaunt"},
      {"ANN OR MARY OR X", kFirst, {}, "Ann or Mary Or X"},
      {"ST. JOHN", kFirst, {}, "St. John"},
      {"(SMITH)", kFirst, {}, "(Smith)"},
      {"JO", kFirst, {}, "JO"},
      {"jo", kFirst, {}, "jo"},
      {"VAN BUREN", kFirst, {"van"}, "van Buren"},
      {"DE LA CRUZ", kFirst, {"de", "de la"}, "de la Cruz"},
      {"DE LA CRUZ", kFirst, {"de"}, "de La Cruz"},
      // Short names, and a first letter that keeps its case.
      {"LI", kFirst, {}, "LI"},
      {"LEE", kFirst, {}, "Lee"},
      {"de la cruz", kNone, {}, "de La Cruz"},
      {"MC", kMc, {}, "MC"},
      {"mac", kMac, {}, "Mac"},  // MAC with nothing after it
      // The Mac switch off leaves what the lower-casing made.
      {"MACE", kMac, {}, "MacE"},
      {"MACHADO", kMac, {}, "MacHado"},
      {"MACHADO", kFirst, {}, "Machado"},
      {"MCMAC", {.firstLetter = true, .mc = true, .mac = true}, {}, "McMac"},
      // Separators: every one of them, a last one, and the apostrophe that is none.
      {"A,B(C)D?E[F]G.H-I/J\"K", kFirst, {}, "A,B(C)D?E[F]G.H-I/J\"K"},
      {"a,b(c)d?e[f]g.h-i/j\"k", kNone, {}, "a,B(C)D?E[F]G.H-I/J\"K"},
      {"SMITH-", kFirst, {}, "Smith-"},
      {"SMITH--JONES", kFirst, {}, "Smith--Jones"},
      // Only the first of each connecting word, in any case; AND after OF.
      {"X AND Y AND Z", kFirst, {}, "X and Y And Z"},
      {"ROSE OF THE ISLE OF SKYE", kFirst, {}, "Rose of The Isle Of Skye"},
      {"BOB OF-X", kFirst, {}, "Bob Of-X"},  // no blank after the word
      // Trailing blanks go, leading blanks stay and count as spaces.
      {"SMITH   ", kFirst, {}, "Smith"},
      {"   ", kFirst, {}, ""},
      {"", kFirst, {}, ""},
      {" SMITH", kFirst, {}, " Smith"},
      // Bytes above 127 never change case.
      {"\x8E\x84RNI", kFirst, {}, "\x8E\x84rni"},
      // Prefix lines: whole lines only, the first equal one wins, every space.
      {"VAN BUREN", kFirst, {"van "}, "Van Buren"},
      {"VAN BUREN", kFirst, {"VaN", "van"}, "VaN Buren"},
      {"VAN DER BERG", kFirst, {"van", "Van der"}, "Van der Berg"},
      {"DER VAN X", kFirst, {"van"}, "Der Van X"},  // a beginning, not a word anywhere
      {"VANDERBILT", kFirst, {"vanderbilt"}, "Vanderbilt"},  // no space: no lookup
      {"DE LA CRUZ", kFirst, {"de la cruz"}, "De La Cruz"},  // longer than any beginning
  };
  for (const CapitalizationCase& c : cases) {
    PrefixList prefixes;
    prefixes.present = !c.prefixes.empty();
    prefixes.lines = c.prefixes;
    std::string name = c.input;
    CapitalizeName(name, c.rules, prefixes);
    EXPECT_EQ(name, c.expected) << "input \"" << c.input << "\" rules " << c.rules.firstLetter
                                << c.rules.mc << c.rules.mac;
  }
}

// --- Keeping names typed in mixed case ----------------------------------------

constexpr CapitalizationRules kKeep{.firstLetter = true, .keepMixedCase = true};
constexpr CapitalizationRules kKeepAll{.firstLetter = true, .mc = true, .mac = true, .keepMixedCase = true};
constexpr CapitalizationRules kKeepNone{.keepMixedCase = true};

void ExpectCapitalized(const std::vector<CapitalizationCase>& cases, const WordSpellings& spellings) {
  for (const CapitalizationCase& c : cases) {
    PrefixList prefixes;
    prefixes.present = !c.prefixes.empty();
    prefixes.lines = c.prefixes;
    std::string name = c.input;
    CapitalizeName(name, c.rules, prefixes, spellings);
    EXPECT_EQ(name, c.expected) << "input \"" << c.input << "\" rules " << c.rules.firstLetter
                                << c.rules.mc << c.rules.mac << c.rules.keepMixedCase;
    // A second pass changes nothing: a run on its own result is a no-op.
    std::string again = name;
    CapitalizeName(again, c.rules, prefixes, spellings);
    EXPECT_EQ(again, name) << "again on \"" << name << "\"";
  }
}

// Names are read eight bytes at a time, the last eight overlapping: a
// capital or a small letter must be seen at every place of a text of any
// length, and a byte above 127 that is a letter with its top bit set (0xC1
// for A, 0xE1 for a) must count as neither.
TEST(HasBothCases, SeesEachCaseAtAnyPlaceOfAnyLength) {
  for (size_t length = 2; length <= 20; ++length) {
    for (size_t capital = 0; capital < length; ++capital) {
      for (size_t small = 0; small < length; ++small) {
        if (small == capital) continue;
        for (const char filler : {'1', '\xC1', '\xE1'}) {
          SCOPED_TRACE(testing::Message() << "length " << length << ", capital at " << capital << ", small at "
                                          << small << ", filler " << static_cast<int>(static_cast<uint8_t>(filler)));
          std::string text(length, filler);
          text[capital] = 'Q';
          EXPECT_FALSE(HasBothCases(text));
          text[small] = 'q';
          EXPECT_TRUE(HasBothCases(text));
          text[capital] = '\x8E';  // A umlaut, an accented capital
          EXPECT_TRUE(HasBothCases(text));
          text[small] = '\x84';  // a umlaut: small, but no proof of care
          EXPECT_FALSE(HasBothCases(text));
        }
      }
    }
  }
  EXPECT_FALSE(HasBothCases(""));
  EXPECT_FALSE(HasBothCases("q"));
  EXPECT_FALSE(HasBothCases("@[`{"));  // the neighbours of A, Z, a and z
}

TEST(CapitalizeName, WithTheFourthSwitchANameInMixedCaseIsKeptAsTyped) {
  ExpectCapitalized(
      {
          {"Edward VII", kKeepAll, {}, "Edward VII"},
          {"of Denmark", kKeepAll, {}, "of Denmark"},
          {"O'Meara", kKeepAll, {}, "O'Meara"},
          {"McKelvey", kKeep, {}, "McKelvey"},  // Mc off
          {"LeMoyne", kKeepAll, {}, "LeMoyne"},
          {"Seine-et-Marne", kKeepAll, {}, "Seine-et-Marne"},
          {"av Dublin", kKeepAll, {}, "av Dublin"},
          {"d'Arcy", kKeepAll, {}, "d'Arcy"},
          {"McDonald", kKeepNone, {}, "McDonald"},
          {"mACK", kKeepAll, {}, "mACK"},                    // odd, but typed so
          {"van Buren", kKeepAll, {"Van"}, "van Buren"},     // the prefix list too
          {"DuPont  ", kKeepAll, {}, "DuPont"},              // trailing blanks still go
          // Without a capital and a small letter the name is capitalized.
          {"III", kKeep, {}, "III"},
          {"SMITH", kKeep, {}, "Smith"},
          {"smith", kKeepNone, {}, "smith"},
          {"\x8E\x84RNI", kKeep, {}, "\x8E\x84rni"},
      },
      WordSpellings());
}

TEST(CapitalizeName, NamesTypedInOneCaseComeBackAsRealNamesAreWritten) {
  ExpectCapitalized(
      {
          // Regnal numbers after the first word; only I, V and X make one,
          // so names such as Mix, Liv and Di stay names.
          {"EDWARD VII", kKeep, {}, "Edward VII"},
          {"henry viii", kKeep, {}, "Henry VIII"},
          {"CHARLES HAAKON XIV", kKeep, {}, "Charles Haakon XIV"},
          {"JOHN MIX", kKeep, {}, "John Mix"},
          {"ANNA LIV", kKeep, {}, "Anna Liv"},
          {"LADY DI", kKeep, {}, "Lady Di"},
          {"MARY VIV", kKeep, {}, "Mary Viv"},
          {"III", kKeep, {}, "III"},
          {"XVI", kKeep, {}, "XVI"},
          {"VIVIAN", kKeep, {}, "Vivian"},
          {"VIX", kKeep, {}, "Vix"},
          // O' and D'.
          {"O'BRIEN", kKeep, {}, "O'Brien"},
          {"KEYES-O'MALLEY", kKeep, {}, "Keyes-O'Malley"},
          {"D'ARCY", kKeep, {}, "D'Arcy"},
          {"JEANNE D'ARC", kKeep, {}, "Jeanne d'Arc"},
          {"O'", kKeep, {}, "O'"},
          // Particles at the start of a name with more words, inside, and
          // between hyphens; together they take one case.
          {"OF DENMARK", kKeep, {}, "of Denmark"},
          {"VON BRAUN", kKeep, {}, "von Braun"},
          {"THE GREAT", kKeep, {}, "the Great"},
          {"(THE BALD)", kKeep, {}, "(the Bald)"},
          {"DE LA CRUZ", kKeep, {}, "de la Cruz"},
          {"de la cruz", kKeepNone, {}, "de la Cruz"},
          {"QUEEN OF ENGLAND", kKeep, {}, "Queen of England"},
          {"ANN OR MARY OR X", kKeep, {}, "Ann or Mary or X"},
          {"ROSE OF THE ISLE", kKeep, {}, "Rose of the Isle"},
          {"SEINE-ET-MARNE", kKeep, {}, "Seine-et-Marne"},
          {"SAINT-GERMAIN-EN-", kKeep, {}, "Saint-Germain-en-"},
          {"STOKE-ON-TRENT", kKeep, {}, "Stoke-on-Trent"},
          {"PONT-A-MOUSSON", kKeep, {}, "Pont-a-Mousson"},
          {"CONVENT OF", kKeep, {}, "Convent of"},          // the next field goes on
          {"FRANKFURT AN DER", kKeep, {}, "Frankfurt an der"},  // a full field, cut
          {"HAVERING ATTE", kKeep, {}, "Havering atte"},
          // ... but not where the word is a name, or a place begins with it.
          {"OF", kKeep, {}, "OF"},
          {"LOS ANGELES", kKeep, {}, "Los Angeles"},
          {"LE MANS", kKeep, {}, "Le Mans"},
          {"DES MOINES", kKeep, {}, "Des Moines"},
          {"TRAN LE", kKeep, {}, "Tran Le"},
          {"SMITH-JONES", kKeep, {}, "Smith-Jones"},
          {"USA", kKeep, {}, "USA"},
          {"U.S.A.", kKeep, {}, "U.S.A."},
          // The three switches keep their meaning: the first letter as typed
          // when its switch is off, Mc and Mac as they say, but for the names
          // that merely begin with Mac.
          {"OF DENMARK", kKeepNone, {}, "Of Denmark"},
          {"smith", kKeepNone, {}, "smith"},
          {"MCDONALD", kKeep, {}, "Mcdonald"},
          {"MCDONALD", kKeepAll, {}, "McDonald"},
          {"MACK", kKeepAll, {}, "Mack"},
          {"JO", kKeep, {}, "JO"},
          // The prefix list spells the beginning it matches, even against
          // a rule or the first-letter switch.
          {"VAN BUREN", kKeep, {"Van"}, "Van Buren"},
          {"VAN BUREN", kKeepNone, {"van"}, "van Buren"},
          {"DE LA CRUZ", kKeep, {"De", "De La"}, "De La Cruz"},
      },
      WordSpellings());
}

TEST(CapitalizeName, AWordTypedInCapitalsTakesTheSpellingOfTheTable) {
  WordSpellings table;
  for (const char* name : {"McDonald", "DuPont", "d'Albret", "Ap Llywelyn", "La Porte", "Macleod",
                           "MacLeod", "Macleod", "John SMITH", "Boston USA", "DeVine", "Devine",
                           "Mary Ann", "JONES", "jones"}) {
    table.Learn(name);
  }
  ExpectCapitalized(
      {
          {"MCDONALD", kKeepAll, {}, "McDonald"},
          {"MCDONALD", kKeep, {}, "McDonald"},      // the table beats the Mc switch off
          {"mcdonald", kKeepNone, {}, "mcDonald"},  // and the first letter keeps its case
          {"DUPONT JONES", kKeep, {}, "DuPont Jones"},  // learned alone, found first
          {"MACLEOD", kKeepAll, {}, "Macleod"},     // most names write it so
          {"DEVINE", kKeep, {}, "DeVine"},          // a tie: the first seen
          {"D'ESTE", kKeep, {}, "d'Este"},          // this table writes d' small
          {"AP CYNAN", kKeep, {}, "Ap Cynan"},
          // A particle takes only a spelling from the same place: La Porte
          // starts a name, so inside one la stays small.
          {"JEAN LA FONTAINE", kKeep, {}, "Jean la Fontaine"},
          {"LA CROSSE", kKeep, {}, "La Crosse"},
          // A word in capitals inside a mixed name is this genealogist's way
          // with surnames; names in one case teach nothing at all.
          {"SMITH", kKeep, {}, "SMITH"},
          {"JONES", kKeep, {}, "Jones"},
          {"ANN", kKeep, {}, "Ann"},
      },
      table);
}

TEST(CapitalizeName, TheSpellingMostNamesUseWinsAsTheVotesSwingBackAndForth) {
  // The lead changes hands twice; a spelling's count must survive losing it.
  WordSpellings table;
  for (const char* name : {"DeVine", "Devine", "Devine", "DeVine", "DeVine", "LeMoyne", "Lemoyne",
                           "LEMOYNE", "Lemoyne", "LeMOYNE", "LeMOYNE"}) {
    table.Learn(name);
  }
  ExpectCapitalized(
      {
          {"DEVINE", kKeep, {}, "DeVine"},  // 3 to 2
          // 2 each for Lemoyne and LeMOYNE; Lemoyne reached 2 first. The
          // name in capitals alone is not a mixed spelling and never votes.
          {"LEMOYNE", kKeep, {}, "Lemoyne"},
      },
      table);
}

TEST(CapitalizeName, ALongTextTeachesEveryWordInTheOrderTyped) {
  // More words than one name's worth: every one still votes, in the order
  // typed, so the tie between the two spellings of Devine goes to the first
  // and the word at the very end is learned too.
  std::string text = "DeVine";
  for (char c = 'a'; c <= 't'; ++c) text += std::string(" Qx") + c;
  text += " Devine VanDyke";
  WordSpellings table;
  table.Learn(text);
  ExpectCapitalized(
      {
          {"DEVINE", kKeep, {}, "DeVine"},
          {"VANDYKE", kKeep, {}, "VanDyke"},
          {"QXT", kKeep, {}, "Qxt"},
      },
      table);
}

TEST(CapitalizeName, AWordOfAnyLengthIsLearnedWithNothingOfWhatStandsAroundIt) {
  // Words of 2 to 16 letters, each letter's case its own, the first one
  // capital (the first-letter switch decides it) and the last one small,
  // learned at the start of a name with more after it and at its end
  // (so neither the next word nor what lies past the name may slip into
  // the word), in names short and longer than most; accented ones too.
  auto spelled = [](size_t length) {
    std::string word;
    for (size_t at = 0; at < length; ++at) {
      const char letter = static_cast<char>('A' + (at * 7 + length) % 26);
      word += at > 0 && (at + 1 == length || (at * 5 + length) % 3 == 0) ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    return word;
  };
  std::vector<std::string> words;
  for (size_t length = 2; length <= WordSpellings::kLongestWord; ++length) words.push_back(spelled(length));
  words.insert(words.end(), {"G\x94tZe", "Fran\x87oIs", "\x80" "elEbi", "MatTh\x84us"});
  const std::string longTail = " Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";
  for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
           {"", "-Yy Zz"}, {"Yy Zz ", ""}, {"", "-Yy" + longTail}, {"Yy" + longTail + " ", ""}}) {
    WordSpellings table;
    for (const std::string& word : words) ASSERT_TRUE(table.Learn(before + word + after));
    std::vector<CapitalizationCase> cases;
    for (const std::string& word : words) {
      std::string upper = word;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      for (const auto& [small, capital] : {std::pair{'\x94', '\x99'}, {'\x87', '\x80'}, {'\x84', '\x8E'}}) {
        std::replace(upper.begin(), upper.end(), small, capital);
      }
      cases.push_back({upper, kKeep, {}, word});
    }
    SCOPED_TRACE("learned as \"" + before + "word" + after + "\"");
    ExpectCapitalized(cases, table);
  }
}

TEST(CapitalizeName, WithTheFourthSwitchTheAccentedCapitalsOfCp437ChangeCaseToo) {
  // Every pair first in a name, inside a word, and after a particle.
  ExpectCapitalized(
      {
          {"\x80" "ELEBI", kKeep, {}, "\x80" "elebi"},
          {"FRAN\x80OIS", kKeep, {}, "Fran\x87ois"},
          {"DE \x80U\xA5IGA", kKeep, {}, "de \x80u\xA4iga"},
          {"\x8E" "RNI", kKeep, {}, "\x8E" "rni"},
          {"MATTH\x8E" "US", kKeep, {}, "Matth\x84us"},
          {"VON \x8EHRENTHAL", kKeep, {}, "von \x8Ehrenthal"},
          {"\x8F" "SA", kKeep, {}, "\x8F" "sa"},
          {"H\x8F" "KAN", kKeep, {}, "H\x86kan"},
          {"AF \x8F" "KERHIELM", kKeep, {}, "af \x8F" "kerhielm"},
          {"\x90MILE", kKeep, {}, "\x90mile"},
          {"G\x90RARD", kKeep, {}, "G\x82rard"},
          {"JEANNE D'\x90VREUX", kKeep, {}, "Jeanne d'\x90vreux"},
          {"\x92LFRIC", kKeep, {}, "\x92lfric"},
          {"\x92THELFL\x92" "D", kKeep, {}, "\x92thelfl\x91" "d"},
          {"VAN \x92RSSEN", kKeep, {}, "van \x92rssen"},
          {"\x99STERGREN", kKeep, {}, "\x99stergren"},
          {"B\x99" "CKLIN", kKeep, {}, "B\x94" "cklin"},
          {"VON \x99STERREICH", kKeep, {}, "von \x99sterreich"},
          {"\x9A" "BERLINGEN", kKeep, {}, "\x9A" "berlingen"},
          {"M\x9ALLER", kKeep, {}, "M\x81ller"},
          {"VON \x9AXK\x9ALL", kKeep, {}, "von \x9Axk\x81ll"},
          {"\xA5U\xA5" "EZ", kKeep, {}, "\xA5u\xA4" "ez"},
          {"PE\xA5" "A", kKeep, {}, "Pe\xA4" "a"},
          {"GARCIA Y \xA5U\xA5" "EZ", kKeep, {}, "Garcia y \xA5u\xA4" "ez"},
          // Typed with Caps Lock, the accents by the Alt key: still capitals.
          {"M\x81LLER", kKeep, {}, "M\x81ller"},
          {"W\x81RTTEMBERG", kKeep, {}, "W\x81rttemberg"},
          // A small letter without a capital in CP437 stays small when
          // raised; one with a capital is raised.
          {"STRA\xE1" "E", kKeep, {}, "Stra\xE1" "e"},
          {"ELO\x8BSE", kKeep, {}, "Elo\x8Bse"},
          {"\x85ngel", kKeep, {}, "\x85ngel"},
          {"\x82mile", kKeep, {}, "\x90mile"},
          // An accented capital and small letters: typed with care, kept.
          {"M\x9Aller", kKeep, {}, "M\x9Aller"},
          {"\x90mile", kKeep, {}, "\x90mile"},
          {"d' ORL\x90" "ANS", kKeep, {}, "d' ORL\x90" "ANS"},
      },
      WordSpellings());
  // Without the fourth switch only the ASCII letters change case.
  PrefixList none;
  std::string name = "M\x9ALLER";
  CapitalizeName(name, kFirst, none);
  EXPECT_EQ(name, "M\x9Aller");
}

TEST(CapitalizeName, SmallWordsAndMarksAsGenealogistsWriteThem) {
  ExpectCapitalized(
      {
          // Welsh, German, Irish, Spanish, Portuguese, French-Canadian.
          {"LLYWELYN AP IORWERTH", kKeep, {}, "Llywelyn ap Iorwerth"},
          {"RHYS AB OWAIN", kKeep, {}, "Rhys ab Owain"},
          {"AP GRUFFYDD", kKeep, {}, "ap Gruffydd"},
          {"FERCH RHYS", kKeep, {}, "ferch Rhys"},
          {"VON UND ZU ARCO", kKeep, {}, "von und zu Arco"},
          {"DOMHNALL UA BRIAIN", kKeep, {}, "Domhnall ua Briain"},
          {"BRIAN NA MURTHA", kKeep, {}, "Brian na Murtha"},
          {"MAIRE N\xA1 BHRIAIN", kKeep, {}, "Maire n\xA1 Bhriain"},
          {"ORTEGA Y GASSET", kKeep, {}, "Ortega y Gasset"},
          {"PEDRO DE SOUSA E MELO", kKeep, {}, "Pedro de Sousa e Melo"},
          {"DOS SANTOS", kKeep, {}, "dos Santos"},
          {"CADIEUX DIT COURVILLE", kKeep, {}, "Cadieux dit Courville"},
          // ... but a last word that is a name of its own stays one.
          {"CHEN NA", kKeep, {}, "Chen Na"},
          {"JOHN E", kKeep, {}, "John E"},
          // German places with their abbreviated addition; initials are no
          // such thing.
          {"STETTEN A.H.", kKeep, {}, "Stetten a.H."},
          {"FRANKFURT A.M.", kKeep, {}, "Frankfurt a.M."},
          {"FREIBURG I.BR.", kKeep, {}, "Freiburg i.Br."},
          {"HOMBURG V.D.H.", kKeep, {}, "Homburg v.d.H."},
          {"NEUSTADT A.D. AISCH", kKeep, {}, "Neustadt a.d. Aisch"},
          {"BOSTON U.S.A.", kKeep, {}, "Boston U.S.A."},
          {"JOHN A. SMITH", kKeep, {}, "John A. Smith"},
          {"A.H.", kKeep, {}, "A.H."},
          // A lost letter's "?" and an apostrophe between letters are part
          // of the word.
          {"K?REI", kKeep, {}, "K?rei"},
          {"TENN? K?REI", kKeep, {}, "Tenn? K?rei"},
          {"KAPI'OLANI", kKeep, {}, "Kapi'olani"},
          {"KA'AHUMANU", kKeep, {}, "Ka'ahumanu"},
          // Initials joined by an ampersand.
          {"FORTRESS OF P&P", kKeep, {}, "Fortress of P&P"},
          {"B&O RAILROAD", kKeep, {}, "B&O Railroad"},
          {"SMITH & SONS", kKeep, {}, "Smith & Sons"},
          // L' as D': capital first, small inside; d' with a blank after it.
          {"L'ESTRANGE", kKeep, {}, "L'Estrange"},
          {"JEAN DE L'ISLE", kKeep, {}, "Jean de l'Isle"},
          {"DUC D' ALENCON", kKeep, {}, "Duc d' Alencon"},
      },
      WordSpellings());
  // Without the fourth switch the "?" is a separator, as always.
  PrefixList none;
  std::string name = "K?REI";
  CapitalizeName(name, kFirst, none);
  EXPECT_EQ(name, "K?Rei");
}

TEST(CapitalizeName, ANameThatMerelyBeginsWithMacKeepsItsSmallLetter) {
  std::vector<CapitalizationCase> cases;
  for (const char* name : {"MACK", "MACE", "MACY", "MACON", "MACHADO", "MACIAS", "MACEDO", "MACOMBER",
                           "MACOMB", "MACKEY", "MACKIE", "MACKLIN", "MACEDONIA", "MACIEJEWSKI",
                           "MACEK", "MACHIN"}) {
    std::string expected = name;
    for (size_t i = 1; i < expected.size(); ++i) expected[i] = static_cast<char>(expected[i] - 'A' + 'a');
    cases.push_back({name, kKeepAll, {}, expected});
  }
  cases.insert(cases.end(), {
                                {"MACDONALD", kKeepAll, {}, "MacDonald"},
                                {"MACKENZIE", kKeepAll, {}, "MacKenzie"},
                                {"MACINNES", kKeepAll, {}, "MacInnes"},
                                {"MACRAE", kKeepAll, {}, "MacRae"},
                                {"MACKAY", kKeepAll, {}, "MacKay"},
                                {"MACLEOD OF HARRIS", kKeepAll, {}, "MacLeod of Harris"},
                                {"MACDONALD", kKeep, {}, "Macdonald"},  // the Mac switch off
                            });
  ExpectCapitalized(cases, WordSpellings());

  // A spelling the table holds wins over both the switch and the list.
  WordSpellings table;
  for (const char* name : {"Mackenzie", "MacKie"}) table.Learn(name);
  ExpectCapitalized({{"MACKENZIE", kKeepAll, {}, "Mackenzie"}, {"MACKIE", kKeepAll, {}, "MacKie"}}, table);
}

TEST(CapitalizeName, TheTablesWayWithSurnamesAndLeadingParticlesIsLearned) {
  // One genealogist writes surnames in capitals and particles small ...
  WordSpellings capitals;
  for (const char* name : {"de MEDICIS", "de BOURBON", "Sybil BIORNSSON", "De Valois"}) capitals.Learn(name);
  ExpectCapitalized(
      {
          {"DE MEDICIS", kKeep, {}, "de MEDICIS"},
          {"SYBIL BIORNSSON", kKeep, {}, "Sybil BIORNSSON"},
          {"BIORNSSON", kKeep, {}, "BIORNSSON"},
          {"DE VALOIS", kKeep, {}, "de Valois"},  // two names of three write de
      },
      capitals);
  // ... another writes particles at the start with a capital.
  WordSpellings capitalParticles;
  for (const char* name : {"De Bohun", "De Clare", "de Burgh", "of Maine", "of Anjou", "Of Blois"}) {
    capitalParticles.Learn(name);
  }
  ExpectCapitalized(
      {
          {"DE BRAOSE", kKeep, {}, "De Braose"},
          {"DE LA POLE", kKeep, {}, "De La Pole"},
          {"OF NAVARRE", kKeep, {}, "of Navarre"},
          {"VON BRAUN", kKeep, {}, "von Braun"},  // no evidence: the usual choice
          {"JOHN DE BRAOSE", kKeep, {}, "John de Braose"},  // inside, nothing learned
      },
      capitalParticles);
}

TEST(CapitalizeName, EveryWordOfALargeTableKeepsItsOwnSpelling) {
  // Enough distinct words that the table grows many times over; each word
  // is a name field long, so its last letter's case counts too.
  constexpr int kWords = 40000;
  auto spelled = [](int i) {
    std::string word = "Q";
    for (int k = i; word.size() < WordSpellings::kLongestWord; k /= 26) {
      word += static_cast<char>('a' + k % 26);
    }
    for (size_t at = 2; at < word.size(); ++at) {  // the second letter stays small
      if ((i >> (at % 8)) & 1) word[at] = static_cast<char>(word[at] - 'a' + 'A');
    }
    word.back() = (i & 1) ? 'Z' : 'z';
    return word;
  };
  WordSpellings table;
  for (int i = 0; i < kWords; ++i) table.Learn(spelled(i));
  PrefixList none;
  for (int i = 0; i < kWords; i += 7) {
    const std::string expected = spelled(i);
    std::string name = expected;
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    CapitalizeName(name, kKeep, none, table);
    ASSERT_EQ(name, expected) << "word " << i;
  }
  std::string unknown = "QQQQQQQQQQQQQQQQ";
  CapitalizeName(unknown, kKeep, none, table);
  EXPECT_EQ(unknown, "Qqqqqqqqqqqqqqqq");
}

TEST(ReadPrefixList, ReadsLinesAsTheyAre) {
  test::TempDir dir;
  auto platform = test::MakeHeadless("");
  const std::string directory = dir.Path().string() + "/";

  const PrefixList missing = ReadPrefixList(platform->Files(), directory);
  EXPECT_FALSE(missing.present);
  EXPECT_TRUE(missing.lines.empty());

  test::WriteFileBytes(dir.File("QUILLO.PFX"), "van\r\nde la \r\n\r\n  von\r\nten");
  const PrefixList list = ReadPrefixList(platform->Files(), directory);
  EXPECT_TRUE(list.present);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"van", "de la ", "", "  von", "ten"}));

  test::WriteFileBytes(dir.File("QUILLO.PFX"), "");
  const PrefixList empty = ReadPrefixList(platform->Files(), directory);
  EXPECT_TRUE(empty.present);
  EXPECT_TRUE(empty.lines.empty());
}

TEST(ReadPrefixList, ALineReadFromTheFileMatchesWithoutRegardToCase) {
  test::TempDir dir;
  auto platform = test::MakeHeadless("");
  test::WriteFileBytes(dir.File("QUILLO.PFX"), "VaN\r\nvan\r\nVan der\r\nde LA\r\nO'\r\n");
  const PrefixList list = ReadPrefixList(platform->Files(), dir.Path().string() + "/");
  ASSERT_TRUE(list.present);
  const struct {
    std::string input, expected;
  } cases[] = {
      {"VAN BUREN", "VaN Buren"},  // the first equal line wins
      {"van der berg", "Van der Berg"},
      {"DE LA CRUZ", "de LA Cruz"},
      {"VANDER BERG", "Vander Berg"},  // longer than a line: none applies
      {"VA BERG", "Va Berg"},          // shorter than a line
      {"O'X Y", "O'x Y"},              // the beginning is "O'X", not the line "O'"
  };
  for (const auto& c : cases) {
    std::string name = c.input;
    CapitalizeName(name, kFirst, list);
    EXPECT_EQ(name, c.expected) << c.input;
  }
}

TEST(ReadPrefixList, AListThatCannotBeReadIsToldNotTakenAsEmpty) {
  test::TempDir dir;
  auto platform = test::MakeHeadless("");
  test::WriteFileBytes(dir.File("QUILLO.PFX"), "van\r\nde la\r\n");
  const bool signalsHeld = false;
  for (int failAt : {1, 2, 3}) {  // the open, the first and the second line
    test::FaultFiles files(platform->Files(), signalsHeld);
    files.failAt = failAt;
    const PrefixList list = ReadPrefixList(files, dir.Path().string() + "/");
    EXPECT_TRUE(list.present) << failAt;
    EXPECT_TRUE(list.unreadable) << failAt;
  }
  test::FaultFiles files(platform->Files(), signalsHeld);
  EXPECT_FALSE(ReadPrefixList(files, dir.Path().string() + "/").unreadable);
}

// A name of one two-letter word of I, V and X typed in small letters is a
// name (Vi, Xi), not a regnal number: only a lone word of three letters or
// more, or one after the first word, is written in capitals.
TEST(CapitalizeName, ALoneTwoLetterWordIsNoRegnalNumber) {
  ExpectCapitalized(
      {
          {"vi", kKeep, {}, "Vi"},
          {"xi", kKeep, {}, "Xi"},
          {"ix", kKeep, {}, "Ix"},
          {"xiv", kKeep, {}, "XIV"},
          {"pius xi", kKeep, {}, "Pius XI"},
      },
      WordSpellings());
}

TEST(CapitalizeName, RivalSpellingsOfManyWordsKeepTheirCountsAsBothTablesGrow) {
  // Every word is spelled two ways and the lead changes hands, so each word
  // has a rival count that must outlive the growth of the words' table and
  // of the rivals' own. Votes per word, in order: first once, second twice,
  // then first `lateFirst` times; first wins 3 to 2, and at 2 to 2 the second,
  // which reached 2 first.
  constexpr int kWords = 3000;
  auto spelling = [](int i, bool first) {
    std::string word = "Kq";
    for (int k = i; word.size() < 8; k /= 26) word += static_cast<char>('a' + k % 26);
    word[first ? 1 : 2] = static_cast<char>(word[first ? 1 : 2] - 'a' + 'A');
    return word;
  };
  for (const int lateFirst : {2, 1}) {
    WordSpellings table;
    for (int i = 0; i < kWords; ++i) table.Learn(spelling(i, true));
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kWords; ++i) table.Learn(spelling(i, false));
    }
    for (int round = 0; round < lateFirst; ++round) {
      for (int i = 0; i < kWords; ++i) table.Learn(spelling(i, true));
    }
    PrefixList none;
    for (int i = 0; i < kWords; ++i) {
      const std::string expected = spelling(i, lateFirst == 2);
      std::string name = expected;
      for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      CapitalizeName(name, kKeep, none, table);
      ASSERT_EQ(name, expected) << "word " << i << ", first spelling voted " << 1 + lateFirst << " times";
    }
  }
}

}  // namespace
}  // namespace quillo
