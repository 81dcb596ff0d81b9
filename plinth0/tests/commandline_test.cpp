/*
 * Checks the process-wide command line object: storing arguments, finding switches by token,
 * reading the value after a switch, and rebuilding the text. The tests share that one object, so
 * they begin by setting their own arguments, which replaces what an earlier test left behind.
 */
#include <plinth0/commandline.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void SetArgs(const std::vector<const char*>& args)
{
	CommandLine()->CreateCmdLine(static_cast<int>(args.size()), args.data());
}
} // namespace

TEST(CommandLine, StoresArgumentsAndAnswersPastTheEnd)
{
	SetArgs({"prog", "-game", "mymod"});
	EXPECT_EQ(CommandLine()->ParmCount(), 3);
	EXPECT_STREQ(CommandLine()->GetParm(0), "prog");
	EXPECT_STREQ(CommandLine()->GetParm(2), "mymod");
	// Indexes outside the list, negative ones included, yield an empty string and not null.
	EXPECT_STREQ(CommandLine()->GetParm(3), "");
	EXPECT_STREQ(CommandLine()->GetParm(-1), "");

	SetArgs({"other"}); // replaces
	EXPECT_EQ(CommandLine()->ParmCount(), 1);
	EXPECT_STREQ(CommandLine()->GetParm(1), "");
}

TEST(CommandLine, FindsSwitchesByTokenWhateverTheirCase)
{
	SetArgs({"prog", "-Game", "mymod", "-verbose"});
	EXPECT_EQ(CommandLine()->FindParm(CUtlStringToken("-game")), 1);
	EXPECT_EQ(CommandLine()->FindParm(CUtlStringToken(0x23EC0DF8u)), 1); // the token of "-game"
	EXPECT_EQ(CommandLine()->FindParm(MakeStringToken("-VERBOSE")), 3);
	EXPECT_TRUE(CommandLine()->HasParm(CUtlStringToken("-verbose")));
	// 0 stands for "not found", which is unambiguous because argument 0 is not searched.
	EXPECT_EQ(CommandLine()->FindParm(CUtlStringToken("-absent")), 0);
	EXPECT_FALSE(CommandLine()->HasParm(CUtlStringToken("game")));  // the "-" is part of the switch
	EXPECT_EQ(CommandLine()->FindParm(CUtlStringToken("prog")), 0); // argument 0 is the program
	EXPECT_EQ(CommandLine()->FindParm(CUtlStringToken("")), 0);
}

