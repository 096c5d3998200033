// The round trip of --list: a definition file compiled into a command file,
// that file listed, and the listing compiled into the same command file as
// it was before give the compiled file byte for byte. Over generated
// definition files, and over files made to hold every key form, every
// command, texts with both quote characters and control characters, lines
// at the length limit and settings at their limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/oxset/expected_output.h"
#include "tests/oxset/run_support.h"

namespace {

// The header takes 11 bytes (two, the five of the signature, two of the version, two of the
// length) and the editor's data 12, which makes 23. "OLD TAIL" therefore starts right after the
// length to keep, where an earlier configuration would stand.
const std::string kCommandFile = CommandFileBytes(23, "EDITOR-DATA!", "OLD TAIL");

struct RoundTrip {
  std::string compiled;    // the command file compiled from the definitions
  RunResult listed;        // --list of it
  std::string recompiled;  // the listing compiled into the command file as it was
  std::string recompileOutput;
};

RoundTrip RunRoundTrip(const std::string& definitions) {
  RoundTrip trip;
  TempDir dir;
  WriteFile(dir / "KEYS.def", definitions);
  WriteFile(dir / "OX.CMD", kCommandFile);
  RunOxSet(dir.Path(), {"KEYS"});
  trip.compiled = ReadFile(dir / "OX.CMD");
  trip.listed = RunOxSet(dir.Path(), {"--list"});
  WriteFile(dir / "LISTED.def", trip.listed.output);
  // Without this reset a second compile that wrote nothing would leave the first result in place,
  // and the comparison would pass.
  WriteFile(dir / "OX.CMD", kCommandFile);
  trip.recompileOutput = RunOxSet(dir.Path(), {"LISTED"}).output;
  trip.recompiled = ReadFile(dir / "OX.CMD");
  return trip;
}

void ExpectRoundTrip(const std::string& definitions) {
  const RoundTrip trip = RunRoundTrip(definitions);
  // If nothing had been compiled, both command files could be equal simply by being unchanged, so
  // this is ruled out first.
  ASSERT_NE(trip.compiled, kCommandFile) << "the definitions did not compile";
  EXPECT_EQ(trip.listed.status, 0) << trip.listed.output;
  EXPECT_EQ(trip.listed.errors, "");
  EXPECT_EQ(trip.recompiled, trip.compiled) << trip.listed.output;
  // Equal bytes aren't enough: a line of the listing that is refused would go unseen if it added
  // nothing to the file.
  EXPECT_EQ(trip.recompileOutput.find(":   Err:"), std::string::npos) << trip.recompileOutput;
}

// ---- Generated definition files

const char* const kKeyNames[] = {"ESC",    "F10",   "F11",  "F12",    "F1",    "F2",     "F3",
                                 "F4",     "F5",    "F6",   "F7",     "F8",    "F9",     "TAB",
                                 "BACKSP", "ENTER", "LEFT", "RIGHT",  "DOWN",  "UP",     "HOME",
                                 "END",    "PGDN",  "PGUP", "DELETE", "DEL",   "INSERT", "INS",
                                 "RUBOUT", "RUB",   "LAT",  "CAPS",   "PAUSE", "BREAK"};
// The lower case "up" at the end is there because the reader changes letters outside quotes to
// upper case.
const char* const kCommands[] = {"LEFT",        "RIGHT",
                                 "WORD LEFT",   "WORD RIGHT",
                                 "UP",          "DOWN",
                                 "SCROLL UP",   "PAGE DOWN",
                                 "TOP FILE",    "BEGIN LINE",
                                 "END LINE",    "SPLIT",
                                 "JOIN",        "GO LINE",
                                 "TAB BACK",    "RESTORE",
                                 "TAB",         "CTRL CHAR",
                                 "NEW LINE",    "DELETE END LINE",
                                 "FIND AGAIN",  "FIND",
                                 "SAVE FILE",   "SAVE",
                                 "AS SAVE",     "MARK BLOCK BEGIN",
                                 "MARK 1 GO",   "SET MARK 9",
                                 "JUSTIFY",     "MEM",
                                 "TOGGLE INS",  "SET EXT",
                                 "PREV WINDOW", "CENTER LINE",
                                 "DELETE WORD", "up"};

// Makes random definition files from a seed: File calls Line, which picks a definition or a
// setting, and these are built from Key, Body, Text and Number. All draws come from the one
// generator in `random_`, so an added or removed draw changes everything after it for the same
// seed. The standard fixes neither the algorithm of uniform_int_distribution nor the order in
// which the operands of + are evaluated, so a seed stands for the same file only with the same
// compiler and library.
class DefinitionGenerator {
 public:
  explicit DefinitionGenerator(unsigned seed) : random_(seed) {}

