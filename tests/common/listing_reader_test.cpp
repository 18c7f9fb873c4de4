// Reading a torrent-get answer as it is parsed: what it keeps of each
// torrent, and which answers are no listing.

#include "common/listing_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/case_name.h"
#include "support/dialects.h"

namespace common {
namespace {

using nlohmann::json;
using testsupport::PrintTo;
using transmission::Dialect;

// Feeds whole torrent-get answers, written as text, through the protocol check and a
// ListingReader, and compares what was kept or which error came back. ReadAnswer is the path the
// tests share: CheckAnswer parses the body into the reader, the reader hands each torrent to a
// keeper callback, and Verdict then tells what was wrong with the listing. Tables of cases run in
// both dialects through Answer, which wraps and respells the arguments; cases about the envelope
// itself write the whole body out. The same is done for listings asked as objects and as tables,
// and the last tests fix the bounds on torrents and labels. The tag must match the one in the
// answer.
constexpr int64_t kTag = 42;
// The order matters: a field's place here is its index in TorrentFields, and AsObject maps the
// index back to the name. The names are in the legacy spelling, and results are keyed by them in
// both dialects.
constexpr const char* kFields[] = {"name", "hashString", "sizeWhenDone", "labels"};

// An error does not imply an empty list: torrents handed over before the fault can still be there,
// as the test of the torrent bound shows.
struct Read {
  std::string error;           // empty: a listing
  std::vector<json> torrents;  // what was kept and not forgotten
};

// What the keeper of these tests finds wrong with a torrent: a name "bad".
std::optional<std::string> Wrong(const json& torrent) {
  // contains comes first because reading a missing key of a const json object is undefined, and
  // torrents without a name do occur in these tests. A name of another kind simply compares
  // unequal.
  if (torrent.contains("name") && torrent["name"] == "bad") return "is bad";
  return std::nullopt;
}

// The fields the torrent holds, as an object keyed by their names.
json AsObject(TorrentFields torrent) {
  // Starts as an object, not as the default null, so a torrent with none of the asked fields
  // compares equal to {}.
  json object = json::object();
  for (size_t place = 0; place < torrent.size(); ++place)
    if (!torrent[place].is_discarded()) object[kFields[place]] = torrent[place];
  return object;
}

// Runs one answer through the same steps in the same order for all the tests: parse and protocol
// check, then the listing's verdict. The form says how the torrents were asked for; the reader may
// still meet objects where a table was asked.
Read ReadAnswer(transmission::Dialect dialect, const std::string& body,
                ListingForm form = ListingForm::kObjects) {
  Read read;
  // The first callback gets each torrent and returns what is wrong with it, if anything. The
  // second is called when what was kept must be forgotten, as when the answer gives its torrents a
  // second time; without the clear, both lists would end up in the result.
  ListingReader listing(
      kFields, form,
      [&](TorrentFields torrent) {
        // Stored before it is judged, so a torrent that the keeper refuses is in the list as well.
        read.torrents.push_back(AsObject(torrent));
        return Wrong(read.torrents.back());
      },
      [&] { read.torrents.clear(); });
  util::Error failed = transmission::CheckAnswer(dialect, body, kTag, listing);
  // The verdict is asked only after the protocol check passed, so a wrong tag, a refusal or a
  // syntax error is told ahead of a fault in the listing.
  if (!failed) failed = listing.Verdict();
  if (failed) read.error = failed.message();
  return read;
}

// An answer that passes the protocol's checks, with these arguments (their
// names in the legacy spelling, written in the dialect's).
std::string Answer(Dialect dialect, const std::string& arguments) {
  // The tag has to be kTag, or the answer would fail the tag check before its arguments are
  // judged.
  return testsupport::SuccessAnswer(dialect, testsupport::SpelledNames(dialect, arguments), kTag);
}

// One set of arguments for both dialects, with the torrents expected from it. The expected keys
// stay in the legacy spelling, whatever the answer used.
struct ListingCase {
  std::string name;
  std::string arguments;
  std::vector<json> torrents;
};

// Pairs each case with each dialect. The instances run under the prefix Table/, so they stay apart
// from the plain tests that are also named Listing.
class Listing : public testing::TestWithParam<std::tuple<ListingCase, Dialect>> {};

// The same in either dialect, and in the callers' names.
TEST_P(Listing, KeepsTheAskedFieldsOfEachTorrent) {
  const auto& [listing, dialect] = GetParam();
  const Read read = ReadAnswer(dialect, Answer(dialect, listing.arguments));
  // Compared as a text rather than as a flag, so a failure prints the message.
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.torrents, listing.torrents);
}

// A container in a field is reduced to its kind: {"a":[1]} is kept as {} and [3] as []. Scalars
// keep their value, up to the largest unsigned 64-bit number. In labels the elements stay, and the
// reduction applies one level down: [1,null,["x"],{"a":"b"},"z"] becomes [1,null,[],{},"z"]. A
// later "torrents" replaces an earlier one even if the earlier was garbled, so a fault must be
// forgotten along with the torrents.
INSTANTIATE_TEST_SUITE_P(
    Table, Listing,
    testing::Combine(
        testing::Values(
            ListingCase{"NoTorrents", R"({"torrents":[]})", {}},
            ListingCase{
                "EmptyTorrents", R"({"torrents":[{},{}]})", {json::object(), json::object()}},
            ListingCase{
                "AskedFieldsOnly",
                R"({"torrents":[{"id":1,"name":"a","files":[{"name":"x"}],"hashString":"h",)"
                R"("sizeWhenDone":5}],"removed":[1,2]})",
                {{{"name", "a"}, {"hashString", "h"}, {"sizeWhenDone", 5}}}},
            // The readers see a field's kind, as they would in the whole value.
            ListingCase{"FieldKinds",
                        R"({"torrents":[{"name":null,"hashString":{"a":[1]},"sizeWhenDone":1.5},)"
                        R"({"name":true,"hashString":[3],"sizeWhenDone":-2},)"
                        R"({"sizeWhenDone":18446744073709551615}]})",
                        {{{"name", nullptr}, {"hashString", json::object()}, {"sizeWhenDone", 1.5}},
                         {{"name", true}, {"hashString", json::array()}, {"sizeWhenDone", -2}},
                         {{"sizeWhenDone", 18446744073709551615u}}}},
            // Given twice, the last counts, as in the parser's own value.
            ListingCase{
                "FieldTwice", R"({"torrents":[{"name":"a","name":"b"}]})", {{{"name", "b"}}}},
            ListingCase{"TorrentsTwice",
                        R"({"torrents":[{"name":"a"}],"torrents":[{"name":"b"}]})",
                        {{{"name", "b"}}}},
            ListingCase{"TorrentsGarbledThenWhole",
                        R"({"torrents":[1],"torrents":[{"name":"b"}]})",
                        {{{"name", "b"}}}},
            // Labels are the one list kept with its elements; an element
            // that is a container counts as its kind, as a field does.
            ListingCase{"LabelsWithTheirElements",
                        R"({"torrents":[{"labels":["keep","isoferry"]},{"labels":[]},)"
                        R"({"labels":[1,null,["x"],{"a":"b"},"z"],"hashString":["h"]},)"
                        R"({"labels":"keep"},{"labels":{"0":"keep"}}]})",
                        {{{"labels", {"keep", "isoferry"}}},
                         {{"labels", json::array()}},
                         {{"labels", {1, nullptr, json::array(), json::object(), "z"}},
                          {"hashString", json::array()}},
                         {{"labels", "keep"}},
                         {{"labels", json::object()}}}},
            ListingCase{"LabelsTwiceTheLastCounts",
                        R"({"torrents":[{"labels":["a","b"],"name":"n","labels":["c"]}]})",
                        {{{"labels", {"c"}}, {"name", "n"}}}},
            ListingCase{"OtherMembersOfAnyShape",
                        R"({"removed":[1,"x",null],"torrents":[{"name":"a"}],"torrents-x":5})",
                        {{{"name", "a"}}}}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

TEST(Listing, ArgumentsTwiceTheLastCounts) {
  // Written out whole, because Answer gives the arguments once. The second "arguments" comes after
  // "result", so the reader must start over at any point of the envelope, dropping torrent "a" for
  // "b".
  const Read read = ReadAnswer(Dialect::kLegacy,
                               R"({"tag":42,"arguments":{"torrents":[{"name":"a"}]},)"
                               R"("result":"success","arguments":{"torrents":[{"name":"b"}]}})");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.torrents, (std::vector<json>{{{"name", "b"}}}));

  // The reverse case: a good listing followed by a garbled one is an error, since the last one
  // counts here too.
  EXPECT_EQ(
      ReadAnswer(Dialect::kLegacy, R"({"tag":42,"result":"success","arguments":{"torrents":[]},)"
                                   R"("arguments":[]})")
          .error,
      "can't unmarshall request answer body: \"arguments\" is array, not an object");
}

TEST(Listing, ResultTwiceTheLastCounts) {
  // In this dialect the arguments arrive under "result", and giving that key again must drop the
  // earlier torrents in the same way.
  const Read read = ReadAnswer(Dialect::kJsonRpc,
                               R"({"jsonrpc":"2.0","result":{"torrents":[{"name":"a"}]},"id":42,)"
                               R"("result":{"torrents":[{"name":"b"}]}})");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.torrents, (std::vector<json>{{{"name", "b"}}}));

  // The message still says "arguments", though the key in the body is "result": the words are the
  // same in both dialects.
  EXPECT_EQ(ReadAnswer(Dialect::kJsonRpc,
                       R"({"jsonrpc":"2.0","result":{"torrents":[]},"id":42,"result":[]})")
                .error,
            "can't unmarshall request answer body: \"arguments\" is array, not an object");
}

// Arguments that pass the protocol's checks but are no listing, with the full message expected. It
// serves the object and the table form alike.
struct GarbledCase {
  std::string name;
  std::string body;  // the arguments, as Answer() takes them
  std::string error;
};

// A fixture of its own, since its cases carry an error where those of Listing carry torrents.
class NoListing : public testing::TestWithParam<std::tuple<GarbledCase, Dialect>> {};

// In either dialect, with the same words.
TEST_P(NoListing, IsAnErrorAndKeepsNothing) {
  const auto& [garbled, dialect] = GetParam();
  const Read read = ReadAnswer(dialect, Answer(dialect, garbled.body));
  EXPECT_EQ(read.error, garbled.error);
}

// Starts the messages about syntax and shape. Those about a wrong tag, a refusal or a passed bound
// do not have it, so the cases that leave it out do so on purpose.
const std::string kGarbled = "can't unmarshall request answer body: ";

// Entries are counted from 1, so the 5 in [{},5,{}] is entry 2. "TorrentsNested" shows that the
// key counts only directly in the arguments, not deeper. The keeper's own words are put after the
// entry's number: "is bad" becomes "entry 2 of "torrents" is bad". In the last case a good list is
// followed by null, and the fault of the later one stands.
INSTANTIATE_TEST_SUITE_P(
    Table, NoListing,
    testing::Combine(
        testing::Values(
            GarbledCase{"ArgumentsNull", "null", kGarbled + "\"arguments\" is null, not an object"},
            GarbledCase{"ArgumentsAList", R"([{"torrents":[]}])",
                        kGarbled + "\"arguments\" is array, not an object"},
            GarbledCase{"ArgumentsAString", R"("torrents")",
                        kGarbled + "\"arguments\" is string, not an object"},
            GarbledCase{"ArgumentsANumber", "0",
                        kGarbled + "\"arguments\" is number, not an object"},
            GarbledCase{"TorrentsMissing", "{}", kGarbled + "\"arguments\" has no \"torrents\""},
            GarbledCase{"TorrentsNested", R"({"x":{"torrents":[]}})",
                        kGarbled + "\"arguments\" has no \"torrents\""},
            GarbledCase{"TorrentsNull", R"({"torrents":null})",
                        kGarbled + "\"torrents\" is null, not an array"},
            GarbledCase{"TorrentsAnObject", R"({"torrents":{"name":"a"}})",
                        kGarbled + "\"torrents\" is object, not an array"},
            GarbledCase{"TorrentsAString", R"({"torrents":"many"})",
                        kGarbled + "\"torrents\" is string, not an array"},
            GarbledCase{"EntryANumber", R"({"torrents":[{},5,{}]})",
                        kGarbled + "entry 2 of \"torrents\" is number, not an object"},
            GarbledCase{"EntryNull", R"({"torrents":[null]})",
                        kGarbled + "entry 1 of \"torrents\" is null, not an object"},
            GarbledCase{"EntryAString", R"({"torrents":[{},{},"x"]})",
                        kGarbled + "entry 3 of \"torrents\" is string, not an object"},
            GarbledCase{"EntryAList", R"({"torrents":[[{"name":"a"}]]})",
                        kGarbled + "entry 1 of \"torrents\" is array, not an object"},
            GarbledCase{"EntryABoolean", R"({"torrents":[false]})",
                        kGarbled + "entry 1 of \"torrents\" is boolean, not an object"},
            // The first fault is the one told.
            GarbledCase{"FirstFault", R"({"torrents":[1,"x"]})",
                        kGarbled + "entry 1 of \"torrents\" is number, not an object"},
            // What the keeper finds wrong with a torrent, told after its number.
            GarbledCase{"EntryTheKeeperRefuses", R"({"torrents":[{},{"name":"bad"}]})",
                        kGarbled + "entry 2 of \"torrents\" is bad"},
            GarbledCase{"TorrentsWholeThenGarbled", R"({"torrents":[{}],"torrents":null})",
                        kGarbled + "\"torrents\" is null, not an array"}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// Holds the whole body instead of the arguments, for faults in the envelope that Answer cannot
// produce. The body fixes the dialect, so a case names its own and is not paired with both.
struct WholeCase {
  std::string name;
  Dialect dialect;
  std::string body;
  std::string error;
};

// Takes a single case as its parameter, not a pair with a dialect as the fixtures above do.
class NoListingAnswer : public testing::TestWithParam<WholeCase> {};

TEST_P(NoListingAnswer, IsAnErrorAndKeepsNothing) {
  const Read read = ReadAnswer(GetParam().dialect, GetParam().body);
  EXPECT_EQ(read.error, GetParam().error);
  // Nothing may be kept either; the bodies here list no torrents, so the list must be as empty as
  // it began.
  EXPECT_EQ(read.torrents, std::vector<json>());
}

// Where "arguments" or "result" is [] in these bodies, there are two faults, and the expected
// message shows which check wins. The syntax cases have a comma after a complete object: the
// legacy one is 44 characters long, so the error is at column 45, and the JSON-RPC one is 37 long,
// so it is at column 38. That means text after the end of the object is still read before the
// listing is judged.
INSTANTIATE_TEST_SUITE_P(
    Table, NoListingAnswer,
    testing::Values(
        WholeCase{"ArgumentsMissing", Dialect::kLegacy, R"({"tag":42,"result":"success"})",
                  kGarbled + "the answer has no \"arguments\""},
        // The protocol's own checks come first, then the syntax of the whole
        // text: a listing fault is told only of an answer that passed them.
        WholeCase{"WrongTagFirst", Dialect::kLegacy,
                  R"({"tag":41,"result":"success","arguments":[]})",
                  "http request tag and answer payload tag do not match"},
        WholeCase{"WrongIdFirst", Dialect::kJsonRpc, R"({"jsonrpc":"2.0","result":[],"id":41})",
                  "http request tag and answer payload tag do not match"},
        WholeCase{"RefusalFirst", Dialect::kLegacy, R"({"tag":42,"result":"busy","arguments":[]})",
                  "http request ok but payload does not indicate success: busy"},
        WholeCase{"ErrorFirst", Dialect::kJsonRpc,
                  R"({"jsonrpc":"2.0","error":{"code":1,"message":"busy"},"id":42})",
                  "http request ok but payload does not indicate success: busy"},
        WholeCase{"SyntaxFirst", Dialect::kLegacy,
                  R"({"tag":42,"result":"success","arguments":[]},)",
                  kGarbled + "[json.exception.parse_error.101] parse error at line 1, column 45: "
                             "syntax error while parsing value - unexpected ','; expected end of "
                             "input"},
        WholeCase{"SyntaxFirstInJsonRpc", Dialect::kJsonRpc,
                  R"({"jsonrpc":"2.0","result":[],"id":42},)",
                  kGarbled + "[json.exception.parse_error.101] parse error at line 1, column 38: "
                             "syntax error while parsing value - unexpected ','; expected end of "
                             "input"}),
    testsupport::CaseName());

// The asked fields in the order of kFields and the legacy spelling. The tests of the bounds put it
// through Answer, which respells it for JSON-RPC.
constexpr const char* kKeyRow = R"(["name","hashString","sizeWhenDone","labels"])";

// Asked as a table: the key row names the columns, in any order, in the
// answer's dialect; each later row is a torrent.
class TableListing : public testing::TestWithParam<std::tuple<ListingCase, Dialect>> {};

// The expected torrents have the same shape as for objects, so a caller need not know which form
// the daemon answered in.
TEST_P(TableListing, KeepsEachRowAsItsTorrent) {
  const auto& [listing, dialect] = GetParam();
  // The form is what differs from the test of objects: it lets the reader take a first entry that
  // is an array as the row of names.
  const Read read = ReadAnswer(dialect, Answer(dialect, listing.arguments), ListingForm::kTable);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.torrents, listing.torrents);
}

// Values go to fields by the key row, not by position: under
// ["labels","sizeWhenDone","name","hashString"] the row [["keep"],5,"a","h"] has its name in the
// third column. Containers and labels are reduced as they are for objects. The form is judged anew
// for each "torrents": a table followed by objects is read as objects, and a garbled table
// followed by a good one leaves no fault.
INSTANTIATE_TEST_SUITE_P(
    Table, TableListing,
    testing::Combine(
        testing::Values(
            // An empty daemon's answer: the names alone.
            ListingCase{"KeyRowAlone",
                        R"({"torrents":[["name","hashString","sizeWhenDone","labels"]]})",
                        {}},
            ListingCase{"NoRowsAtAll", R"({"torrents":[]})", {}},
            ListingCase{
                "ColumnsInAnyOrder",
                R"({"torrents":[["labels","sizeWhenDone","name","hashString"],)"
                R"([["keep"],5,"a","h"],[[],null,{"x":1},[2]]]})",
                {{{"labels", {"keep"}}, {"sizeWhenDone", 5}, {"name", "a"}, {"hashString", "h"}},
                 {{"labels", json::array()},
                  {"sizeWhenDone", nullptr},
                  {"name", json::object()},
                  {"hashString", json::array()}}}},
            ListingCase{
                "LabelsWithTheirElements",
                R"({"torrents":[["name","hashString","sizeWhenDone","labels"],)"
                R"(["a","h",1,[1,["x"],{"y":2},"z"]],["b","g",2,"keep"]]})",
                {{{"name", "a"},
                  {"hashString", "h"},
                  {"sizeWhenDone", 1},
                  {"labels", {1, json::array(), json::object(), "z"}}},
                 {{"name", "b"}, {"hashString", "g"}, {"sizeWhenDone", 2}, {"labels", "keep"}}}},
            // A daemon older than tables answers objects.
            ListingCase{"ObjectsOfADaemonWithoutTables",
                        R"({"torrents":[{"name":"a","id":1}]})",
                        {{{"name", "a"}}}},
            ListingCase{"TorrentsTwiceTheLastCounts",
                        R"({"torrents":[["name","hashString","sizeWhenDone","labels"],)"
                        R"(["a","h",1,[]]],"torrents":[{"name":"b"}]})",
                        {{{"name", "b"}}}},
            ListingCase{
                "TorrentsGarbledThenATable",
                R"({"torrents":[["x"]],)"
                R"("torrents":[["name","hashString","sizeWhenDone","labels"],["b","h",1,[]]]})",
                {{{"name", "b"},
                  {"hashString", "h"},
                  {"sizeWhenDone", 1},
                  {"labels", json::array()}}}}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// Reuses GarbledCase, but its answers are read as tables, where the faults are those of key rows,
// row lengths and mixed forms.
class NoTable : public testing::TestWithParam<std::tuple<GarbledCase, Dialect>> {};

TEST_P(NoTable, IsAnErrorAndKeepsNothing) {
  const auto& [garbled, dialect] = GetParam();
  const Read read = ReadAnswer(dialect, Answer(dialect, garbled.body), ListingForm::kTable);
  // The exact text is compared, since the row or column number in it is part of what is checked.
  EXPECT_EQ(read.error, garbled.error);
}

// The key row is row 1, so the first torrent is row 2 and the refused "bad" is row 3. Columns
// count from 1 as well. An empty key row lacks all four fields and the message names "name", the
// first of kFields. A row must have as many values as there are names: 3 or 5 instead of 4 is a
// fault. The first entry settles the form: after an object, an array is a bad "entry", not a bad
// "row".
INSTANTIATE_TEST_SUITE_P(
    Table, NoTable,
    testing::Combine(
        testing::Values(
            GarbledCase{"KeyRowEmpty", R"({"torrents":[[]]})",
                        kGarbled + "the key row of \"torrents\" lacks \"name\""},
            GarbledCase{"KeyRowLacksAField",
                        R"({"torrents":[["name","hashString","sizeWhenDone"]]})",
                        kGarbled + "the key row of \"torrents\" lacks \"labels\""},
            GarbledCase{"KeyRowNamesAFieldTwice",
                        R"({"torrents":[["labels","name","labels","hashString","sizeWhenDone"]]})",
                        kGarbled + "the key row of \"torrents\" names \"labels\" twice"},
            GarbledCase{
                "KeyRowNamesAFieldNotAsked",
                R"({"torrents":[["name","hashString","sizeWhenDone","labels","id"]]})",
                kGarbled +
                    "the key row of \"torrents\" names a field that was not asked at column 5"},
            GarbledCase{
                "KeyRowHoldsANumber", R"({"torrents":[["name",1]]})",
                kGarbled +
                    "the key row of \"torrents\" holds number at column 2, not a field name"},
            GarbledCase{
                "KeyRowHoldsAList", R"({"torrents":[[["name"]]]})",
                kGarbled + "the key row of \"torrents\" holds array at column 1, not a field name"},
            // A first row of values is no row of names.
            GarbledCase{
                "NoKeyRow", R"({"torrents":[["a","h",1,[]]]})",
                kGarbled +
                    "the key row of \"torrents\" names a field that was not asked at column 1"},
            GarbledCase{
                "RowTooShort",
                R"({"torrents":[["name","hashString","sizeWhenDone","labels"],["a","h",1]]})",
                kGarbled + "row 2 of \"torrents\" has 3 values, not 4"},
            GarbledCase{"RowTooLong",
                        R"({"torrents":[["name","hashString","sizeWhenDone","labels"],)"
                        R"(["a","h",1,[],[]],["b","g",2,[]]]})",
                        kGarbled + "row 2 of \"torrents\" has 5 values, not 4"},
            GarbledCase{
                "RowAnObject",
                R"({"torrents":[["name","hashString","sizeWhenDone","labels"],{"name":"a"}]})",
                kGarbled + "row 2 of \"torrents\" is object, not an array"},
            GarbledCase{"RowANumber", R"({"torrents":[5]})",
                        kGarbled + "row 1 of \"torrents\" is number, not an array"},
            GarbledCase{"ARowAmongObjects", R"({"torrents":[{"name":"a"},["name"]]})",
                        kGarbled + "entry 2 of \"torrents\" is array, not an object"},
            GarbledCase{"RowTheKeeperRefuses",
                        R"({"torrents":[["name","hashString","sizeWhenDone","labels"],)"
                        R"(["a","h",1,[]],["bad","h",1,[]]]})",
                        kGarbled + "row 3 of \"torrents\" is bad"}),
        testsupport::BothDialects()),
    testsupport::CaseInDialectName());

// The names are texts of the daemon's, not keys: they must be spelled as
// the dialect of the answer spells them.
TEST(TableListing, NamesInTheOtherDialectsSpellingAreNotTheAskedFields) {
  // Column 1, "name", is spelled alike in both dialects and passes, so the fault is found at
  // column 2.
  EXPECT_EQ(ReadAnswer(Dialect::kLegacy,
                       Answer(Dialect::kLegacy, R"({"torrents":[["name","hash_string"]]})"),
                       ListingForm::kTable)
                .error,
            kGarbled + "the key row of \"torrents\" names a field that was not asked at column 2");
  // Written out whole because Answer would respell "hashString" for this dialect and remove the
  // very fault being tested.
  EXPECT_EQ(ReadAnswer(Dialect::kJsonRpc,
                       R"({"jsonrpc":"2.0","result":{"torrents":[["name","hashString"]]},"id":42})",
                       ListingForm::kTable)
                .error,
            kGarbled + "the key row of \"torrents\" names a field that was not asked at column 2");
  // The counterpart: in the right spelling, both names are taken and the one complaint left is the
  // missing "labels", told in the caller's name for it.
  EXPECT_EQ(ReadAnswer(Dialect::kJsonRpc,
                       R"({"jsonrpc":"2.0","result":{"torrents":[["name","hash_string",)"
                       R"("size_when_done"]]},"id":42})",
                       ListingForm::kTable)
                .error,
            kGarbled + "the key row of \"torrents\" lacks \"labels\"");
}

// The bound of labels holds for the rows of a table as for objects.
TEST(TableListing, HoldsAtMostTheBoundOfLabels) {
  std::string labels;
  // The loop runs to kMaxListedLabels inclusive, so it makes one element more than the bound
  // allows. Elements count whatever their kind, so a bare 1 keeps the text short.
  for (size_t i = 0; i <= kMaxListedLabels; ++i) labels += i == 0 ? "1" : ",1";
  const Read read = ReadAnswer(Dialect::kLegacy,
                               Answer(Dialect::kLegacy, std::string(R"({"torrents":[)") + kKeyRow +
                                                            R"(,["a","h",1,[)" + labels + "]]]}"),
                               ListingForm::kTable);
  EXPECT_EQ(read.error, "the answer lists more than 1000000 labels");
}

// Makes the smallest answer with count torrents in the given form. The key row comes on top of
// count, so both forms ask the same of the bound.
std::string Entries(Dialect dialect, size_t count, ListingForm form) {
  const bool table = form == ListingForm::kTable;
  // For a table the list starts out with the key row and is not empty, so the first torrent gets a
  // comma before it; for objects the first one gets none.
  std::string list = table ? kKeyRow : "";
  for (size_t i = 0; i < count; ++i)
    list += std::string(list.empty() ? "" : ",") + (table ? R"(["",null,0,[]])" : "{}");
  return Answer(dialect, R"({"torrents":[)" + list + "]}");
}

// A record per torrent, however empty: past what a daemon holds, the answer
// is refused rather than kept, in either dialect and either form (a table's
// row of names is no torrent).
TEST(Listing, HoldsAtMostTheBoundOfTorrents) {
  for (const ListingForm form : {ListingForm::kObjects, ListingForm::kTable})
    for (const Dialect dialect : {Dialect::kLegacy, Dialect::kJsonRpc}) {
      // Exactly the bound must be accepted in full, which pins the limit from below; the next
      // answer, with one torrent more, pins it from above.
      EXPECT_EQ(
          ReadAnswer(dialect, Entries(dialect, kMaxListedTorrents, form), form).torrents.size(),
          kMaxListedTorrents);

      const Read read = ReadAnswer(dialect, Entries(dialect, kMaxListedTorrents + 1, form), form);
      EXPECT_EQ(read.error, "the answer lists more than 100000 torrents");
      EXPECT_EQ(read.torrents.size(), kMaxListedTorrents);  // and nothing kept past it
    }
}

// The labels kept over the whole answer are bounded as the torrents are.
TEST(Listing, HoldsAtMostTheBoundOfLabels) {
  std::string labels;
  // Half the bound per torrent, 500000 elements, so two torrents reach it exactly and neither
  // comes near it alone.
  for (size_t i = 0; i < kMaxListedLabels / 2; ++i) labels += i == 0 ? "1" : ",1";
  const std::string half = R"({"labels":[)" + labels + "]}";
  // 500000 + 500000 = 1000000 labels is still within the bound.
  EXPECT_EQ(ReadAnswer(Dialect::kLegacy,
                       Answer(Dialect::kLegacy, R"({"torrents":[)" + half + "," + half + "]}"))
                .error,
            "");

  // One label in a third torrent goes over. The count must therefore run across torrents: a count
  // per torrent would see 500000, 500000 and 1 and accept them.
  const Read read = ReadAnswer(
      Dialect::kLegacy,
      Answer(Dialect::kLegacy, R"({"torrents":[)" + half + "," + half + R"(,{"labels":[1]}]})"));
  EXPECT_EQ(read.error, "the answer lists more than 1000000 labels");
  // A torrents list given again starts the count anew.
  EXPECT_EQ(
      ReadAnswer(Dialect::kLegacy, Answer(Dialect::kLegacy, R"({"torrents":[)" + half + "," + half +
                                                                R"(],"torrents":[)" + half + "]}"))
          .error,
      "");
}

}  // namespace
}  // namespace common
