/*
 * Exercises the interning tables: the case-sensitive large table, the element type map shared by
 * the process, the table with numeric ids, and the global symbols. The recurring check is
 * identity: equal text must give the same symbol or stored pointer, whatever buffer, batch or
 * thread it came from. Counts and byte totals are compared beside it, so that a duplicate record
 * cannot slip in unseen. Two tests place a logging listener around an add to a full table. Shared
 * tables outlive a test, so tests of them use distinctive names and, where totals matter, compare
 * with totals taken first.
 */
#include <plinth0/globalsymbol.h>
#include <plinth0/logging.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlsymbol.h>
#include <plinth0/utlsymbollarge.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Collects warning texts and drops other severities. It is registered between a push and a pop of
// the logging state, and the pop must come before the catcher goes out of scope, since the logging
// system is given its address.
struct WarningCatcher final : ILoggingListener
{
	std::vector<std::string> m_Lines;
	void Log(const LoggingContext_t* ctx, const char* message) override
	{
		if (ctx->m_Severity == LS_WARNING)
			m_Lines.emplace_back(message);
	}
};
} // namespace

TEST(SymbolTableLarge, CaseMattersAndEqualTextGivesTheSamePointer)
{
	CUtlSymbolTableLarge table;
	const CUtlSymbolLarge lower = table.AddString("abc");
	const CUtlSymbolLarge upper = table.AddString("ABC");
	ASSERT_TRUE(lower.IsValid());
	ASSERT_TRUE(upper.IsValid());
	EXPECT_NE(lower, upper);
	EXPECT_STREQ(lower.String(), "abc");
	EXPECT_STREQ(upper.String(), "ABC");

	const int total = table.GetTotalTextSize();
	std::string copy = "abc"; // a different buffer with equal bytes
	EXPECT_EQ(table.AddString(copy.c_str()).String(), lower.String());
	EXPECT_EQ(table.GetNumStrings(), 2);
	EXPECT_EQ(table.GetTotalTextSize(), total);
	// Two texts of three characters, each with its zero: 2 * 4 = 8. The four hash bytes before
	// each text are not counted.
	EXPECT_EQ(total, 8);
	EXPECT_EQ(table.Find("ABC"), upper);
	EXPECT_FALSE(table.Find("abC").IsValid());
}

TEST(SymbolTableLarge, StoredRecordIsHashTextAndZero)
{
	CUtlSymbolTableLarge table(4);
	const CUtlSymbolLarge s = table.AddString("Dependencies");
	// Hash: MurmurHash2 with seed 0x31415926, case-sensitive (value from an independent python model).
	EXPECT_EQ(CUtlSymbolTableLarge::HashText("AbCdEfGh", 8), 0x480B2BC1u);
	EXPECT_EQ(s.GetHash(), MurmurHash2("Dependencies", 12, 0x31415926u));
	ASSERT_TRUE(s.IsValid()); // the hash stands in the four bytes before the table's own text
	// Copied out byte by byte, which avoids reading a uint32 through a char pointer.
	uint32 stored;
	std::memcpy(&stored, s.String() - 4, 4);
	EXPECT_EQ(stored, s.GetHash());
	EXPECT_EQ(s.String()[12], '\0');
	EXPECT_EQ(table.String(0), s.String());
	EXPECT_EQ(table.String(1), nullptr);
	EXPECT_GE(table.FindBucket(s.GetHash(), "Dependencies", 12), 0);
	// Even under the right hash a prefix must not match: the length takes part in the comparison,
	// not just the leading bytes.
	EXPECT_EQ(table.FindBucket(s.GetHash(), "Dependencie", 11), -1);
	EXPECT_GE(table.FindBucketForSymbol(s.GetHash(), 0), 0);
}