  std::string File() {
    std::string file;
    // From 1 to 30 lines.
    const int lines = Below(30) + 1;
    for (int i = 0; i < lines; ++i) file += Line() + "\r\n";
    return file;
  }

 private:
  // Gives 0 to n - 1. `n` must be at least 1, or the range of the distribution would be empty.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  // Below(100) gives 0 to 99, of which exactly `percent` values lie under `percent`.
  bool Chance(int percent) { return Below(100) < percent; }
  // The size is deduced from the array, so lists can grow without a count to update. A string
  // literal would count its closing NUL as an item.
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

  std::string Key() {
    switch (Below(6)) {
      case 0: {
        // The empty prefix stands twice, which makes plain names twice as likely as each other
        // form. "S - " has the blanks that ParseKey accepts around the hyphen.
        static const char* const kPrefixes[] = {"", "", "S-", "C-", "SC-", "CS-", "S - "};
        return std::string(Pick(kPrefixes)) + Pick(kKeyNames);
      }
      case 1:
        return std::string("^") + static_cast<char>('A' + Below(26));
      case 2:
        return std::string(1, static_cast<char>('A' + Below(26)));
      case 3:
        return std::string(Chance(30) ? "C-" : "") + static_cast<char>('A' + Below(26));
      case 4: {
        static const char kChars[] = "0123456789:<>?@";
        // 15 is the number of characters without the closing NUL. '=' isn't among them, as
        // Definition puts it between the keys and the body.
        return std::string(1, kChars[Below(15)]);
      }
      default:
        return Pick(kKeyNames);
    }
  }

  // Any byte a quoted text may hold: all but CR, Ctrl-Z and its own quote.
  std::string Text(char quote) {
    std::string text;
    // Most texts have up to 11 characters and one in ten up to 239. Several long ones in a body
    // can take the line past 255 characters.
    const int length = Chance(10) ? Below(240) : Below(12);
    for (int i = 0; i < length; ++i) {
      char c;
      // A character that isn't allowed is drawn again and not skipped, so the text keeps the
      // length chosen for it.
      do {
        switch (Below(4)) {
          case 0:
            c = static_cast<char>(Below(32));  // control characters, the escape 31 too
            break;
          case 1:
            c = static_cast<char>(128 + Below(128));
            break;
          case 2:
            // Characters that mean something to the reader outside a quote, drawn often to show
            // that inside one they are plain text.
            c = "'\";[]= -x"[Below(10)];
            break;
          default:
            // The printable characters, from the blank (32) to '~' (126).
            c = static_cast<char>(' ' + Below(95));
        }
      } while (c == '\r' || c == 26 || c == quote);
      text += c;
    }
    return quote + text + quote;
  }

  // Up to five items, each a command or a text. None at all is allowed, and Definition deals with
  // the empty body.
  std::string Body() {
    std::string body;
    const int items = Below(6);
    for (int i = 0; i < items; ++i) {
      if (Chance(50)) {
        body += std::string("[") + (Chance(20) ? " " : "") + Pick(kCommands) + "]";
      } else {
        body += Text(Chance(50) ? '\'' : '"');
      }
      // In three cases out of ten the next item follows directly, as in [UP]'x'.
      if (Chance(70)) body += ' ';
    }
    return body;
  }

  // One key in five has no blank after it, so neighbours may read as another key: F and 1 become
  // F1. That does no harm, as the test compares two compiled files and not the keys meant here.
  std::string Definition() {
    std::string line = Chance(50) ? "DEF " : "D ";
    const int keys = Below(5) + 1;
    for (int i = 0; i < keys; ++i) line += Key() + (Chance(80) ? " " : "");
    const std::string body = Body();
    // A body needs its '='. With an empty body it is left out half the time, so that both
    // spellings of a definition without a body occur.
    if (!body.empty() || Chance(50)) line += Chance(50) ? "= " : "=";
    return line + body;
  }