TEST(CommandLine, ParmValueTakesTheNextArgumentUnlessItIsASwitch)
{
	// The list pairs switches with values that are easy to mistake for switches: signed numbers, a
	// lone "-", an empty string and a switch at the very end.
	SetArgs({"prog",     "-game", "mymod", "-neg",   "-5",   "-plus", "+3",  "-sw",    "-other", "-map",
	         "+mapname", "-dash", "-",     "-scale", "0.25", "-word", "abc", "-empty", "",       "-last"});
	struct Case_t
	{
		const char* name;
		const char* expected; // null: the default comes back
	};
	// "-5" and "+3" count as values because a digit follows the sign, while "-other", "+mapname"
	// and the lone "-" do not. The empty argument after "-empty" is a real value, so "" comes back
	// and not the default.
	const Case_t cases[] = {
	    {"-game", "mymod"},   {"-GAME", "mymod"}, {"-neg", "-5"},     {"-plus", "+3"},
	    {"-sw", nullptr},     {"-map", nullptr},  {"-dash", nullptr}, {"-last", nullptr},
	    {"-absent", nullptr}, {"-scale", "0.25"}, {"-word", "abc"},   {"-empty", ""},
	};
	for (const Case_t& c : cases)
	{
		const char* value = CommandLine()->ParmValue(CUtlStringToken(c.name), "DEFAULT");
		EXPECT_STREQ(value, c.expected ? c.expected : "DEFAULT") << c.name;
	}
	// Without a given default, a missing value comes back as null.
	EXPECT_EQ(CommandLine()->ParmValue(CUtlStringToken("-sw")), nullptr);

	EXPECT_EQ(CommandLine()->ParmValueInt(CUtlStringToken("-neg"), 99), -5);
	EXPECT_EQ(CommandLine()->ParmValueInt(CUtlStringToken("-plus"), 99), 3);
	EXPECT_EQ(CommandLine()->ParmValueInt(CUtlStringToken("-sw"), 99), 99);
	// Text that does not parse as a number gives the default, not 0.
	EXPECT_EQ(CommandLine()->ParmValueInt(CUtlStringToken("-word"), 99), 99); // not a number
	EXPECT_EQ(CommandLine()->ParmValueInt(CUtlStringToken("-absent"), 7), 7);
	EXPECT_FLOAT_EQ(CommandLine()->ParmValueFloat(CUtlStringToken("-scale"), 1.0f), 0.25f);
	EXPECT_FLOAT_EQ(CommandLine()->ParmValueFloat(CUtlStringToken("-plus"), 1.0f), 3.0f);
	EXPECT_FLOAT_EQ(CommandLine()->ParmValueFloat(CUtlStringToken("-neg"), 1.0f), -5.0f);
	EXPECT_FLOAT_EQ(CommandLine()->ParmValueFloat(CUtlStringToken("-word"), 1.5f), 1.5f);
	// "+mapname" is taken for a switch, so "-map" has no value and 2.5 is returned.
	EXPECT_FLOAT_EQ(CommandLine()->ParmValueFloat(CUtlStringToken("-map"), 2.5f), 2.5f);
}

TEST(CommandLine, GetCmdLineQuotesArgumentsHoldingBlanks)
{
	SetArgs({"prog", "a b", "c", "-x", "d\te", "plain"});
	// A tab forces quotes just as a space does; arguments without blanks stay bare.
	EXPECT_STREQ(CommandLine()->GetCmdLine(), "prog \"a b\" c -x \"d\te\" plain");
	CommandLine()->AppendParm("-path", "/some dir/x");
	// Appended arguments must show up in the joined text too, even though it was already requested
	// once before.
	EXPECT_STREQ(CommandLine()->GetCmdLine(), "prog \"a b\" c -x \"d\te\" plain -path \"/some dir/x\"");
	SetArgs({});
	EXPECT_STREQ(CommandLine()->GetCmdLine(), "");
}

TEST(CommandLine, AppendParmAddsOnlyNonEmptyParts)
{
	SetArgs({"prog"});
	// The empty first part is skipped and the second becomes an argument of its own, at index 1.
	CommandLine()->AppendParm("", "*.*");
	EXPECT_EQ(CommandLine()->ParmCount(), 2);
	EXPECT_STREQ(CommandLine()->GetParm(1), "*.*");
	CommandLine()->AppendParm("-flag", "");
	CommandLine()->AppendParm("-threads", "3");
	CommandLine()->AppendParm(nullptr, nullptr);
	// Two arguments so far, plus one for "-flag" and two for "-threads 3", make 5; the null pair
	// adds none.
	EXPECT_EQ(CommandLine()->ParmCount(), 5);
	EXPECT_TRUE(CommandLine()->HasParm(CUtlStringToken("-flag")));
	EXPECT_EQ(CommandLine()->ParmValueInt(CUtlStringToken("-threads"), 0), 3);
}

TEST(CommandLine, ArgumentTextsStayValidWhileArgumentsAreAppended)
{
	SetArgs({"prog", "-first", "value"});
	// The pointer is held across 200 appends, enough to make growing storage move; the text it
	// points to must not move with it.
	const char* first = CommandLine()->GetParm(2);
	for (int i = 0; i < 200; i++)
		CommandLine()->AppendParm("-more", "a value long enough to live outside any inline buffer of a string");
	EXPECT_STREQ(first, "value");
	// 3 initial arguments plus 200 pairs make 403.
	EXPECT_EQ(CommandLine()->ParmCount(), 403);
}