TEST(SymbolTableLarge, NullEmptyAndCountedTexts)
{
	CUtlSymbolTableLarge table;
	// Null, empty, zero-length and negative-length input all give the null symbol and leave the
	// table untouched. The null symbol still reads as "", so callers can print it.
	EXPECT_FALSE(table.AddString(nullptr).IsValid());
	EXPECT_FALSE(table.AddString("").IsValid());
	EXPECT_FALSE(table.AddString("abc", 0).IsValid());
	EXPECT_FALSE(table.AddString("abc", -3).IsValid());
	EXPECT_STREQ(CUtlSymbolLarge().String(), "");
	EXPECT_EQ(table.GetNumStrings(), 0);
	EXPECT_EQ(table.GetTotalTextSize(), 0);

	const CUtlSymbolLarge prefix = table.AddString("abcdef", 3);
	EXPECT_STREQ(prefix.String(), "abc");
	// The counted add stored its own zero after "abc", so the plain text finds it.
	EXPECT_EQ(table.AddString("abc"), prefix);
	EXPECT_NE(table.AddString("abcdef"), prefix);
	EXPECT_EQ(table.GetNumStrings(), 2);
}

TEST(SymbolTableLarge, ManySymbolsStayValidAcrossPagesAndIndexGrowth)
{
	CUtlSymbolTableLarge table;
	std::vector<const char*> pointers;
	for (int i = 0; i < 3000; ++i)
		pointers.push_back(table.AddString(("name_" + std::to_string(i)).c_str()).String());
	const std::string big(5000, 'x'); // larger than one page: gets a page of its own
	const CUtlSymbolLarge bigSymbol = table.AddString(big.c_str());
	EXPECT_EQ(std::string(bigSymbol.String()), big);
	// 3,001 texts are stored. With at most three quarters of the buckets in use, 2,048 buckets
	// would take 1,536 texts and 4,096 take 3,072.
	EXPECT_EQ(table.HashBucketCount(), 4096);
	for (int i = 0; i < 3000; ++i)
	{
		const std::string name = "name_" + std::to_string(i);
		// The pointers were taken while the index was still growing, so equality here shows that
		// growth moves no stored text.
		ASSERT_EQ(table.Find(name.c_str()).String(), pointers[i]) << name;
		ASSERT_STREQ(pointers[i], name.c_str());
	}
	// From here on the pointers gathered above are not read again; the emptied table must accept
	// new texts.
	table.Purge();
	EXPECT_EQ(table.GetNumStrings(), 0);
	EXPECT_FALSE(table.Find("name_1").IsValid());
	EXPECT_STREQ(table.AddString("again").String(), "again");
}

