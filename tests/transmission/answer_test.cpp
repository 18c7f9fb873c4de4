/*
 * Checks how the text of a daemon's answer becomes either the arguments it carries or an error
 * with a message and a kind, in the legacy protocol and in JSON-RPC. A table row yields a body,
 * and ExpectVerdict passes it to CheckAnswer as the answer to the request of tag 42 and compares
 * the outcome. One table holds legacy bodies, one holds answers described once and written in each
 * dialect, and one holds bodies particular to JSON-RPC. Separate tests look at the arguments
 * handed over and at CheckResponse, where the HTTP status is judged before the body.
 */
#include "transmission/answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "support/case_name.h"
#include "support/dialects.h"

namespace transmission {
namespace {

using testsupport::PrintTo;

// The rows have no name, so gtest numbers them, and a row inserted in the middle renumbers those
// after it. The PrintTo brought in above requires a `name` member and therefore does not apply to
// this type.
struct Case {
  std::string body;
  std::string error;  // empty: the answer is accepted
  // Every fault but a refusal (a result other than "success") is the
  // daemon's.
  util::ErrorKind kind = util::ErrorKind::kDaemon;
};

// A well-formed answer whose result refuses the request.
Case Refused(std::string body, std::string error) {
  // Refusals get kOther, unlike the default of Case: the daemon answered properly and turned down
  // this one request.
  return Case{std::move(body), std::move(error), util::ErrorKind::kOther};
}

// The verdict on `body` in `dialect` for the request of tag 42: the error
// text (empty: the answer is accepted) and its kind.
void ExpectVerdict(Dialect dialect, const std::string& body, const std::string& error,
                   util::ErrorKind kind) {
  util::Result<nlohmann::json> checked = CheckAnswer(dialect, body, 42);
  // An accepted answer is turned into "" so that one comparison covers both directions: a fault
  // that was not expected, and an expected fault that did not come.
  EXPECT_EQ(checked.ok() ? "" : checked.error().message(), error);
  // An accepted answer has no error to ask for its kind, so the kind in a row that expects
  // acceptance is not looked at.
  if (!checked.ok()) {
    EXPECT_EQ(checked.error().kind(), kind);
  }
}

// The instantiated rows run as the suite Table/AnswerCheck, so the plain tests that use the name
// AnswerCheck further down form a suite of their own.
class AnswerCheck : public testing::TestWithParam<Case> {};

TEST_P(AnswerCheck, AcceptsOrNamesTheFault) {
  ExpectVerdict(Dialect::kLegacy, GetParam().body, GetParam().error, GetParam().kind);
}

// The rows pin the order of the checks: syntax, then the types of the members, then the tag, then
// the result. A bare null counts as an answer without members and so lacks a tag, whereas an array
// is refused for its type. A missing "result" is a refusal with no words, which is why that
// message ends right after the colon. In the row with "tru" the tag is wrong and the result a
// refusal too, yet the syntax error wins; it is reported at column 34, where the closing brace
// stands in place of the missing "e".
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerCheck,
    testing::Values(
        Case{R"({"result":"success","tag":42})", ""},
        Case{R"({"result":"success","tag":42,"arguments":{"x":1},"other":[]})", ""},
        Case{R"({"result":"success"})", "http answer does not have a tag within it's payload"},
        Case{"null", "http answer does not have a tag within it's payload"},
        Case{R"({"result":"success","tag":43})",
             "http request tag and answer payload tag do not match"},
        // The tag is tested before the result.
        Case{R"({"result":"duplicate torrent","tag":41})",
             "http request tag and answer payload tag do not match"},
        Refused(R"({"result":"invalid or corrupt torrent file","tag":42})",
                "http request ok but payload does not indicate success: invalid or corrupt "
                "torrent file"),
        Refused(R"({"tag":42})", "http request ok but payload does not indicate success: "),
        Case{"",
             "can't unmarshall request answer body: [json.exception.parse_error.101] parse "
             "error at line 1, column 1: syntax error while parsing value - unexpected end "
             "of input; expected '[', '{', or a literal"},
        Case{"[1]", "can't unmarshall request answer body: the answer is array, not an object"},
        Case{R"({"tag":"42","result":"success"})",
             "can't unmarshall request answer body: \"tag\" is string, not an integer"},
        Case{R"({"tag":42,"result":1})",
             "can't unmarshall request answer body: \"result\" is number, not a string"},
        // The daemon's text is outside text: nothing in it reaches a terminal
        // or the log raw.
        Refused("{\"tag\":42,\"result\":\"bad \\u001b[31mred\\u001b]0;title\\u0007\\n"
                "2099/01/01 00:00:00 forged \u202e\\u00e9\"}",
                "http request ok but payload does not indicate success: bad \\x1b[31mred"
                "\\x1b]0;title\\a\\n2099/01/01 00:00:00 forged \\u202e\u00e9"),
        // Only the answer's own members count, wherever the names recur.
        Case{R"({"result":"success","other":{"tag":42}})",
             "http answer does not have a tag within it's payload"},
        Case{R"({"result":"success","arguments":{"tag":42}})",
             "http answer does not have a tag within it's payload"},
        Case{R"([{"result":"success","tag":42}])",
             "can't unmarshall request answer body: the answer is array, not an object"},
        Case{R"({"tag":{"tag":42},"result":"success"})",
             "can't unmarshall request answer body: \"tag\" is object, not an integer"},
        Case{R"({"tag":42,"result":["success"]})",
             "can't unmarshall request answer body: \"result\" is array, not a string"},
        // Of a member given twice the last counts.
        Case{R"({"tag":41,"result":"busy","tag":42,"result":"success"})", ""},
        Case{R"({"tag":42,"result":"success","tag":41})",
             "http request tag and answer payload tag do not match"},
        // A fault anywhere in the text comes before the checks of its members.
        Case{R"({"tag":41,"result":"busy","x":tru})",
             "can't unmarshall request answer body: [json.exception.parse_error.101] parse "
             "error at line 1, column 34: syntax error while parsing value - invalid literal; "
             "last read: '\"x\":tru}'"},
        // Nested past the limit: a copy of the arguments would recurse once
        // per level and overflow the stack.
        Case{R"({"tag":42,"result":"success","arguments":)" + std::string(1000000, '[') +
                 std::string(1000000, ']') + "}",
             "can't unmarshall request answer body: the JSON document nests deeper than 64 "
             "levels"}));

// The value is what "arguments" holds, without the answer object around it.
TEST(AnswerCheck, HandsOverTheArguments) {
  util::Result<nlohmann::json> arguments = CheckAnswer(
      Dialect::kLegacy, R"({"arguments":{"torrents":[]},"result":"success","tag":42})", 42);
  ASSERT_TRUE(arguments.ok()) << arguments.error().message();
  EXPECT_EQ(arguments.value(), nlohmann::json::parse(R"({"torrents":[]})"));
}

// Whatever their place among the members, the arguments are handed over
// whole; of arguments given twice the last, and a scalar as it is.
TEST(AnswerCheck, HandsOverTheArgumentsWherever) {
  // Expected values are parsed before they are compared, so spacing and the order of members do
  // not matter. The last two pairs show that an explicit null and absent arguments both arrive as
  // null, which a caller cannot tell apart.
  for (const auto& [body, expected] : std::vector<std::pair<std::string, std::string>>{
           {R"({"arguments":{"a":[1,{"b":2}]},"tag":42,"result":"success"})",
            R"({"a":[1,{"b":2}]})"},
           {R"({"tag":42,"arguments":[1],"result":"success","arguments":{"c":3}})", R"({"c":3})"},
           {R"({"tag":42,"result":"success","arguments":"text"})", R"("text")"},
           {R"({"tag":42,"result":"success","arguments":null})", "null"},
           {R"({"tag":42,"result":"success"})", "null"}}) {
    const util::Result<nlohmann::json> arguments = CheckAnswer(Dialect::kLegacy, body, 42);
    ASSERT_TRUE(arguments.ok()) << body << ": " << arguments.error().message();
    EXPECT_EQ(arguments.value(), nlohmann::json::parse(expected)) << body;
  }
}

TEST(AnswerCheck, HandsOverArgumentsNestedToTheLimit) {
  // The answer object is one level; its arguments may take the other 63.
  const std::string nested = std::string(63, '[') + std::string(63, ']');
  // The depth here is 1 + 63 = 64, exactly the limit, so a limit that is off by one on the strict
  // side fails this test.
  const util::Result<nlohmann::json> arguments = CheckAnswer(
      Dialect::kLegacy, R"({"tag":42,"result":"success","arguments":)" + nested + "}", 42);
  ASSERT_TRUE(arguments.ok()) << arguments.error().message();
  EXPECT_EQ(arguments.value(), nlohmann::json::parse(nested));
}

// Any status but 200 is the daemon's failure, whatever the body; a 200 is
// read as CheckAnswer reads it.
TEST(ResponseCheck, NamesTheStatusOrReadsTheBody) {
  // The same body is sent with status 401 and then with 200. Only the status differs, so the
  // change of message and kind between the two results shows that the status is judged first.
  const std::string refusal = R"({"tag":42,"result":"duplicate torrent"})";
  const util::Result<nlohmann::json> unauthorized =
      CheckResponse(Dialect::kLegacy, 401, refusal, 42);
  ASSERT_FALSE(unauthorized.ok());
  EXPECT_EQ(unauthorized.error().message(), "HTTP error 401: Unauthorized");
  EXPECT_EQ(unauthorized.error().kind(), util::ErrorKind::kDaemon);

  const util::Result<nlohmann::json> refused = CheckResponse(Dialect::kLegacy, 200, refusal, 42);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "http request ok but payload does not indicate success: duplicate torrent");
  // Under 200 the refusal inside the body decides the kind, so it is no longer the daemon's
  // failure.
  EXPECT_EQ(refused.error().kind(), util::ErrorKind::kOther);

