// The large symbol table checked against a plain map of the texts it was given: every add and every look-up of a
// table of texts (case variants, prefixes, counted lengths, texts whose hashes share the bits the index keeps,
// thousands of names that grow the index from nothing) must answer what the map says.
#include <plinth0/utlsymbollarge.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr uint32 kIndexedHashBits = 0x3fffffffu;

// A plain model of interning: the pointer handed out for each distinct text, in the order they came.
class CInternModel
{
public:
	// Adds text to both the table and the model and checks that they agree.
	void Add(CUtlSymbolTableLarge& table, const std::string& text)
	{
		SCOPED_TRACE("adding \"" + text + "\"");
		const CUtlSymbolLarge before = table.Find(text.c_str(), int(text.size()));
		const auto known = m_Symbols.find(text);
		EXPECT_EQ(before.String(), known == m_Symbols.end() ? "" : known->second);

		// A copy in a buffer of its own, so that equal bytes, not an equal pointer, must find the symbol.
		const std::string copy = text;
		const CUtlSymbolLarge symbol = table.AddString(copy.c_str(), int(copy.size()));
		ASSERT_TRUE(symbol.IsValid());
		EXPECT_EQ(std::string(symbol.String()), text);
		EXPECT_EQ(symbol.GetHash(), CUtlSymbolTableLarge::HashText(text.c_str(), int(text.size())));
		if (known == m_Symbols.end())
		{
			m_Symbols.emplace(text, symbol.String());
			m_nTotal += int(text.size()) + 1;
		}
		else
			EXPECT_EQ(symbol.String(), known->second);
		EXPECT_EQ(table.GetNumStrings(), int(m_Symbols.size()));
		EXPECT_EQ(table.GetTotalTextSize(), m_nTotal);
	}

	// Every text of the model is found at its own pointer; each text of absent is not found.
	void ExpectAllFound(const CUtlSymbolTableLarge& table, const std::vector<std::string>& absent) const
	{
		for (const auto& [text, pointer] : m_Symbols)
		{
			ASSERT_EQ(table.Find(text.c_str(), int(text.size())).String(), pointer) << text;
			// Under the stored hash, only the exact bytes match: not a prefix, not the text with a byte more.
			const uint32 hash = CUtlSymbolLarge(pointer).GetHash();
			const std::string longer = text + "x";
			ASSERT_GE(table.FindBucket(hash, text.c_str(), int(text.size())), 0) << text;
			ASSERT_EQ(table.FindBucket(hash, text.c_str(), int(text.size()) - 1), -1) << text;
			ASSERT_EQ(table.FindBucket(hash, longer.c_str(), int(longer.size())), -1) << text;
		}
		for (const std::string& text : absent)
			if (!m_Symbols.count(text))
			{
				ASSERT_FALSE(table.Find(text.c_str(), int(text.size())).IsValid()) << text;
			}
	}

	size_t Size() const { return m_Symbols.size(); }

private:
	std::map<std::string, const char*> m_Symbols;
	int m_nTotal = 0;
};

// Pairs of distinct texts "<prefix><n>" whose hashes agree in every bit the index keeps, so that only the text (or
// the full hash) tells them apart. The hash is fixed, so the search finds the same pairs on every run.
std::vector<std::pair<std::string, std::string>> IndexedHashCollisions(const char* prefix, int count)
{
	std::vector<std::pair<uint32, std::string>> hashed;
	hashed.reserve(size_t(count));
	char text[64];
	for (int i = 0; i < count; ++i)
	{
		const int len = std::snprintf(text, sizeof(text), "%s%d", prefix, i);
		hashed.emplace_back(CUtlSymbolTableLarge::HashText(text, len) & kIndexedHashBits, text);
	}
	std::sort(hashed.begin(), hashed.end());
	std::vector<std::pair<std::string, std::string>> pairs;
	for (size_t i = 1; i < hashed.size(); ++i)
		if (hashed[i].first == hashed[i - 1].first)
			pairs.emplace_back(hashed[i - 1].second, hashed[i].second);
	return pairs;
}
} // namespace

TEST(SymbolTableLargeModel, TableOfTextsAgreesWithAPlainMap)
{
	const std::vector<std::string> texts = {
		"abc", "ABC", "Abc", "abC", "a", "ab", "abcd", "abc", "b", "origin", "Origin", "ORIGIN", "origin",
		"node1", "node10", "node100", "node1", std::string(300, 'q'), std::string(301, 'q'), "x y", "x\ty", "\xc3\xa9t\xc3\xa9",
		"ABC", "a", "name with spaces at the end   ", "name with spaces at the end",
	};
	// Counted texts that are prefixes of their buffer: only the counted bytes are interned.
	const std::vector<std::pair<const char*, int>> counted = {{"abcdef", 3}, {"abcdef", 4}, {"originX", 6}, {"qq", 1}};
	const std::vector<std::string> absent = {"abcde", "aBc", "ABc", "c", "node", "node1000", "Q", "x", "origi"};

	for (const int initialCapacity : {0, 1, 16})
	{
		SCOPED_TRACE("initial capacity " + std::to_string(initialCapacity));
		CUtlSymbolTableLarge table(initialCapacity);
		CInternModel model;
		for (const std::string& text : texts)
			model.Add(table, text);
		for (const auto& [buffer, len] : counted)
		{
			model.Add(table, std::string(buffer, size_t(len)));
			EXPECT_EQ(table.AddString(buffer, len), table.Find(std::string(buffer, size_t(len)).c_str()));
		}
		model.ExpectAllFound(table, absent);
		EXPECT_EQ(model.Size(), 22u); // of the counted texts only "q" is new
	}
}