TEST(SymbolTableLarge, BatchInterningMatchesOneByOne)
{
	// Two tables fed the same texts, one a text at a time and one in batches, must agree symbol for symbol and end
	// with the same contents; the batches mix new texts, texts already present, repeats within a batch, empty, null
	// and counted (not zero-ended) texts, and grow the index on the way.
	CUtlSymbolTableLarge single, batched;
	for (int i = 0; i < 300; ++i)
	{
		const std::string name = "old_" + std::to_string(i);
		single.AddString(name.c_str());
		batched.AddString(name.c_str());
	}
	std::vector<std::string> texts;
	std::vector<int> lens;
	for (int i = 0; i < 5000; ++i)
	{
		switch (i % 5)
		{
		case 0: texts.push_back("old_" + std::to_string(i % 600)); break;    // half present before
		case 1: texts.push_back("new_" + std::to_string(i / 3)); break;       // repeats inside a batch
		case 2: texts.push_back(i % 10 == 2 ? "" : "New_" + std::to_string(i)); break; // case matters
		case 3: texts.push_back("counted_" + std::to_string(i) + "_tail"); break;
		// Repeats the text of three steps earlier: i = 4 gives 4 / 3 - 1 = 0, the "new_0" that i =
		// 1 made.
		default: texts.push_back("new_" + std::to_string(i / 3 - 1)); break;
		}
		// Leaves "_tail" out of the count: "counted_3_tail" has 14 characters, of which 9 are
		// interned, and the byte after them is '_' rather than a zero.
		lens.push_back(i % 5 == 3 ? static_cast<int>(texts.back().size()) - 5 : static_cast<int>(texts.back().size()));
	}
	// Symbols of the two tables point into different storage, so these serve to tell which inputs
	// are equal, not to be compared with the batched results directly.
	std::vector<CUtlSymbolLarge> expected;
	for (size_t i = 0; i < texts.size(); ++i)
		expected.push_back(single.AddString(texts[i].c_str(), lens[i]));

	// Gathered once texts has stopped growing: a later push_back could move the strings and leave
	// these pointers dangling.
	std::vector<const char*> pointers;
	for (const std::string& t : texts)
		pointers.push_back(t.c_str());
	pointers[17] = nullptr; // a null text gives the null symbol
	std::vector<CUtlSymbolLarge> got(texts.size());
	// 5,000 texts make six batches of 777 and a last one of 338, so equal texts also fall into
	// different batches.
	for (size_t first = 0; first < texts.size(); first += 777)
	{
		const int n = static_cast<int>(std::min<size_t>(777, texts.size() - first));
		batched.AddStrings(&pointers[first], &lens[first], n, &got[first]);
	}
	for (size_t i = 0; i < texts.size(); ++i)
	{
		const std::string want = texts[i].substr(0, static_cast<size_t>(lens[i]));
		if (i == 17 || want.empty())
		{
			EXPECT_FALSE(got[i].IsValid()) << i;
			continue;
		}
		ASSERT_TRUE(got[i].IsValid()) << i;
		EXPECT_EQ(want, got[i].String()) << i;
		EXPECT_EQ(got[i].GetHash(), CUtlSymbolTableLarge::HashText(want.c_str(), lens[i])) << i;
		EXPECT_EQ(batched.Find(want.c_str()), got[i]) << i;
		// Equal texts within and across batches share one symbol.
		for (size_t j = 0; j < i; ++j)
			if (expected[j] == expected[i])
			{
				EXPECT_EQ(got[j], got[i]) << j << " " << i;
				// The first match is enough, because other equal texts are compared with that same
				// one.
				break;
			}
	}
	EXPECT_EQ(batched.GetNumStrings(), single.GetNumStrings() - 1); // the single table also took texts[17]
	// texts[17] is "New_17", which occurs once, so the single table holds 6 + 1 = 7 bytes more.
	EXPECT_EQ(batched.GetTotalTextSize() + static_cast<int>(texts[17].size()) + 1, single.GetTotalTextSize());
	// Every batched text is in the single table, and the counts differ by one, so texts[17] is the
	// whole difference.
	for (int i = 0; i < batched.GetNumStrings(); ++i)
		ASSERT_TRUE(single.Find(batched.String(i)).IsValid()) << i;
	batched.AddStrings(nullptr, nullptr, 0, nullptr); // nothing to do
}

TEST(ElementTypeSymbolMap, BatchGivesTheProcessWideSymbols)
{
	const char* texts[] = {"batch_type_a", "batch_type_b", "batch_type_a"};
	const int lens[] = {12, 12, 12};
	CUtlSymbolLarge out[3];
	// The repeat at index 2 falls in the same batch as its first occurrence and must still share
	// its symbol.
	GetDmElementTypeSymbolMap().AddStrings(texts, lens, 3, out);
	EXPECT_EQ(out[0], GetDmElementTypeSymbolMap().AddString("batch_type_a"));
	EXPECT_EQ(out[1], GetDmElementTypeSymbolMap().Find("batch_type_b"));
	EXPECT_EQ(out[2], out[0]);
}

TEST(SymbolTableLarge, LimitWithoutFailHardWarnsAndReturnsNull)
{
	CUtlSymbolTableLarge table;
	EXPECT_EQ(table.GetElementLimit(), 0x7ffffffeu);
	EXPECT_TRUE(table.GetFailHard());
	table.SetElementLimit(2);
	// Failing hard is the default and would end the process at the third text.
	table.SetFailHard(false);
	const CUtlSymbolLarge a = table.AddString("a");
	const CUtlSymbolLarge b = table.AddString("b");

	WarningCatcher catcher;
	// The listener belongs to the pushed state, so the pop after the adds takes it away again
	// before the results are checked.
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&catcher);
	const CUtlSymbolLarge c = table.AddString("c");
	// A text already present adds nothing, so it is still answered at the limit and logs no second
	// warning.
	const CUtlSymbolLarge again = table.AddString("a");
	LoggingSystem_PopLoggingState();

	EXPECT_FALSE(c.IsValid());
	EXPECT_EQ(again, a);
	EXPECT_EQ(table.Find("b"), b);
	EXPECT_EQ(table.GetNumStrings(), 2);
	ASSERT_EQ(catcher.m_Lines.size(), 1u);
	EXPECT_EQ(catcher.m_Lines[0], "ERROR: CUtlSymbolTableLarge element limit of 2 exceeded\n");
}