  // One number in ten is written with a '$' and a single hexadecimal digit. The others are decimal
  // and stay below 256, mostly below 250.
  std::string Number() {
    if (Chance(10)) return "$" + std::string(1, "0123456789ABCDEF"[Below(16)]);
    return std::to_string(Chance(80) ? Below(250) : Below(256));
  }

  std::string Setting() {
    switch (Below(6)) {
      case 0:
        return std::string("SET INSERT MODE = ") + (Chance(50) ? "YES" : "FALSE");
      case 1:
        return std::string("SET MAKE BACKUPS = ") + (Chance(50) ? "TRUE" : "NO");
      case 2:
        // '=' as the character itself directly follows the '=' of the setting, a form that Key
        // never gives.
        return "SET CONFIRM CHAR = " + (Chance(10) ? std::string("=") : Key());
      case 3: {
        const char quote = Chance(50) ? '\'' : '"';
        std::string ext = Text(quote);
        // Keeps the opening quote and at most four characters, then closes the text again. The
        // text 'abcdef' has 8 characters with its quotes, min(7, 5) keeps 'abcd, and the quote is
        // added. The size less 1 drops the old closing quote of a short text. Four characters are
        // one more than the three that are stored.
        return "SET DFLT EXT = " + ext.substr(0, std::min<std::size_t>(ext.size() - 1, 5)) + quote;
      }
      case 4: {
        std::string line = "SET MARGINS = ";
        // One to three margins, so that some are left unset.
        const int count = Below(3) + 1;
        for (int i = 0; i < count; ++i) line += Number() + " ";
        return line;
      }
      default: {
        // Rising columns with gaps of 255 now and then, or anything at all.
        std::string line = "SET TABS =";
        // Up to sixteen stops, one more than the fifteen that are stored.
        const int count = Below(17);
        int column = 0;
        for (int i = 0; i < count; ++i) {
          if (Chance(15)) {
            line += " 255";
            continue;
          }
          // Steps of 1 to 30 add up to as much as 480, so a long list can also pass 255. A 255
          // written above leaves `column` as it was, and the stops after it go on rising from
          // there.
          column += Below(30) + 1;
          line += " " + (Chance(90) ? std::to_string(column) : Number());
        }
        return line;
      }
    }
  }

  // Six lines in ten are definitions and three are settings. The last is a comment or a DEFINE
  // line, which is refused since DEF must be followed by a blank; what is refused must leave no
  // trace in the listing.
  std::string Line() {
    const int kind = Below(10);
    if (kind < 6) return Definition();
    if (kind < 9) return Setting();
    return Chance(50) ? "; a comment" : "DEFINE " + Key();
  }