TEST(SymbolTableLargeModel, TextsWhoseIndexedHashBitsCollideStayApart)
{
	const auto pairs = IndexedHashCollisions("node", 200000);
	ASSERT_GE(pairs.size(), 3u) << "the search range holds too few colliding names to show anything";
	// Some pairs agree in all 32 bits, so that not even the full hash stored before the text tells them apart.
	int fullCollisions = 0;
	for (const auto& [first, second] : pairs)
	{
		ASSERT_NE(first, second);
		fullCollisions += CUtlSymbolTableLarge::HashText(first.c_str(), int(first.size())) ==
			CUtlSymbolTableLarge::HashText(second.c_str(), int(second.size()));
	}
	EXPECT_GE(fullCollisions, 1);

	// Each pair added in both orders, with the second text also looked up before it is added.
	for (const bool secondFirst : {false, true})
	{
		CUtlSymbolTableLarge table;
		CInternModel model;
		std::vector<std::string> all;
		for (const auto& [first, second] : pairs)
		{
			model.Add(table, secondFirst ? second : first);
			ASSERT_FALSE(table.Find((secondFirst ? first : second).c_str()).IsValid());
			model.Add(table, secondFirst ? first : second);
			all.push_back(first);
			all.push_back(second);
		}
		// Again, after the index has grown past every pair's first position.
		for (int i = 0; i < 5000; ++i)
			model.Add(table, "filler" + std::to_string(i));
		for (const std::string& text : all)
			model.Add(table, text);
		model.ExpectAllFound(table, all);
	}
}

TEST(SymbolTableLargeModel, GrowthFromNothingKeepsEverySymbol)
{
	// Names alike in case and prefix, added in an order that revisits earlier ones while the index doubles.
	CUtlSymbolTableLarge table;
	CInternModel model;
	std::vector<std::string> absent;
	for (int i = 0; i < 20000; ++i)
	{
		model.Add(table, "node" + std::to_string(i));
		if (i % 7 == 0)
			model.Add(table, "NODE" + std::to_string(i / 7));
		if (i % 101 == 0)
			model.Add(table, "node" + std::to_string(i / 3));
		absent.push_back("Node" + std::to_string(i));
	}
	EXPECT_EQ(model.Size(), 20000u + 20000u / 7 + 1);
	model.ExpectAllFound(table, absent);
	// The index keeps at most three quarters of its buckets in use.
	EXPECT_GE(int64(table.HashBucketCount()) * 3, int64(table.GetNumStrings()) * 4);
}

TEST(SymbolTableLargeModel, TextWithAZeroInsideIsStoredAgainButIndexedOnce)
{
	// The index compares stored texts up to their zero, so a counted text with a zero inside is never found by its
	// own bytes: each add stores it afresh, and the chain keeps only the first record of that text.
	const char withZero[] = {'a', 'b', '\0', 'x'};
	CUtlSymbolTableLarge table;
	const CUtlSymbolLarge first = table.AddString(withZero, 4);
	ASSERT_TRUE(first.IsValid());
	const uint32 hash = first.GetHash();
	const int indexed = table.FindBucketForSymbol(hash, 0);
	ASSERT_GE(indexed, 0);
	const CUtlSymbolLarge second = table.AddString(withZero, 4);
	EXPECT_NE(first, second);
	EXPECT_EQ(table.GetNumStrings(), 2);
	EXPECT_EQ(table.GetTotalTextSize(), 10);
	// Had the second record entered the index, it would head the chain and be met first.
	EXPECT_EQ(table.FindBucketForSymbol(hash, 0), indexed);
	EXPECT_EQ(table.FindBucketForSymbol(hash, 1), indexed);
	// However often it comes, the index keeps the one entry: it stays as small as with one text.
	CUtlSymbolTableLarge single;
	single.AddString("ab");
	for (int i = 0; i < 200; ++i)
		table.AddString(withZero, 4);
	EXPECT_EQ(table.GetNumStrings(), 202);
	EXPECT_EQ(table.HashBucketCount(), single.HashBucketCount());
	// "ab" has a hash of its own and is a symbol of its own.
	const CUtlSymbolLarge ab = table.AddString("ab");
	EXPECT_NE(ab, first);
	EXPECT_EQ(table.Find("ab"), ab);
}