TEST(SymbolTableLargeDeathTest, LimitWithFailHardIsFatal)
{
	// The statement runs in a child process, which must exit with code 1 and print the message to
	// stderr; the test process itself goes on.
	EXPECT_EXIT(
		{
			CUtlSymbolTableLarge table;
			table.SetElementLimit(1);
			table.AddString("one");
			table.AddString("two");
		},
		::testing::ExitedWithCode(1), "CUtlSymbolTableLarge element limit of 1 exceeded");
}

TEST(SymbolTableLarge, SharedTableWithMutexAcrossThreads)
{
	CUtlSymbolTableLarge table(0, "CUtlSymbolTableLargeBase");
	EXPECT_STREQ(table.GetMutexName(), "CUtlSymbolTableLargeBase");
	std::vector<std::thread> threads;
	// Sized before the threads start, so each thread appends to a vector of its own and the table
	// is the one thing they share.
	std::vector<std::vector<const char*>> seen(4);
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
			[&, t]
			{
				for (int i = 0; i < 500; ++i)
					seen[t].push_back(table.AddString(("n" + std::to_string(i)).c_str()).String());
			});
	for (std::thread& th : threads)
		th.join();
	EXPECT_EQ(table.GetNumStrings(), 500);
	// Compares addresses, not characters: all threads must have been handed the same stored copy.
	for (int t = 1; t < 4; ++t)
		EXPECT_EQ(seen[t], seen[0]);
}

TEST(ElementTypeSymbolMap, InternsOnceProcessWide)
{
	CDmElementTypeSymbolMap& map = GetDmElementTypeSymbolMap();
	EXPECT_EQ(&map, &GetDmElementTypeSymbolMap());
	// Other tests may already have added types to this map, so the checks below use differences,
	// not absolute totals.
	const int count = map.GetCount();
	const int bytes = map.GetBytesUsed();
	const CUtlSymbolLarge s = map.AddString("DmeTestTypeForSymbols");
	EXPECT_EQ(map.AddString("DmeTestTypeForSymbols"), s);
	EXPECT_STREQ(map.String(s), "DmeTestTypeForSymbols");
	EXPECT_EQ(map.Find("DmeTestTypeForSymbols"), s);
	EXPECT_EQ(map.GetCount(), count + 1);
	// 21 characters plus four hash bytes and the zero. Unlike GetTotalTextSize, this figure
	// includes the hash.
	EXPECT_EQ(map.GetBytesUsed(), bytes + 21 + 5);
}

TEST(SymbolTable, SymbolsInOrderOfFirstAddition)
{
	CUtlSymbolTable table(0, 16, false);
	EXPECT_EQ(UtlSymId_t(table.AddString("alpha")), 0);
	EXPECT_EQ(UtlSymId_t(table.AddString("beta")), 1);
	EXPECT_EQ(UtlSymId_t(table.AddString("alpha")), 0);
	// The repeated "alpha" used up no number, so the next new text gets 2. The empty text is a
	// symbol too, unlike in the large table.
	EXPECT_EQ(UtlSymId_t(table.AddString("Alpha")), 2);
	EXPECT_EQ(UtlSymId_t(table.AddString("")), 3);
	EXPECT_EQ(table.GetNumStrings(), 4);
	EXPECT_STREQ(table.String(table.Find("beta")), "beta");
	EXPECT_FALSE(table.Find("gamma").IsValid());
	EXPECT_FALSE(table.AddString(nullptr).IsValid());
	EXPECT_STREQ(table.String(CUtlSymbol()), "");
	// An id that was never handed out reads as "", like the invalid symbol.
	EXPECT_STREQ(table.String(CUtlSymbol(77)), "");
}