  // Everything drawn comes from here, and it is the only state between calls.
  std::mt19937 random_;
};

// The trace names the seed, and a failed comparison prints both the definitions and the listing,
// so a case can be repeated alone.
TEST(ListingRoundTrip, GeneratedDefinitionFiles) {
  for (unsigned seed = 1; seed <= 250; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    DefinitionGenerator generator(seed);
    const std::string definitions = generator.File();
    const RoundTrip trip = RunRoundTrip(definitions);
    EXPECT_EQ(trip.listed.status, 0) << trip.listed.output;
    EXPECT_EQ(trip.recompiled, trip.compiled) << definitions << "\n----\n" << trip.listed.output;
    EXPECT_EQ(trip.recompileOutput.find(":   Err:"), std::string::npos) << trip.recompileOutput;
    // HasFailure also counts the EXPECT checks, which don't end the test by themselves. Stopping
    // here keeps the output to the first seed that fails.
    if (HasFailure()) break;
  }
}

// ---- Files made to hold every form

// Every key code as a first key (after F12) and as a later key (after F11).
TEST(ListingRoundTrip, EveryKeyForm) {
  // Names that share a code, such as DEL and DELETE, define the same key more than once, so
  // repeated definitions are part of this file as well.
  std::string file;
  std::vector<std::string> keys = {"^A", "^Z", "ESC", "0", "9",   ":",   "<",  ">",
                                   "?",  "@",  "A",   "Z", "S-=", "C-5", "C-Q"};
  for (const char* name : kKeyNames) {
    for (const char* prefix : {"", "S-", "C-"}) keys.push_back(std::string(prefix) + name);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The index as the text gives each definition its own body, so a mix-up between two keys
    // changes the compiled bytes.
    file += "DEF " + keys[i] + " F12 = '" + std::to_string(i) + "'\r\n";
    // The same key in second place, in a definition with neither '=' nor a body.
    file += "DEF F11 " + keys[i] + "\r\n";
  }
  ExpectRoundTrip(file);
}

// Letters and names that would run together without a blank.
TEST(ListingRoundTrip, KeysThatMustStayApart) {
  // Without their blanks these would be other keys: F1 0 would read as F10, D E L E T E as DELETE,
  // and A S-F1 as AS-F1, which ParseKey takes for plain F1 (201) instead of A and then shifted F1
  // (213).
  ExpectRoundTrip(
      "DEF F1 0 = [UP]\r\nDEF E S C = [UP]\r\nDEF D E L E T E = 'x'\r\nDEF A S-F1 = 'y'\r\n"
      "DEF U P G U P\r\nDEF B C-F2\r\nDEF ESC ESC ESC\r\n");
}

TEST(ListingRoundTrip, EveryNamedCommand) {
  std::string file;
  const char* const kNames[] = {"LEFT",
                                "RIGHT",
                                "WORD LEFT",
                                "WORD RIGHT",
                                "UP",
                                "DOWN",
                                "SCROLL UP",
                                "SCROLL DOWN",
                                "PAGE DOWN",
                                "PAGE UP",
                                "TOP FILE",
                                "BOTTOM FILE",
                                "BEGIN LINE",
                                "END LINE",
                                "TOP EDGE",
                                "BOTTOM EDGE",
                                "SPLIT",
                                "JOIN",
                                "GO LINE",
                                "GO COLUMN",
                                "TAB BACK",
                                "LAST CURSOR",
                                "UNDO",
                                "RE STORE",
                                "TAB",
                                "CTRL CHAR",
                                "NEW LINE",
                                "INS LINE",
                                "DELETE CHAR",
                                "RUBOUT",
                                "DELETE WORD",
                                "DELETE END LINE",
                                "DELETE LINE",
                                "CENTER LINE",
                                "FIND AGAIN",
                                "CHANGE",
                                "FIND",
                                "SAVE FILE",
                                "NAME",
                                "QUIT",
                                "READ BLOCK",
                                "SAVE",
                                "WRITE BLOCK",
                                "EXIT",
                                "ADD WINDOW",
                                "SIZE WINDOW",
                                "NEXT WINDOW",
                                "MARK BLOCK BEGIN",
                                "MARK BLOCK END",
                                "BLOCK TOP",
                                "BLOCK BOTTOM",
                                "COPY BLOCK",
                                "MOVE BLOCK",
                                "DELETE BLOCK",
                                "UNMARK",
                                "MARK WORD",
                                "SHOW MARKS",
                                "PRINT BLOCK",
                                "PRINT FILE",
                                "REFLOW",
                                "JUST IFY",
                                "TOGGLE DEBUG",
                                "INFO",
                                "MEM",
                                "TOGGLE INS",
                                "TOGGLE INDENT",
                                "LOG DRIVE",
                                "SET LIMIT",
                                "SET EXT",
                                "AS SAVE",
                                "PREV WINDOW"};
  // The 20 are the SET MARK and GO MARK commands for the ten digits, added in the loop below. A
  // name added to or dropped from the list stops the build here until the total is changed as
  // well.
  static_assert(std::size(kNames) + 20 == 91);
  int key = 0;
  // Gives each definition its own pair of letters, so that none replaces another. The count goes
  // up first: 1 gives "A B", 26 gives "B A" and 81, the last one needed, gives "D D". The first
  // letter stays within A to Z for counts up to 675.
  auto next = [&key] {
    ++key;
    return std::string(1, static_cast<char>('A' + key / 26)) + " " +
           static_cast<char>('A' + key % 26);
  };
  for (const char* name : kNames) file += "DEF " + next() + " = [" + name + "]\r\n";
  for (int digit = 0; digit <= 9; ++digit) {
    file += "DEF " + next() + " = [SET MARK " + std::to_string(digit) + "] [GO MARK " +
            std::to_string(digit) + "]\r\n";
  }
  ExpectRoundTrip(file);
}

TEST(ListingRoundTrip, TextsWithBothQuotesAndEveryByte) {
  // Each quote character stands inside a pair of the other kind, which is the only way to write it
  // as text.
  std::string file = "DEF F1 = 'say \"hi\"' \"it's\" 'a\"b' \"c'd\" '\"' \"'\"\r\n";
  // Every byte but CR and Ctrl-Z, in texts of sixteen.
  for (int row = 0; row < 16; ++row) {
    // Row 0 leaves out CR, row 1 Ctrl-Z and row 2 the single quote, which would end the text and
    // is covered by the line for F1 above.
    std::string text;
    for (int c = row * 16; c < row * 16 + 16; ++c) {
      if (c != '\r' && c != 26 && c != '\'') text += static_cast<char>(c);
    }
    // The row number becomes a second key, A to P, so that each of the sixteen texts is a
    // definition of its own.
    file += "DEF F2 " + std::string(1, static_cast<char>('A' + row)) + " = '" + text + "'\r\n";
  }
  // The escape byte in a text: before a named code it reads as that command,
  // before CR only the command [BEGIN LINE] can stand.
  file += "DEF F3 = '\x1f\x05' 'x\x1f' [BEGIN LINE] '\x1f\x1f' [CTRL CHAR] '\x1f'\r\n";
  // Here the escape byte is the whole of a text and the last byte of the body, with nothing after
  // it that it could be read together with.
  file += "DEF F4 = [BEGIN LINE] [BEGIN LINE] '\x1f'\r\n";
  ExpectRoundTrip(file);
}

// `front` and a text that fills the line to 255 characters.
std::string FullLine(const std::string& front, char fill) {
  // `front` has to contain the opening quote and be at most 254 characters long, or the unsigned
  // subtraction would wrap. "D A='" has 5, so 249 fill characters and the closing quote make 255;
  // the CR and LF come on top.
  return front + std::string(255 - front.size() - 1, fill) + "'\r\n";
}

// Lines of 255 characters, whose listing needs the short form: keys without
// blanks (a caret letter keeps S C A P S apart), commands and quotes as few
// characters as they can be.
TEST(ListingRoundTrip, LinesAtTheLengthLimit) {
  // These lines leave no room: a listing that used DEF for D, put blanks around '=' or wrote
  // [BEGIN LINE] with its blank would be longer than 255 characters. In the line with F1 0 the
  // blank has to stay, or the keys would read as F10.
  ExpectRoundTrip(FullLine("D A='", 'x') + FullLine("D S^CAPS='", 'y') +
                  FullLine("D B=[UP]'", 'z') + FullLine("D C=[BEGINLINE]'", 'z') +
                  FullLine("D F1 0='", 'w') + FullLine("D G='a\"'\"b'\"'c\"'\"d'\"'", 'v') +
                  FullLine("D ^A1<=[CTRLCHAR]'", 'u'));
}

TEST(ListingRoundTrip, SettingsAtTheirLimits) {
  // The groups cover gaps of 255 between tab stops, an empty list, more stops than are stored,
  // stops that fall, margins around 248, '=' and control codes as the confirm character, and
  // extensions that hold a quote or a ';'.
  for (const char* settings : {
           "SET TABS = 255 8 255 20 249\r\nSET MARGINS = 0 70\r\nSET CONFIRM CHAR = =\r\n",
           "SET TABS =\r\nSET MARGINS = 248 248 248\r\nSET DFLT EXT = '\"\x01;'\r\n",
           "SET TABS = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\r\nSET CONFIRM = C-BACKSP\r\n"
           "SET INSERT MODE = NO\r\nSET MAKE BACKUPS = YES\r\nSET EXT = \"'\"\r\n",
           "SET MARGINS = 1 249 5\r\nSET TABS = 24 16\r\nSET CONFIRM CHAR = ^Z\r\n",
       }) {
    SCOPED_TRACE(settings);
    // Each group follows a definition without a body, so the command file holds a record as well
    // as the settings.
    ExpectRoundTrip(std::string("DEF F1\r\n") + settings);
  }
}

}  // namespace
