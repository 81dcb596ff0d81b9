// Connection values of old entities: the five fields, their defaults, both separators, the formatted form, and the
// refusal of a field the record cannot hold.
#include "connectionstring.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct ConnStringCase_t
{
	const char* m_pText;
	const char* m_pTarget; // null: no target
	const char* m_pInput;
	const char* m_pParameter; // null: no parameter
	float m_flDelay;
	int32 m_nTimes;
};

const ConnStringCase_t kConnStringCases[] = {
	{"relay,Trigger,,0.5,1", "relay", "Trigger", nullptr, 0.5f, 1},
	{"door1,,,0,-1", "door1", "Use", nullptr, 0.0f, -1},
	{"door1,Open,,2.5,0", "door1", "Open", nullptr, 2.5f, -1},
	{"door1,Open,,2.5", "door1", "Open", nullptr, 2.5f, -1},
	{"door1,Open", "door1", "Open", nullptr, 0.0f, -1},
	{",Kill,,,", nullptr, "Kill", nullptr, 0.0f, -1},
	{"", nullptr, "Use", nullptr, 0.0f, -1},
	// With the escape character present, commas belong to the fields.
	{"speaker\x1b" "Command\x1b" "say a,b,c\x1b" "1.25\x1b" "3", "speaker", "Command", "say a,b,c", 1.25f, 3},
	{"a,b\x1b" "In\x1b\x1b\x1b", "a,b", "In", nullptr, 0.0f, -1},
	// Damaged numbers: the leading number counts, none gives 0 (a count of 0 is unlimited), and a delay that is no
	// finite number waits no time.
	{"door,Open,,0.5s,2x", "door", "Open", nullptr, 0.5f, 2},
	{"door,Open,,abc,abc", "door", "Open", nullptr, 0.0f, -1},
	{"door,Open,,nan,1", "door", "Open", nullptr, 0.0f, 1},
	{"door,Open,,-inf,1", "door", "Open", nullptr, 0.0f, 1},
	{"door,Open,,1e999,1", "door", "Open", nullptr, 0.0f, 1},
	{"door,Open,,-2.5,99999999999", "door", "Open", nullptr, -2.5f, 2147483647},
};

// A field that may be absent, as text: "<null>" for no field.
std::string ConnStringField(const char* field)
{
	return field ? std::string("\"") + field + "\"" : "<null>";
}
} // namespace

TEST(ZmfConnectionString, ParsesTheFiveFields)
{
	for (const ConnStringCase_t& c : kConnStringCases)
	{
		SCOPED_TRACE(c.m_pText);
		OldEntityConnection_t record;
		ASSERT_TRUE(ParseOldConnection(record, c.m_pText));
		EXPECT_EQ(ConnStringField(record.target), ConnStringField(c.m_pTarget));
		EXPECT_STREQ(record.input, c.m_pInput);
		EXPECT_EQ(ConnStringField(record.parameter), ConnStringField(c.m_pParameter));
		EXPECT_FLOAT_EQ(record.delay, c.m_flDelay);
		EXPECT_EQ(record.timesToFire, c.m_nTimes);
	}
}

TEST(ZmfConnectionString, NullTextFailsAndAnEmptyTimesFieldKeepsTheCount)
{
	OldEntityConnection_t record;
	EXPECT_FALSE(ParseOldConnection(record, nullptr));
	record.timesToFire = 7;
	ASSERT_TRUE(ParseOldConnection(record, "t,i,,1,"));
	EXPECT_EQ(record.timesToFire, 7);
}

TEST(ZmfConnectionString, FormatsWithTheEscapeCharacter)
{
	OldEntityConnection_t record;
	ASSERT_TRUE(ParseOldConnection(record, "relay,Trigger,,0.5,1"));
	char out[1040];
	FormatOldConnection(record, out, sizeof(out));
	EXPECT_EQ(std::string(out), std::string("relay\x1bTrigger\x1b\x1b" "0.5\x1b" "1"));

	// Cut to the buffer, terminated.
	char small[8];
	FormatOldConnection(record, small, sizeof(small));
	EXPECT_EQ(std::string(small), std::string("relay\x1bT"));
}

TEST(ZmfConnectionString, SetInputReplacesTheInputAndCopiesPointAtTheirOwnBuffers)
{
	OldEntityConnection_t record;
	ASSERT_TRUE(ParseOldConnection(record, "fog,SetStartDist,100,0,-1"));
	SetConnectionInput(record, "SetStartDistance");
	EXPECT_STREQ(record.input, "SetStartDistance");
	EXPECT_EQ(record.input, record.inputBuffer);

	OldEntityConnection_t copy(record);
	EXPECT_EQ(copy.target, copy.targetBuffer);
	EXPECT_EQ(copy.input, copy.inputBuffer);
	EXPECT_EQ(copy.parameter, copy.parameterBuffer);
	EXPECT_STREQ(copy.parameter, "100");

	OldEntityConnection_t assigned;
	assigned = record;
	EXPECT_EQ(assigned.target, assigned.targetBuffer);
	EXPECT_STREQ(assigned.target, "fog");
	EXPECT_EQ(assigned.parameter, assigned.parameterBuffer);

	// A name longer than the buffer is cut, never written past it.
	const std::string longName(400, 'x');
	SetConnectionInput(record, longName.c_str());
	EXPECT_EQ(std::string(record.input), std::string(OLD_CONNECTION_FIELD_CHARS, 'x'));
}

TEST(ZmfConnectionString, AFieldLongerThanTheBuffersFailsAndLeavesTheRecord)
{
	const std::string fits(OLD_CONNECTION_FIELD_CHARS, 'p');
	const std::string tooLong(OLD_CONNECTION_FIELD_CHARS + 1, 'p');
	const std::string cases[] = {tooLong + ",Open,,0,-1", "door," + tooLong + ",,0,-1", "door,Open," + tooLong + ",0,-1",
		"door,Open,,0," + tooLong};
	for (const std::string& text : cases)
	{
		OldEntityConnection_t record;
		ASSERT_TRUE(ParseOldConnection(record, "kept,Input,,1,2"));
		EXPECT_FALSE(ParseOldConnection(record, text.c_str()));
		EXPECT_STREQ(record.target, "kept");
		EXPECT_STREQ(record.input, "Input");
		EXPECT_EQ(record.timesToFire, 2);
	}
	OldEntityConnection_t record;
	ASSERT_TRUE(ParseOldConnection(record, ("door,Open," + fits + ",0,-1").c_str()));
	EXPECT_EQ(std::string(record.parameter), fits);
}