  const util::Result<nlohmann::json> taken = CheckResponse(
      Dialect::kLegacy, 200, R"({"tag":42,"result":"success","arguments":{"a":1}})", 42);
  ASSERT_TRUE(taken.ok()) << taken.error().message();
  EXPECT_EQ(taken.value(), nlohmann::json::parse(R"({"a":1})"));
}

// --- each check in both dialects -------------------------------------------

// An answer described once and written in either dialect: the legacy
// {"tag","result","arguments"} or JSON-RPC's {"jsonrpc","result" or
// "error","id"}.
struct Described {
  // Goes in front of "_Legacy" or "_JsonRpc" in the test's name, so it has to be unique within the
  // table and fit for a gtest name.
  std::string name;
  std::optional<std::string> tag;        // JSON text of the tag or id; none: left out
  // The text includes its own quotes, so that a row can also choose how characters inside it are
  // escaped.
  std::optional<std::string> refusal;    // JSON text of the daemon's words; none: success
  std::optional<std::string> arguments;  // JSON text; none: left out (JSON-RPC: {})
  std::string after;                     // more members, "@tag" standing for the tag's name
  std::string error;                     // empty: the answer is accepted
  util::ErrorKind kind = util::ErrorKind::kDaemon;
  // Set but empty differs from not set: the row "Empty" uses "" to send a body of no characters at
  // all.
  std::optional<std::string> raw = std::nullopt;  // the body in both dialects, instead of the above
};