TEST(SymbolTable, CaseInsensitiveTableKeepsFirstSpelling)
{
	CUtlSymbolTable table(0, 32, true);
	const CUtlSymbol a = table.AddString("ZEngineCvar007");
	EXPECT_EQ(table.AddString("zenginecvar007"), a);
	EXPECT_EQ(table.Find("ZENGINECVAR007"), a);
	EXPECT_STREQ(table.String(a), "ZEngineCvar007");
	table.RemoveAll();
	EXPECT_EQ(table.GetNumStrings(), 0);
	// Numbering starts again at 0 after RemoveAll, so an id kept from before may now name another
	// text.
	EXPECT_EQ(UtlSymId_t(table.AddString("x")), 0);
}

TEST(SymbolTable, FullTableWarnsAndGivesInvalid)
{
	CUtlSymbolTable table;
	char name[16];
	// Fills ids 0 to 65534, each add giving the next number; the add after the loop is the first
	// to be refused.
	for (int i = 0; i < 0xFFFF; ++i)
	{
		snprintf(name, sizeof(name), "s%d", i);
		ASSERT_EQ(UtlSymId_t(table.AddString(name)), i);
	}
	WarningCatcher catcher;
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&catcher);
	const CUtlSymbol extra = table.AddString("one too many");
	LoggingSystem_PopLoggingState();
	EXPECT_FALSE(extra.IsValid());
	EXPECT_EQ(catcher.m_Lines.size(), 1u);
	EXPECT_EQ(UtlSymId_t(table.Find("s65534")), 65534);
}

TEST(GlobalSymbol, CaseBlindFirstSpellingAndCaseSensitiveForm)
{
	const CGlobalSymbol first = _MakeGlobalSymbol("GlobalSymbolTest_Fast");
	const CGlobalSymbol second = MakeGlobalSymbol("globalsymboltest_FAST");
	EXPECT_EQ(first, second);
	// The spelling made first is kept, so the second handle shows it and not its own.
	EXPECT_STREQ(second.Get(), "GlobalSymbolTest_Fast");
	EXPECT_EQ(FindGlobalSymbol("GLOBALSYMBOLTEST_fast"), first);
	EXPECT_FALSE(FindGlobalSymbol("GlobalSymbolTest_NeverMade").IsValid());
	EXPECT_FALSE(_MakeGlobalSymbol("").IsValid());
	EXPECT_FALSE(_MakeGlobalSymbol(nullptr).IsValid());
	EXPECT_STREQ(CGlobalSymbol().Get(), "");

	const CGlobalSymbolCaseSensitive a = _MakeGlobalSymbolCaseSensitive("GlobalSymbolTest_Slow");
	// Here case separates symbols, so each keeps its own spelling.
	const CGlobalSymbolCaseSensitive b = _MakeGlobalSymbolCaseSensitive("globalsymboltest_slow");
	EXPECT_NE(a, b);
	EXPECT_EQ(_MakeGlobalSymbolCaseSensitive("GlobalSymbolTest_Slow"), a);
	EXPECT_STREQ(b.Get(), "globalsymboltest_slow");
}

TEST(GlobalSymbol, ConcurrentInterningAgrees)
{
	std::vector<std::thread> threads;
	std::vector<std::vector<const char*>> seen(4);
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
			[&, t]
			{
				for (int i = 0; i < 300; ++i)
				{
					std::string name = "GlobalConcurrent_" + std::to_string(i);
					// Odd threads intern the upper-case spelling. Which spelling is stored depends
					// on who comes first, so the threads' pointers are compared with each other
					// and not with a fixed text.
					if (t % 2)
						for (char& c : name)
							c = static_cast<char>(toupper(c));
					seen[t].push_back(_MakeGlobalSymbol(name.c_str()).Get());
				}
			});
	for (std::thread& th : threads)
		th.join();
	for (int t = 1; t < 4; ++t)
		EXPECT_EQ(seen[t], seen[0]);
}
