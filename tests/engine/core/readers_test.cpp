// Whatever is on disk where a content file or an input script should be, the readers
// answer with a message that names the file (and the event), never with a crash.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/content/json_file.h"
#include "engine/input/scripted_input.h"

namespace vantage::test {
namespace {

using ::testing::HasSubstr;

class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X characters in the string's own buffer, so the
    // pattern has to be a writable string and holds the directory's path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantage-readers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a reader gets the path. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Nested(3) gives [[[]]], which is valid JSON, so depth is the only reason to refuse it.
  static std::string Nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

  std::string dir_;
};

TEST_F(ReadersTest, JsonFilesThatCannotBeReadAreRefusedByName) {
  std::filesystem::create_directory(dir_ + "/folder.json");
  struct Case {
    std::string file;
    const char* says;
  };
  // The files are written while this table is built. 1e400 is well-formed JSON text but lies
  // beyond the largest double, about 1.8e308.
  const Case cases[] = {
      {dir_ + "/folder.json", "is not a file"},
      {dir_ + "/missing.json", "cannot open"},
      {Write("huge_number.json", R"({"x": 1e400})"), "1e400"},
      {Write("torn.json", R"({"entities": [)"), "not valid JSON"},
      {Write("deep.json", Nested(20000)), "nested deeper than"},
  };
  for (const Case& c : cases) {
    nlohmann::json doc;
    std::string error;
    EXPECT_FALSE(ReadJsonFile(c.file, doc, error)) << c.file;
    EXPECT_THAT(error, HasSubstr(c.file));
    EXPECT_THAT(error, HasSubstr(c.says));
  }
  nlohmann::json doc;
  std::string error;
  // The limit itself is still accepted, and JsonDepth counts the innermost empty array as a level.
  ASSERT_TRUE(ReadJsonFile(Write("deep_enough.json", Nested(kMaxJsonDepth)), doc, error)) << error;
  EXPECT_EQ(JsonDepth(doc), kMaxJsonDepth);
}

TEST_F(ReadersTest, InputScriptFaultsNameTheEvent) {
  struct Case {
    const char* script;
    const char* says;
  };
  // Messages count events from 1, so the bad touch is event 2. 1e39 and -1e300 fit a double but
  // not a float, whose limit is about 3.4e38. 1e400 does not even fit a double, and there the
  // message is checked for the number, not for an event.
  const Case cases[] = {
      {R"([{"frame": 1, "type": "click", "target": "a"}, {"frame": 2, "type": "touch", "finger": 0, "phase": 3, "x": 1, "y": 1}])",
       "event 2: a touch \"phase\""},
      {R"([{"frame": 1, "type": "pointer_down", "x": 1e39, "y": 0}])", "event 1: \"x\" and \"y\" are numbers"},
      {R"([{"frame": 1, "type": "wheel", "amount": -1e300}])", "event 1: a wheel event needs a number"},
      {R"([{"frame": 1, "type": "pointer_down", "x": 1e400, "y": 0}])", "1e400"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, since opening it for output empties it.
    const std::string file = Write("script.json", c.script);
    std::vector<ScriptedEvent> events;
    std::string error;
    EXPECT_FALSE(ScriptedInput::LoadFile(file, events, error)) << c.script;
    EXPECT_THAT(error, HasSubstr(file));
    EXPECT_THAT(error, HasSubstr(c.says));
  }
  std::filesystem::create_directory(dir_ + "/inputs");
  std::vector<ScriptedEvent> events;
  std::string error;
  EXPECT_FALSE(ScriptedInput::LoadFile(dir_ + "/inputs", events, error));
  EXPECT_THAT(error, HasSubstr("is not a file"));
}

}  // namespace
}  // namespace vantage::test