std::string Written(const Described& d, Dialect dialect) {
  // Tests whether a raw body is present, not whether it has content. The fields other than the
  // expected error and kind play no part in such a row.
  if (d.raw) return *d.raw;
  const bool json_rpc = dialect == Dialect::kJsonRpc;
  std::string after = d.after;
  // Replaces the four characters wherever they occur, also at the start of a longer word: "@tagx"
  // becomes "tagx" or "idx". The replacement contains no "@tag", so searching from the beginning
  // each time still comes to an end.
  for (size_t at = after.find("@tag"); at != std::string::npos; at = after.find("@tag"))
    after.replace(at, 4, json_rpc ? "id" : "tag");
  // The JSON-RPC text starts with a member, so whatever follows can bring its own leading comma.
  // The legacy text starts with a bare brace, which is why the comma before "result" below depends
  // on whether a tag was written.
  std::string body = json_rpc ? R"({"jsonrpc":"2.0")" : "{";
  if (d.tag) body += std::string(json_rpc ? R"(,"id":)" : R"("tag":)") + *d.tag;
  if (!json_rpc) {
    // With tag 42 this gives {"tag":42,"result":"success", and without a tag {"result":"success",
    // each closed at the end of the function.
    body += std::string(d.tag ? "," : "") + R"("result":)" + d.refusal.value_or(R"("success")");
    if (d.arguments) body += R"(,"arguments":)" + *d.arguments;
  } else if (d.refusal) {
    // The code's message differs from the error_string on purpose of the comparison: a row
    // expecting the refusal's words passes only if they are taken from data.error_string. The
    // arguments are left out here, since an answer with an error must have no "result".
    body += R"(,"error":{"code":4,"message":"unrecognized info","data":{"error_string":)" +
            *d.refusal + "}}";
  } else {
    // A JSON-RPC success cannot do without "result", so absent arguments become an empty object
    // instead of a missing member.
    body += R"(,"result":)" + d.arguments.value_or("{}");
  }
  // The extra members come last, so a name repeated there overrides the earlier one. Tag 41
  // followed by ,"@tag":42 is written in JSON-RPC as {"jsonrpc":"2.0","id":41,"result":{},"id":42}
  // and counts as 42.
  return body + after + "}";
}

