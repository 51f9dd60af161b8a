/*
 * Tests JSON in both directions: typed records, whose fields are listed in ENGINE_RECORD, and
 * untyped values that can be navigated and dumped. The records declared first cover the supported
 * field kinds, and most tests write one, read one, or do both and compare. Blank or null text
 * gives no record, while malformed text, a wrong type or too much nesting throws ReadError. Other
 * tests fix the exact output text, including number digits, escapes, repaired UTF-8 and
 * indentation.
 */
#include "Core/Json.h"

#include "GermanLocale.h"
#include <cmath>

#include <gtest/gtest.h>
#include <limits>

using namespace engine;

namespace {

// The order given to the macro is the order in which the keys are written, so swapping name and
// height would break the tests that compare exact text.
struct Seat {
    std::string name;
    float height = 0;
    ENGINE_RECORD(Seat, name, height)
};

// Holds one field of each kind that has to survive a round trip: scalars, a nested record, lists
// of records and of numbers, optionals and a map.
struct Room {
    std::string code;
    bool is_open = false;
    std::int64_t created_at = 0;
    double scale = 0;
    Seat main_seat;
    std::vector<Seat> seats;
    std::vector<int> numbers;
    std::optional<std::string> topic;
    std::optional<int> limit;
    std::map<std::string, int> scores;
    ENGINE_RECORD(Room, code, is_open, created_at, scale, main_seat, seats, numbers, topic, limit, scores)
};

// One field for each numeric type, so that each has its own limits tested when a number does not
// fit.
struct Numbers {
    int small = 0;
    std::uint32_t unsigned_small = 0;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    double real = 0;
    ENGINE_RECORD(Numbers, small, unsigned_small, big, huge, real)
};

// The payload has no fixed shape: it keeps whatever subtree stood under its key and writes it out
// again.
struct Envelope {
    std::string kind;
    json::Value payload;
    ENGINE_RECORD(Envelope, kind, payload)
};

// Its single list is what ReadWrappedArray fills when the text is a bare array with no object
// around it.
struct Seats {
    std::vector<Seat> items;
    ENGINE_RECORD(Seats, items)
};

// Fills a Room with awkward values: quotes, a backslash, a line break, multi-byte characters, the
// lowest 64-bit integer and a fraction with no exact binary form. The topic is set but empty and
// the limit stays unset, so a round trip has to tell the two apart.
Room SampleRoom()
{
    Room room;
    room.code = "123456 \"quoted\" \\ \n caf\xC3\xA9 \xF0\x9F\x98\x80";
    room.is_open = true;
    room.created_at = std::numeric_limits<std::int64_t>::min();
    room.scale = 0.1;
    room.main_seat = {"front", 1.25F};
    room.seats = {{"left", 0.5F}, {"right", -2.0F}};
    room.numbers = {1, -2, 3};
    room.topic = "";
    room.scores = {{"ana", 3}, {"b\xC3\xB6", -1}};
    return room;
}

TEST(CoreJson, RecordRoundTripsWithNestedRecordsListsOptionalsAndMaps)
{
    const Room room = SampleRoom();
    const std::string text = json::Write(room);
    const auto read = json::Read<Room>(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->code, room.code);
    EXPECT_TRUE(read->is_open);
    EXPECT_EQ(read->created_at, room.created_at);
    EXPECT_EQ(read->scale, 0.1);
    EXPECT_EQ(read->main_seat.name, "front");
    EXPECT_EQ(read->main_seat.height, 1.25F);
    ASSERT_EQ(read->seats.size(), 2U);
    EXPECT_EQ(read->seats[1].name, "right");
    EXPECT_EQ(read->seats[1].height, -2.0F);
    EXPECT_EQ(read->numbers, room.numbers);
    ASSERT_TRUE(read->topic); // present but empty stays apart from absent
    EXPECT_EQ(*read->topic, "");
    EXPECT_FALSE(read->limit);
    EXPECT_EQ(read->scores, room.scores);
    // Writing the result again also catches a loss in fields not compared one by one above, such
    // as the name of the first seat.
    EXPECT_EQ(json::Write(*read), text);
}

TEST(CoreJson, WritesCompactlyInDeclarationOrder)
{
    Seat seat{"a\tb", 1.5F};
    EXPECT_EQ(json::Write(seat), R"({"name":"a\tb","height":1.5})");
    std::vector<std::optional<double>> values{0.1, std::nullopt, 1e21, -0.0, 5e-324};
    EXPECT_EQ(json::Write(values), "[0.1,null,1e+21,-0,5e-324]");
    // Floats get the shortest digits that identify a float. Printed as a double, 0.1F would come
    // out as 0.10000000149011612.
    EXPECT_EQ(json::Write(std::vector<float>{0.1F, 3.0F}), "[0.1,3]");
}

TEST(CoreJson, MissingKeysAndNullLeaveFieldsEmptyAndUnknownKeysAreIgnored)
{
    // A null inside a list still takes its place as a default element, so the seats keep their
    // count and positions. Keys the record does not know are skipped with everything below them.
    const auto room = json::Read<Room>(R"({"code":null,"is_open":true,"topic":null,"limit":7,
        "unknown":{"deep":[1,{"x":null}]},"main_seat":{"name":"n","extra":[]},"seats":[null,{"name":"s"}]})");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->code, "");
    EXPECT_TRUE(room->is_open);
    EXPECT_FALSE(room->topic);
    ASSERT_TRUE(room->limit);
    EXPECT_EQ(*room->limit, 7);
    EXPECT_EQ(room->main_seat.name, "n");
    ASSERT_EQ(room->seats.size(), 2U);
    EXPECT_EQ(room->seats[0].name, "");
    EXPECT_EQ(room->seats[1].name, "s");
    EXPECT_TRUE(room->scores.empty());
}

