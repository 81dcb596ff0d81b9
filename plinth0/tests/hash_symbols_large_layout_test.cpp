// The large symbol table's compact index and record lists checked against plain references: every bucket and chain
// neighbour an open hash table of the same hashes would give, every symbol index's text in the order added (texts
// with a zero inside and texts large enough to take pages of their own among them), and the hash itself.
#include <plinth0/murmurhash.h>
#include <plinth0/utlhashtable.h>
#include <plinth0/utlsymbollarge.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace symbols_large_layout
{
// Texts "<prefix><n>" whose hashes agree in their low `bits` bits: in any index of at most 2^bits buckets they share
// one home bucket, so their chain runs far past its home. The hash is fixed, so the search gives the same texts on
// every run.
std::vector<std::string> SameHomeTexts(const char* prefix, int bits, int wanted)
{
	const uint32 mask = (1u << bits) - 1;
	std::vector<std::string> texts;
	char text[64];
	for (int i = 0; int(texts.size()) < wanted && i < 50000000; ++i)
	{
		const int len = std::snprintf(text, sizeof(text), "%s%d", prefix, i);
		if ((CUtlSymbolTableLarge::HashText(text, len) & mask) == 0x155u)
			texts.emplace_back(text);
	}
	return texts;
}

// Adds the texts to a table and to an open hash table of the stored pointers, entered with the same hashes in the
// same order; the table must keep the bucket count of the reference after each add, and at each check put every
// text in the reference's bucket with the reference's chain neighbour.
class CLayoutCheck
{
public:
	void Add(const std::string& text)
	{
		const CUtlSymbolLarge before = m_Table.Find(text.c_str(), int(text.size()));
		const CUtlSymbolLarge symbol = m_Table.AddString(text.c_str(), int(text.size()));
		ASSERT_TRUE(symbol.IsValid());
		if (!before.IsValid())
		{
			m_Reference.InsertNew(symbol.GetHash(), symbol.String());
			m_Stored.emplace(text, m_Table.GetNumStrings() - 1);
		}
		ASSERT_EQ(m_Table.HashBucketCount(), m_Reference.BucketCount()) << text;
	}

	void ExpectSameBuckets(const std::vector<std::string>& absent) const
	{
		for (const auto& [text, index] : m_Stored)
		{
			const char* stored = m_Table.String(index);
			ASSERT_NE(stored, nullptr) << text;
			const uint32 hash = CUtlSymbolLarge(stored).GetHash();
			int referencePrev = -2;
			const int reference = m_Reference.Find(hash, [&](const char* p) { return p == stored; }, &referencePrev);
			ASSERT_GE(reference, 0) << text;
			ASSERT_EQ(m_Table.FindBucket(hash, text.c_str(), int(text.size())), reference) << text;
			int prev = -2;
			ASSERT_EQ(m_Table.FindBucketForSymbol(hash, index, &prev), reference) << text;
			ASSERT_EQ(prev, referencePrev) << text;
		}
		for (const std::string& text : absent)
		{
			if (m_Stored.count(text))
				continue;
			const uint32 hash = CUtlSymbolTableLarge::HashText(text.c_str(), int(text.size()));
			ASSERT_EQ(m_Table.FindBucket(hash, text.c_str(), int(text.size())), -1) << text;
		}
	}

	const CUtlSymbolTableLarge& Table() const { return m_Table; }

private:
	CUtlSymbolTableLarge m_Table;
	CUtlOpenHashTable<const char*> m_Reference;
	std::map<std::string, int> m_Stored; // text -> symbol index
};
} // namespace symbols_large_layout

using namespace symbols_large_layout;