Described Accepted(std::string name, std::optional<std::string> tag,
                   std::optional<std::string> arguments = std::nullopt, std::string after = "") {
  // The values follow the order of the fields in Described, so a field added in the middle has to
  // be added here too. The empty error at the end is what marks the row as accepted, and the kind
  // keeps its default, which is then not compared.
  return Described{std::move(name),      std::move(tag),   std::nullopt,
                   std::move(arguments), std::move(after), ""};
}

// The tuple pairs one row with one dialect; Combine below produces every such pair.
class AnswerInDialect : public testing::TestWithParam<std::tuple<Described, Dialect>> {};

TEST_P(AnswerInDialect, AcceptsOrNamesTheFaultInTheSameWords) {
  const auto& [described, dialect] = GetParam();
  // One expected text serves both dialects, so a caller sees the same message whichever protocol
  // the daemon speaks.
  ExpectVerdict(dialect, Written(described, dialect), described.error, described.kind);
}

// These texts are compared character for character, so the spelling "it's" has to stay as long as
// the checked code says it that way.
const std::string kNoTag = "http answer does not have a tag within it's payload";
const std::string kOtherTag = "http request tag and answer payload tag do not match";
// Followed directly by the daemon's words in their escaped form, or by nothing when it gave none.
const std::string kRefused = "http request ok but payload does not indicate success: ";
const std::string kGarbled = "can't unmarshall request answer body: ";