TEST(CoreJson, EmptyBlankOrNullTextGivesNoRecord)
{
    // These texts give an empty result rather than an exception, so a caller can tell that nothing
    // was stored from text that is broken.
    for (const char* text : {"", "  \r\n\t", "null", " null "})
        EXPECT_FALSE(json::Read<Seat>(text)) << '"' << text << '"';
}

TEST(CoreJson, TypeMismatchThrowsNamingTheField)
{
    // The error names the innermost place: a bad height inside a seat is reported as height, a bad
    // map entry by its key, and a wrong outermost value as (root).
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"code":5})", "code"},
        {R"({"is_open":"yes"})", "is_open"},
        {R"({"seats":{}})", "seats"},
        {R"({"seats":[{"height":"tall"}]})", "height"},
        {R"({"scores":{"ana":"three"}})", "ana"},
        {R"({"main_seat":[]})", "main_seat"},
        {R"([1,2])", "(root)"},
    };
    for (const auto& [text, field] : cases) {
        try {
            (void)json::Read<Room>(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const json::ReadError& error) {
            EXPECT_NE(std::string(error.what()).find(field), std::string::npos) << error.what();
        }
    }
}

// Builds balanced empty arrays, so Nested(2) is "[[]]".
std::string Nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(CoreJson, NestingDeeperThanTheLimitIsRefused)
{
    // The limit is inclusive: MaxDepth levels pass and one more is refused.
    EXPECT_NO_THROW(json::Value::Parse(Nested(json::MaxDepth)));
    EXPECT_THROW(json::Value::Parse(Nested(json::MaxDepth + 1)), json::ReadError);
    // A run of a million open brackets has to end in a ReadError, not in an exhausted stack.
    EXPECT_THROW(json::Value::Parse(std::string(1'000'000, '[')), json::ReadError);
    EXPECT_THROW(json::Value::Parse(std::string(100'000, '{')), json::ReadError);
    // The surrounding object counts as a level too, so an array nesting that passes on its own is
    // one too deep here.
    EXPECT_THROW(json::Read<Room>(R"({"main_seat":)" + Nested(json::MaxDepth) + "}"), json::ReadError);
}

TEST(CoreJson, HostileTextIsRefusedCleanly)
{
    // The cases cover cut-off text, invalid UTF-8, raw control characters, a lone surrogate
    // escape, a trailing comma, text after the end, and a number too large for a double. The
    // explicit lengths 13 and 14 keep the NUL bytes in: the first follows a complete 12-byte
    // document, the second sits inside a string.
    const std::vector<std::string> cases{
        R"({"code":)",
        R"({"code":"abc)",
        "{\"code\":\"\xFF\"}",
        "{\"code\":\"\xC3\"}",
        "{\"code\":\"a\x01\"}",
        R"({"code":"\ud800"})",
        R"([1,])",
        std::string("{\"code\":\"a\"}\0", 13),
        "{\"code\":\"a\"} trailing",
        R"({"code":-})",
        R"({"scale":1e999})",
        std::string("{\"code\":\"a\0b\"}", 14),
    };
    for (const auto& text : cases)
        EXPECT_THROW(json::Read<Room>(text), json::ReadError) << text;
}

TEST(CoreJson, NumbersOutOfRangeClampInsteadOfWrapping)
{
    // Wrapping would turn 4294967296, which is 2^32, into 0 for a 32-bit int, and -1 into
    // 4294967295 for the unsigned field. Clamping gives the nearest limit instead.
    const auto read = json::Read<Numbers>(
        R"({"small":4294967296,"unsigned_small":-1,"big":1e300,"huge":18446744073709551615,"real":-1e308})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->small, std::numeric_limits<int>::max());
    EXPECT_EQ(read->unsigned_small, 0U);
    EXPECT_EQ(read->big, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(read->huge, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(read->real, -1e308);
    EXPECT_EQ(json::Write(*read), R"({"small":2147483647,"unsigned_small":0,"big":9223372036854775807,)"
                                  R"("huge":18446744073709551615,"real":-1e+308})");

    // Fractions are cut towards zero, so -2.9 becomes -2 and not -3. The 24-digit number does not
    // fit in 64 bits and ends at the unsigned maximum.
    const auto truncated = json::Read<Numbers>(R"({"small":-2.9,"big":-1e300,"huge":123456789012345678901234})");
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->small, -2);
    EXPECT_EQ(truncated->big, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(truncated->huge, std::numeric_limits<std::uint64_t>::max());
}

TEST(CoreJson, InvalidUtf8IsWrittenAsReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // The text is joined from pieces because a hex escape takes in every hex digit after it:
    // "\x82c" would be read as one escape. The cut-off sequence E2 82 becomes one replacement
    // character, while C0 80 becomes two, as neither byte can start or continue a valid one.
    const Seat seat{std::string("a\xFF") + "b\xE2\x82" + "c\xC0\x80", 0};
    const std::string text = json::Write(seat);
    EXPECT_EQ(text,
              "{\"name\":\"a" + replacement + "b" + replacement + "c" + replacement + replacement + "\",\"height\":0}");
    EXPECT_TRUE(json::Read<Seat>(text)); // what we write, we can read

    json::Writer out;
    out.BeginObject();
    out.Key("k\xFF");
    // NUL and 1F must be escaped in JSON, but 7F need not be and goes out as it is.
    out.String(std::string("\0\x1F\x7F", 3));
    out.EndObject();
    EXPECT_EQ(out.Take(), "{\"k" + replacement + "\":\"\\u0000\\u001f\x7F\"}");
    // Escape returns only the inner text, without the quotes around it.
    EXPECT_EQ(json::Escape("say \"hi\"\\\r\n\b\f"), R"(say \"hi\"\\\r\n\b\f)");
}

TEST(CoreJson, NonFiniteNumbersAreWrittenAsNull)
{
    const std::vector<double> values{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
    // JSON has no notation for NaN or infinity, so null takes their place in the list and the
    // other positions do not shift.
    EXPECT_EQ(json::Write(values), "[null,null,null]");
    EXPECT_EQ(json::Write(std::vector<float>{std::numeric_limits<float>::infinity()}), "[null]");
}

TEST(CoreJson, ShortestDigitsReadBackExactly)
{
    for (const double value : {1.0 / 3.0, 2.0 / 3.0, 1e-300, 123456789.123456789, -7.0e22, 0.30000000000000004}) {
        const std::string text = json::Write(std::vector<double>{value});
        const auto read = json::Value::Parse(text);
        // The comparison is exact on purpose: the written digits must lead back to the very same
        // double, so a tolerance would hide a lost digit.
        EXPECT_EQ(read[0].AsDouble(), value) << text;
    }
}

TEST(CoreJson, WritesAFullStopUnderAGermanLocale)
{
    // The object has to live until the end of the test, since its destructor puts the old locale
    // back. That also happens when the test is skipped.
    const GermanLocale german;
    if (!german.IsActive())
        GTEST_SKIP() << "no German locale on this machine";
    EXPECT_EQ(json::Write(std::vector<double>{1.5}), "[1.5]");
    EXPECT_EQ(json::Write(Seat{"x", 1.5F}), R"({"name":"x","height":1.5})");
    EXPECT_EQ(json::Value::Parse("[2.25]")[0].AsDouble(), 2.25);
}

TEST(CoreJson, ValueNavigatesAndDumpsAParsedDocument)
{
    const json::Value root = json::Value::Parse(R"( {"b":[1,2.5,"x",true,null],"a":{}} )");
    EXPECT_EQ(root.Kind(), json::Value::Type::Object);
    // Keys come back sorted, although b stands before a in the text.
    EXPECT_EQ(root.Keys(), (std::vector<std::string>{"a", "b"}));
    const json::Value list = root.Find("b");
    EXPECT_EQ(list.Size(), 5U);
    EXPECT_EQ(list[1].AsDouble(), 2.5);
    EXPECT_EQ(list[2].AsString(), "x");
    EXPECT_TRUE(list[3].AsBool());
    EXPECT_EQ(list[4].Kind(), json::Value::Type::Null);
    // An index past the end gives Absent, which differs from the stored null at index 4. A missing
    // key, or a key looked up in an array, gives the same, so lookups can be chained without
    // checks.
    EXPECT_EQ(list[5].Kind(), json::Value::Type::Absent);
    EXPECT_EQ(root.Find("missing").Kind(), json::Value::Type::Absent);
    EXPECT_EQ(list.Find("b").Kind(), json::Value::Type::Absent);
    // Asking a string for a number gives 0 and does not throw, unlike a type mismatch while
    // reading a record.
    EXPECT_EQ(list[2].AsInt(), 0);
    EXPECT_EQ(list.Dump(), R"([1,2.5,"x",true,null])");
    EXPECT_EQ(root.Dump(), R"({"a":{},"b":[1,2.5,"x",true,null]})");
    EXPECT_EQ(json::Value().Dump(), "null");

    // A node outlives the value it was found through.
    json::Value kept;
    {
        kept = json::Value::Parse(R"({"inner":{"n":4}})").Find("inner");
    }
    // The parsed root was a temporary and is gone by now, so the kept node must hold on to its own
    // data.
    EXPECT_EQ(kept.Find("n").AsInt(), 4);
}

TEST(CoreJson, ValueFieldsKeepTheirSubtreeAndWrappedArraysRead)
{
    const auto envelope = json::Read<Envelope>(R"({"kind":"k","payload":{"z":[1,{"y":"\u00e9"}]}})");
    ASSERT_TRUE(envelope);
    EXPECT_EQ(json::Write(*envelope), "{\"kind\":\"k\",\"payload\":{\"z\":[1,{\"y\":\"\xC3\xA9\"}]}}");
    EXPECT_EQ(json::Write(Envelope{"none", {}}), R"({"kind":"none","payload":null})");
    const auto seats = json::ReadWrappedArray<Seats>(R"([{"name":"a"},{"name":"b"}])");
    ASSERT_TRUE(seats);
    ASSERT_EQ(seats->items.size(), 2U);
    EXPECT_EQ(seats->items[1].name, "b");
    EXPECT_FALSE(json::ReadWrappedArray<Seats>(" "));
}

} // namespace

TEST(CoreJson, IndentedTextLaysOutEachMemberAndReadsBackTheSame)
{
    Seats seats;
    // The name contains brackets, a comma, a colon and quotes, which must not cause line breaks
    // while inside a string.
    seats.items = {{"a {b} [c], \"d\": e", 1.5F}, {"", 0}};
    EXPECT_EQ(json::WriteIndented(seats), "{\n"
                                          "  \"items\": [\n"
                                          "    {\n"
                                          "      \"name\": \"a {b} [c], \\\"d\\\": e\",\n"
                                          "      \"height\": 1.5\n"
                                          "    },\n"
                                          "    {\n"
                                          "      \"name\": \"\",\n"
                                          "      \"height\": 0\n"
                                          "    }\n"
                                          "  ]\n"
                                          "}");
    // Empty containers stay on one line. The text value is a single escaped backslash, so the
    // quote after it does close the string; taking it for an escaped quote would run past the end.
    EXPECT_EQ(json::Indent(R"({"empty":{},"none":[],"text":"\\"})"),
              "{\n  \"empty\": {},\n  \"none\": [],\n  \"text\": \"\\\\\"\n}");

    const Room room = SampleRoom();
    // Comparing the compact forms leaves out white space and shows that indentation changed no
    // value.
    EXPECT_EQ(json::Write(*json::Read<Room>(json::WriteIndented(room))), json::Write(room));
}