TEST(SymbolTableLargeLayout, BucketsAndChainsAreThoseOfTheOpenHashTable)
{
	// Texts of one home bucket up to 16,384 buckets, mixed into fillers that take the index to 16,384 buckets: the
	// crowded chain's members lie further from home than the compact state can count.
	const std::vector<std::string> crowded = SameHomeTexts("crowd", 14, 160);
	ASSERT_EQ(crowded.size(), 160u);
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::string> m_Texts;
	};
	std::vector<Case_t> cases(3);
	cases[0].m_pName = "names growing the index from nothing, revisited in other cases";
	for (int i = 0; i < 20000; ++i)
	{
		cases[0].m_Texts.push_back("node" + std::to_string(i));
		if (i % 7 == 0)
			cases[0].m_Texts.push_back("NODE" + std::to_string(i / 7));
		if (i % 101 == 0)
			cases[0].m_Texts.push_back("node" + std::to_string(i / 3));
	}
	cases[1].m_pName = "one chain of 160 texts among fillers";
	for (int i = 0; i < 12000; ++i)
	{
		cases[1].m_Texts.push_back("filler" + std::to_string(i));
		if (i % 75 == 0)
			cases[1].m_Texts.push_back(crowded[size_t(i / 75)]);
	}
	cases[2].m_pName = "the crowded chain first, then the fillers";
	cases[2].m_Texts = crowded;
	for (int i = 0; i < 12000; ++i)
		cases[2].m_Texts.push_back("filler" + std::to_string(i));

	std::vector<std::string> absent;
	for (int i = 0; i < 2000; ++i)
		absent.push_back("absent" + std::to_string(i));
	for (const std::string& text : SameHomeTexts("nowhere", 14, 40))
		absent.push_back(text);

	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CLayoutCheck check;
		for (size_t i = 0; i < c.m_Texts.size(); ++i)
		{
			check.Add(c.m_Texts[i]);
			if (i % 4999 == 0)
				check.ExpectSameBuckets(absent);
		}
		check.ExpectSameBuckets(absent);
	}
}

TEST(SymbolTableLargeLayout, EveryIndexGivesItsTextInOrderOfAdding)
{
	// Short and long texts, counted texts with zeros inside (each add stores one afresh), texts that fill pages of
	// their own and repeats that add nothing.
	CUtlSymbolTableLarge table;
	std::vector<const char*> pointers;
	auto add = [&](const char* text, int len)
	{
		const int before = table.GetNumStrings();
		const CUtlSymbolLarge symbol = table.AddString(text, len);
		ASSERT_TRUE(symbol.IsValid());
		if (table.GetNumStrings() != before)
		{
			ASSERT_EQ(table.GetNumStrings(), before + 1);
			pointers.push_back(symbol.String());
		}
	};
	const std::string page(1500, 'p');
	const std::string huge(70000, 'h');
	for (int i = 0; i < 6000; ++i)
	{
		const std::string name = "name" + std::to_string(i);
		add(name.c_str(), int(name.size()));
		if (i % 5 == 0)
		{
			const std::string zeros = "z" + std::to_string(i) + std::string("\0\0tail", 6);
			add(zeros.c_str(), int(zeros.size()));
		}
		if (i % 97 == 0)
		{
			const std::string big = std::to_string(i) + page;
			add(big.c_str(), int(big.size()));
		}
		if (i % 1999 == 0)
		{
			const std::string bigger = std::to_string(i) + huge;
			add(bigger.c_str(), int(bigger.size()));
		}
		if (i % 3 == 0)
		{
			const std::string again = "name" + std::to_string(i / 2);
			add(again.c_str(), int(again.size()));
		}
	}
	ASSERT_EQ(table.GetNumStrings(), int(pointers.size()));
	for (int i = 0; i < table.GetNumStrings(); ++i)
		ASSERT_EQ(table.String(i), pointers[size_t(i)]) << i;
	EXPECT_EQ(table.String(-1), nullptr);
	EXPECT_EQ(table.String(table.GetNumStrings()), nullptr);

	table.Purge();
	EXPECT_EQ(table.GetNumStrings(), 0);
	EXPECT_EQ(table.GetTotalTextSize(), 0);
	EXPECT_EQ(table.String(0), nullptr);
	EXPECT_FALSE(table.Find("name1").IsValid());
	const CUtlSymbolLarge fresh = table.AddString("name1");
	EXPECT_EQ(table.String(0), fresh.String());
	EXPECT_EQ(table.Find("name1"), fresh);
}

TEST(SymbolTableLargeLayout, HashIsMurmurHash2WithTheTableSeed)
{
	// Every tail length, bytes with the high bit set and zeros among them.
	std::string bytes;
	for (int i = 0; i < 80; ++i)
		bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
	bytes[5] = 0;
	for (int start = 0; start < 4; ++start)
		for (int len = 0; start + len <= int(bytes.size()); ++len)
			ASSERT_EQ(CUtlSymbolTableLarge::HashText(bytes.data() + start, len),
				MurmurHash2(bytes.data() + start, len, UTLSYMBOLLARGE_SEED))
				<< start << " " << len;
	EXPECT_EQ(CUtlSymbolTableLarge::HashText("abc", -3), MurmurHash2("abc", 0, UTLSYMBOLLARGE_SEED));
}