// "OtherMembers" adds a name that merely begins like the tag's and must not be mistaken for it.
// "LargeOtherTag" is the largest signed 64-bit integer, which must be read as a different tag and
// not as a malformed one. "TagInsideArguments" and "TagInsideAnother" carry both "tag" and "id",
// so they tempt the reader in either dialect. The rows at the end pass {} for the unused optional
// fields and give a raw body; in "Cut" that body has seven characters, and the error is reported
// at column 8, where the third letter of the literal should be.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerInDialect,
    testing::Combine(
        testing::Values(
            Accepted("Success", "42"),
            Accepted("OtherMembers", "42", R"({"x":1})", R"(,"other":[],"@tagx":1)"),
            Described{"NoTag", std::nullopt, std::nullopt, std::nullopt, "", kNoTag},
            Described{"OtherTag", "43", std::nullopt, std::nullopt, "", kOtherTag},
            Described{"LargeOtherTag", "9223372036854775807", std::nullopt, std::nullopt, "",
                      kOtherTag},
            // The tag is tested before the result.
            Described{"TagBeforeRefusal", "41", R"("duplicate torrent")", std::nullopt, "",
                      kOtherTag},
            Described{"Refused", "42", R"("invalid or corrupt torrent file")", std::nullopt, "",
                      kRefused + "invalid or corrupt torrent file", util::ErrorKind::kOther},
            // The daemon's text is outside text: nothing in it reaches a
            // terminal or the log raw.
            Described{"RefusalEscaped", "42",
                      "\"bad \\u001b[31mred\\u0007\\n2099/01/01 forged \u202e\\u00e9\"",
                      std::nullopt, "",
                      kRefused + "bad \\x1b[31mred\\a\\n2099/01/01 forged \\u202e\u00e9",
                      util::ErrorKind::kOther},
            // Only the answer's own members count, wherever the names recur.
            Described{"TagInsideArguments", std::nullopt, std::nullopt, R"({"tag":42,"id":42})", "",
                      kNoTag},
            Described{"TagInsideAnother", std::nullopt, std::nullopt, std::nullopt,
                      R"(,"other":{"tag":42,"id":42})", kNoTag},
            // Of a member given twice the last counts.
            Accepted("TagTwiceTheLastRight", "41", std::nullopt, R"(,"@tag":42)"),
            Described{"TagTwiceTheLastWrong", "42", std::nullopt, std::nullopt, R"(,"@tag":41)",
                      kOtherTag},
            // Nested past the limit: a copy of the arguments would recurse
            // once per level and overflow the stack.
            Described{"NestedPastTheLimit", "42", std::nullopt,
                      std::string(1000000, '[') + std::string(1000000, ']'), "",
                      kGarbled + "the JSON document nests deeper than 64 levels"},
            Described{"Empty",
                      {},
                      {},
                      {},
                      "",
                      kGarbled + "[json.exception.parse_error.101] parse error at line 1, "
                                 "column 1: syntax error while parsing value - unexpected end "
                                 "of input; expected '[', '{', or a literal",
                      util::ErrorKind::kDaemon,
                      ""},
            Described{"NoObject",
                      {},
                      {},
                      {},
                      "",
                      kGarbled + "the answer is array, not an object",
                      util::ErrorKind::kDaemon,
                      "[1]"},
            Described{"AnswerInAList",
                      {},
                      {},
                      {},
                      "",
                      kGarbled + "the answer is array, not an object",
                      util::ErrorKind::kDaemon,
                      R"([{"jsonrpc":"2.0","result":{},"id":42,"tag":42}])"},
            Described{"Cut",
                      {},
                      {},
                      {},
                      "",
                      kGarbled + "[json.exception.parse_error.101] parse error at line 1, "
                                 "column 8: syntax error while parsing value - invalid literal; "
                                 "last read: '\"x\":tr'",
                      util::ErrorKind::kDaemon,
                      R"({"x":tr)"}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// Like Case but with a name, which both the test's name and the printed form of a failing row are
// taken from.
struct JsonRpcCase {
  std::string name;
  std::string body;
  std::string error;  // empty: the answer is accepted
  // A malformed answer is the daemon's failure; Refusal below sets the kind explicitly for answers
  // that are well formed.
  util::ErrorKind kind = util::ErrorKind::kDaemon;
};

JsonRpcCase Refusal(std::string name, std::string body, std::string words,
                    util::ErrorKind kind = util::ErrorKind::kOther) {
  // The words are those expected after escaping, not as they stand in the body. The kind defaults
  // to kOther, and only rows whose code is a fault of the protocol pass kDaemon.
  return JsonRpcCase{std::move(name), std::move(body), kRefused + words, kind};
}

// An error object's answer to the request of tag 42.
std::string ErrorAnswer(const std::string& error) {
  // The error is pasted in as JSON text and need not be an object, which lets rows send null, a
  // string or a list. The id is always right, so a failure cannot be blamed on it.
  return R"({"jsonrpc":"2.0","error":)" + error + R"(,"id":42})";
}

// The answer has no "data", so the words expected from it are those of its message. Codes from
// -32768 to -32000 are to give kDaemon and others kOther; the rows test both ends and their
// neighbours, -32769 and -31999.
std::string CodeAnswer(int code) {
  return ErrorAnswer(R"({"code":)" + std::to_string(code) + R"(,"message":"what it says"})");
}

// The rows fix the order of the checks in JSON-RPC: the version, then whether exactly one of
// "result" and "error" is there, then the shape of the error object, then the id, and last the
// refusal. A body with several faults must name the earliest of these: with a wrong id and an
// error lacking its message, the missing message is reported.
class JsonRpcAnswer : public testing::TestWithParam<JsonRpcCase> {};

TEST_P(JsonRpcAnswer, AcceptsOrNamesTheFault) {
  ExpectVerdict(Dialect::kJsonRpc, GetParam().body, GetParam().error, GetParam().kind);
}

// A member counts as present even when it is null, so "result":null is a success and "error":null
// beside a result is one too many. An id has to be the integer itself: 42.0, "42" and [42] are all
// treated as belonging to another request. An empty error_string is still the daemon's word and is
// not replaced by the message, while data of another type, or an error_string that is no text,
// falls back to the message. For "MethodNotFound" the words come from error_string although the
// kind is the daemon's, so the code and the words are judged separately.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonRpcAnswer,
    testing::Values(
        JsonRpcCase{"ResultNull", R"({"jsonrpc":"2.0","result":null,"id":42})", ""},
        JsonRpcCase{"ResultFirst", R"({"result":[],"id":42,"jsonrpc":"2.0"})", ""},
        // Neither a result nor an error, or both.
        JsonRpcCase{"Neither", R"({"jsonrpc":"2.0","id":42})",
                    kGarbled + "the answer has neither \"result\" nor \"error\""},
        JsonRpcCase{"NeitherAndAnotherId", R"({"jsonrpc":"2.0","id":41})",
                    kGarbled + "the answer has neither \"result\" nor \"error\""},
        JsonRpcCase{"Both", R"({"jsonrpc":"2.0","result":{},"error":{"code":1},"id":42})",
                    kGarbled + "the answer has both \"result\" and \"error\""},
        JsonRpcCase{"BothWithANullError", R"({"jsonrpc":"2.0","result":{},"error":null,"id":42})",
                    kGarbled + "the answer has both \"result\" and \"error\""},
        // The legacy members are none of JSON-RPC's.
        JsonRpcCase{"LegacyAnswer", R"({"result":"success","arguments":{},"tag":42})",
                    kGarbled + "\"jsonrpc\" is not \"2.0\""},
        JsonRpcCase{"LegacyTag", R"({"jsonrpc":"2.0","result":{},"tag":42})", kNoTag},
        JsonRpcCase{"NoVersion", R"({"result":{},"id":42})",
                    kGarbled + "\"jsonrpc\" is not \"2.0\""},
        JsonRpcCase{"OtherVersion", R"({"jsonrpc":"1.0","result":{},"id":42})",
                    kGarbled + "\"jsonrpc\" is not \"2.0\""},
        JsonRpcCase{"VersionANumber", R"({"jsonrpc":2.0,"result":{},"id":42})",
                    kGarbled + "\"jsonrpc\" is not \"2.0\""},
        JsonRpcCase{"VersionAnObject", R"({"jsonrpc":{"2.0":"2.0"},"result":{},"id":42})",
                    kGarbled + "\"jsonrpc\" is not \"2.0\""},
        JsonRpcCase{"Null", "null", kGarbled + "\"jsonrpc\" is not \"2.0\""},
        // Any id but the request's is another one, null included.
        JsonRpcCase{"IdNull", R"({"jsonrpc":"2.0","result":{},"id":null})", kOtherTag},
        JsonRpcCase{"IdAText", R"({"jsonrpc":"2.0","result":{},"id":"42"})", kOtherTag},
        JsonRpcCase{"IdAFraction", R"({"jsonrpc":"2.0","result":{},"id":42.0})", kOtherTag},
        JsonRpcCase{"IdTrue", R"({"jsonrpc":"2.0","result":{},"id":true})", kOtherTag},
        JsonRpcCase{"IdAList", R"({"jsonrpc":"2.0","result":{},"id":[42]})", kOtherTag},
        JsonRpcCase{"IdNullOfAParseError",
                    R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},)"
                    R"("id":null})",
                    kOtherTag},
        // An error object must say what it is.
        JsonRpcCase{"ErrorNull", ErrorAnswer("null"),
                    kGarbled + "\"error\" is null, not an object"},
        JsonRpcCase{"ErrorAText", ErrorAnswer(R"("busy")"),
                    kGarbled + "\"error\" is string, not an object"},
        JsonRpcCase{"ErrorAList", ErrorAnswer(R"([{"code":1,"message":"m"}])"),
                    kGarbled + "\"error\" is array, not an object"},
        JsonRpcCase{"NoCode", ErrorAnswer(R"({"message":"m"})"),
                    kGarbled + "\"error\" has no integer \"code\""},
        JsonRpcCase{"CodeAText", ErrorAnswer(R"({"code":"4","message":"m"})"),
                    kGarbled + "\"error\" has no integer \"code\""},
        JsonRpcCase{"CodeAFraction", ErrorAnswer(R"({"code":4.5,"message":"m"})"),
                    kGarbled + "\"error\" has no integer \"code\""},
        JsonRpcCase{"NoMessage", ErrorAnswer(R"({"code":4})"),
                    kGarbled + "\"error\" has no text \"message\""},
        JsonRpcCase{"MessageANumber", ErrorAnswer(R"({"code":4,"message":4})"),
                    kGarbled + "\"error\" has no text \"message\""},
        // Its shape is tested before the id, the id before its words.
        JsonRpcCase{"ErrorShapeBeforeTheId", R"({"jsonrpc":"2.0","error":{"code":1},"id":41})",
                    kGarbled + "\"error\" has no text \"message\""},
        JsonRpcCase{"IdBeforeTheRefusal",
                    R"({"jsonrpc":"2.0","error":{"code":1,"message":"m"},"id":41})", kOtherTag},
        // The daemon's own words: data.error_string where it gives them.
        Refusal(
            "ErrorString",
            ErrorAnswer(R"({"code":8,"message":"HTTP error from backend service",)"
                        R"x("data":{"error_string":"Couldn't fetch torrent: Not Found (404)"}})x"),
            "Couldn't fetch torrent: Not Found (404)"),
        Refusal("EmptyErrorString",
                ErrorAnswer(R"({"code":8,"message":"m","data":{"error_string":""}})"), ""),
        Refusal("NoData", ErrorAnswer(R"({"code":9,"message":"corrupt torrent"})"),
                "corrupt torrent"),
        Refusal("DataNoObject", ErrorAnswer(R"({"code":9,"message":"corrupt","data":"x"})"),
                "corrupt"),
        Refusal("DataWithoutErrorString",
                ErrorAnswer(R"({"code":9,"message":"corrupt","data":{"result":"x"}})"), "corrupt"),
        Refusal("ErrorStringNoText",
                ErrorAnswer(R"({"code":9,"message":"corrupt","data":{"error_string":5}})"),
                "corrupt"),
        Refusal("MessageEscaped", ErrorAnswer("{\"code\":9,\"message\":\"a\\u001b[2Jb\u202e\"}"),
                "a\\x1b[2Jb\\u202e"),
        Refusal("ErrorTwiceTheLastCounts",
                R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"x"},)"
                R"("error":{"code":3,"message":"path not absolute"},"id":42})",
                "path not absolute"),
        // A fault of the protocol itself is the daemon's, not one torrent's.
        Refusal("ParseError", CodeAnswer(-32700), "what it says", util::ErrorKind::kDaemon),
        Refusal("InvalidRequest", CodeAnswer(-32600), "what it says", util::ErrorKind::kDaemon),
        Refusal("MethodNotFound",
                ErrorAnswer(R"({"code":-32601,"message":"Method not found",)"
                            R"("data":{"error_string":"torrent-get"}})"),
                "torrent-get", util::ErrorKind::kDaemon),
        Refusal("InvalidParams", CodeAnswer(-32602), "what it says", util::ErrorKind::kDaemon),
        Refusal("InternalError", CodeAnswer(-32603), "what it says", util::ErrorKind::kDaemon),
        Refusal("ReservedLowest", CodeAnswer(-32768), "what it says", util::ErrorKind::kDaemon),
        Refusal("ServerError", CodeAnswer(-32000), "what it says", util::ErrorKind::kDaemon),
        Refusal("BelowTheReserved", CodeAnswer(-32769), "what it says"),
        Refusal("AboveTheReserved", CodeAnswer(-31999), "what it says"),
        Refusal("DaemonsOwnCode", CodeAnswer(1), "what it says"),
        Refusal("CodeZero", CodeAnswer(0), "what it says")),
    testsupport::CaseName());

