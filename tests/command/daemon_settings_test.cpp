/*
 * Checks how the daemon's address, login, port, https switch and protocol are read through a
 * lookup function, so the tests need not touch the process environment. The lookups here answer ""
 * for a name their map lacks, which makes an unset variable and an empty one the same to the
 * reader. The port is judged first, then https, then the protocol, and the first bad value ends
 * the read with its message. The port and https must be given, while the protocol may be left out.
 */
#include "command/daemon_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace command {
namespace {

// Gives a braced list its type: const auto alone could not deduce a map from one.
std::map<std::string, std::string> Env(std::map<std::string, std::string> values) { return values; }

TEST(ReadDaemonSettings, ReadsAllFive) {
  // The port 0 and the capitalised True are both accepted values.
  const auto env = Env({{"TX_RPC_URL", "h"},
                        {"TX_RPC_USER", "u"},
                        {"TX_RPC_PASS", "p"},
                        {"TX_RPC_PORT", "0"},
                        {"TX_RPC_USE_HTTPS", "True"}});
  util::Result<transmission::Endpoint> s =
      ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; });
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value().host, "h");
  EXPECT_EQ(s.value().user, "u");
  EXPECT_EQ(s.value().password, "p");
  EXPECT_EQ(s.value().port, 0);
  EXPECT_TRUE(s.value().https);
}

TEST(ReadDaemonSettings, ThePortIsCheckedBeforeHttps) {
  // Both values are bad, so the message tells which of them was looked at first.
  const auto env = Env({{"TX_RPC_PORT", "x"}, {"TX_RPC_USE_HTTPS", "x"}});
  util::Result<transmission::Endpoint> s =
      ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "unsigned number: parsing \"x\": invalid syntax");
}

TEST(ReadDaemonSettings, UnsetHttpsIsAnError) {
  // The port has to be good here, or the read would end before it reached https. Unset https is
  // not taken as false.
  const auto env = Env({{"TX_RPC_PORT", "9091"}});
  util::Result<transmission::Endpoint> s =
      ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "boolean: parsing \"\": invalid syntax");
}

TEST(ReadDaemonSettings, NamesTheBadVariableOnlyWhenAsked) {
  struct Case {
    std::map<std::string, std::string> env;
    // kShown puts the variable's name and a colon before the message; the rest of the text stays
    // the same.
    SettingNames names;
    const char* message;
  };
  // The two rows with no variables stop at the port although https is missing too. 70000 is a
  // well-formed number above 65535, the highest port, so it is out of range rather than invalid
  // syntax.
  const Case cases[] = {
      {{}, SettingNames::kOmitted, "unsigned number: parsing \"\": invalid syntax"},
      {{}, SettingNames::kShown, "TX_RPC_PORT: unsigned number: parsing \"\": invalid syntax"},
      {{{"TX_RPC_PORT", "70000"}},
       SettingNames::kShown,
       "TX_RPC_PORT: unsigned number: parsing \"70000\": value out of range"},
      {{{"TX_RPC_PORT", "1"}}, SettingNames::kOmitted, "boolean: parsing \"\": invalid syntax"},
      {{{"TX_RPC_PORT", "1"}, {"TX_RPC_USE_HTTPS", "yes"}},
       SettingNames::kShown,
       "TX_RPC_USE_HTTPS: boolean: parsing \"yes\": invalid syntax"},
  };
  for (const Case& c : cases) {
    util::Result<transmission::Endpoint> s = ReadDaemonSettings(
        [&](const char* name) { return c.env.count(name) ? c.env.at(name) : ""; }, c.names);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.error().message(), c.message);
  }
}

TEST(ReadDaemonSettings, GoodSettingsReadTheSameEitherWay) {
  const auto env = Env({{"TX_RPC_URL", "h"}, {"TX_RPC_PORT", "9092"}, {"TX_RPC_USE_HTTPS", "1"}});
  util::Result<transmission::Endpoint> s = ReadDaemonSettings(
      [&](const char* name) { return env.count(name) ? env.at(name) : ""; }, SettingNames::kShown);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value().port, 9092);
  EXPECT_TRUE(s.value().https);
}

util::Result<transmission::Endpoint> ReadWith(std::map<std::string, std::string> env,
                                              SettingNames names = SettingNames::kOmitted) {
  // emplace leaves an existing entry alone, so these defaults fill only what the caller left out.
  // A test that passes its own TX_RPC_USE_HTTPS keeps it, as the one with "yes" below needs.
  env.emplace("TX_RPC_PORT", "9091");
  env.emplace("TX_RPC_USE_HTTPS", "false");
  return ReadDaemonSettings([&](const char* name) { return env.count(name) ? env.at(name) : ""; },
                            names);
}

TEST(ReadDaemonSettings, TheProtocolIsLegacyJsonRpcOrAsTheDaemonOffers) {
  using transmission::Dialect;
  // std::nullopt means that no protocol was chosen, and an empty value counts the same as an unset
  // one.
  const std::vector<std::pair<std::map<std::string, std::string>, std::optional<Dialect>>> cases = {
      {{}, std::nullopt},
      {{{"TX_RPC_PROTOCOL", ""}}, std::nullopt},
      {{{"TX_RPC_PROTOCOL", "legacy"}}, Dialect::kLegacy},
      {{{"TX_RPC_PROTOCOL", "jsonrpc"}}, Dialect::kJsonRpc}};
  for (const auto& [env, dialect] : cases) {
    util::Result<transmission::Endpoint> s = ReadWith(env);
    // Googletest evaluates the streamed text only when the check fails, so error() is not called
    // on a good result.
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(s.value().dialect, dialect);
  }
}

TEST(ReadDaemonSettings, AnyOtherProtocolIsAnError) {
  // The match is exact: other letter case, a leading space or a trailing newline is refused. The
  // value is quoted with escapes, so the newline byte appears in the message as a backslash and an
  // n.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"json-rpc", "protocol: parsing \"json-rpc\": invalid syntax"},
      {"JSONRPC", "protocol: parsing \"JSONRPC\": invalid syntax"},
      {"Legacy", "protocol: parsing \"Legacy\": invalid syntax"},
      {" legacy", "protocol: parsing \" legacy\": invalid syntax"},
      {"jsonrpc\n", "protocol: parsing \"jsonrpc\\n\": invalid syntax"},
      {"2.0", "protocol: parsing \"2.0\": invalid syntax"},
      {"\xff", "protocol: parsing \"\\xff\": invalid syntax"},
  };
  for (const auto& [value, message] : cases) {
    util::Result<transmission::Endpoint> s = ReadWith({{"TX_RPC_PROTOCOL", value}});
    ASSERT_FALSE(s.ok()) << value;
    EXPECT_EQ(s.error().message(), message);
    // The same bad value is read again with names shown, to prove that only the prefix differs.
    util::Result<transmission::Endpoint> named =
        ReadWith({{"TX_RPC_PROTOCOL", value}}, SettingNames::kShown);
    ASSERT_FALSE(named.ok()) << value;
    EXPECT_EQ(named.error().message(), "TX_RPC_PROTOCOL: " + message);
  }
}

TEST(ReadDaemonSettings, TheProtocolIsReadAfterHttps) {
  // The protocol x is bad as well, so getting the https message proves the order.
  util::Result<transmission::Endpoint> s =
      ReadWith({{"TX_RPC_USE_HTTPS", "yes"}, {"TX_RPC_PROTOCOL", "x"}}, SettingNames::kShown);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "TX_RPC_USE_HTTPS: boolean: parsing \"yes\": invalid syntax");
}

}  // namespace
}  // namespace command