// Takes the dialect itself as parameter, so each test body runs once per protocol.
class ArgumentsInDialect : public testing::TestWithParam<Dialect> {};

// Whatever the dialect, the caller gets the arguments in its own names.
TEST_P(ArgumentsInDialect, AreHandedOverInTheCallersNames) {
  const Dialect dialect = GetParam();
  // Written in legacy names, with keys inside nested lists, a hyphenated key, and values without
  // any names. The last one is 63 levels deep and reaches the limit of 64 once the answer object
  // is put around it.
  for (const std::string& arguments : std::vector<std::string>{
           R"({"torrents":[{"hashString":"h","percentDone":1,"files":[{"name":"f","id":0}]}]})",
           R"({"torrent-added":{"name":"n","hashString":"h","id":3}})", R"([1,{"a":null}])",
           std::string(63, '[') + std::string(63, ']')}) {
    // For JSON-RPC the names are respelled before the answer is built, so "hashString" goes out as
    // "hash_string"; for the legacy dialect the text stays as it is.
    const std::string body =
        testsupport::SuccessAnswer(dialect, testsupport::SpelledNames(dialect, arguments), 42);
    const util::Result<nlohmann::json> handed = CheckAnswer(dialect, body, 42);
    ASSERT_TRUE(handed.ok()) << body << ": " << handed.error().message();
    // Compared with the original text, so respelled names have to come back exactly. An underscore
    // alone does not say how: "hash_string" must return as "hashString" but "torrent_added" as
    // "torrent-added".
    EXPECT_EQ(handed.value(), nlohmann::json::parse(arguments)) << body;
  }
}

// A status other than 200 is the daemon's failure in either.
TEST_P(ArgumentsInDialect, AnyStatusButOkIsTheDaemonsFailure) {
  // The body is a valid success for tag 42 in the dialect under test, so the status 502 is the
  // only reason for the failure.
  const util::Result<nlohmann::json> checked =
      CheckResponse(GetParam(), 502, testsupport::SuccessAnswer(GetParam(), "{}", 42), 42);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().message(), "HTTP error 502: Bad Gateway");
  EXPECT_EQ(checked.error().kind(), util::ErrorKind::kDaemon);
}

// The tests are named after the dialect, ending in "/Legacy" or "/JsonRpc" instead of a number.
INSTANTIATE_TEST_SUITE_P(Both, ArgumentsInDialect, testsupport::BothDialects(),
                         testsupport::DialectParamName());

}  // namespace
}  // namespace transmission
