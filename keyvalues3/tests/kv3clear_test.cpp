// Clearing a context gives back everything its values took since the last clear, whichever way they took it, while
// a context of plain values is cleared without walking them; and the symbol table tells apart texts that share
// their first or last bytes.
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>

#include <plinth0/memalloc.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Counts the blocks alive through the process allocator while installed.
class CClearCountingAllocator final : public IProcessAllocator
{
public:
	explicit CClearCountingAllocator(IProcessAllocator* inner) : m_pInner(inner) {}
	void* Alloc(std::size_t size) override
	{
		++m_nLive;
		return m_pInner->Alloc(size);
	}
	void* Realloc(void* block, std::size_t size) override
	{
		if (!block)
			++m_nLive;
		return m_pInner->Realloc(block, size);
	}
	void Free(void* block) override
	{
		if (block)
			--m_nLive;
		m_pInner->Free(block);
	}
	std::size_t GetSize(void* block) override { return m_pInner->GetSize(block); }
	long m_nLive = 0;

private:
	IProcessAllocator* m_pInner;
};

struct ClearAllocatorScope_t
{
	IProcessAllocator* m_pPrevious = g_pMemAlloc;
	CClearCountingAllocator m_Counter{g_pMemAlloc};
	ClearAllocatorScope_t() { g_pMemAlloc = &m_Counter; }
	~ClearAllocatorScope_t() { g_pMemAlloc = m_pPrevious; }
};

void LoadText(KeyValues3* root, const char* body)
{
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(root, &error, body, int(std::strlen(body)), "clear.kv3")) << error.Get();
}

struct ClearCase_t
{
	const char* m_pszName;
	void (*m_pFill)(KeyValues3* root);
};

// Each case gives a value of the context something of its own, after enough plain values to fill a page or two.
const ClearCase_t s_ClearCases[] = {
	{"heap string", [](KeyValues3* root) { root->SetMemberString("s", "a text longer than seven bytes"); }},
	{"blob",
		[](KeyValues3* root)
		{
			const uint8 bytes[3] = {1, 2, 3};
			root->FindOrCreateMember("b")->SetBinaryBlob(bytes, 3);
		}},
	{"typed float array",
		[](KeyValues3* root)
		{
			const float32 values[6] = {1, 2, 3, 4, 5, 6};
			root->SetMemberFloatArray("f", 6, values);
		}},
	{"table record on the heap", [](KeyValues3* root) { root->FindOrCreateMember("t")->SetToTableWithCapacity(40); }},
	{"array record on the heap", [](KeyValues3* root) { root->FindOrCreateMember("a")->SetArrayElementCount(40); }},
	{"value made with its type",
		[](KeyValues3* root)
		{
			KeyValues3* list = root->FindOrCreateMember("l");
			list->SetToEmptyArray();
			list->ArrayAddToTail()->SetString("another text longer than seven");
		}},
	{"text load with a blob", [](KeyValues3* root) { LoadText(root, "{ a = 1 b = #[ 00 01 02 ] c = [ 1, 2 ] }"); }},
	{"binary load with a blob",
		[](KeyValues3* root)
		{
			KeyValues3 source;
			const uint8 bytes[4] = {9, 8, 7, 6};
			source.FindOrCreateMember("blob")->SetBinaryBlob(bytes, 4);
			source.SetMemberInt("n", 5);
			CUtlBuffer binary;
			ASSERT_TRUE(SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &source, nullptr, &binary));
			ASSERT_TRUE(LoadKV3(root, nullptr, static_cast<const char*>(binary.Base()), int(binary.TellPut())));
		}},
	{"symbol texts longer than a pool page",
		[](KeyValues3* root)
		{
			KeyValues3* list = root->FindOrCreateMember("long");
			list->SetArrayElementCount(20);
			for (int i = 0; i < 20; ++i)
			{
				const std::string text(size_t(2100 + 400 * i), char('a' + i));
				list->GetArrayElement(i)->SetStringSymbol(text.data(), int32(text.size()));
			}
		}},
	{"copy of a standalone tree",
		[](KeyValues3* root)
		{
			KeyValues3 source;
			source.SetMemberString("s", "a copied text longer than seven");
			source.FindOrCreateMember("big")->SetToTableWithCapacity(30);
			root->FindOrCreateMember("copy")->CopyFrom(source);
		}},
};

class KV3ClearFreesWhatValuesTook : public ::testing::TestWithParam<ClearCase_t>
{
};

TEST_P(KV3ClearFreesWhatValuesTook, LiveBlocksStayEqualOverRounds)
{
	ClearAllocatorScope_t scope;
	CKeyValues3Context context;
	std::vector<long> liveAfterClear;
	for (int round = 0; round < 5; ++round)
	{
		KeyValues3* root = context.Root();
		KeyValues3* plain = root->FindOrCreateMember("plain");
		plain->SetToEmptyArray();
		for (int i = 0; i < 400; ++i)
			plain->ArrayAddToTail()->SetInt(i);
		GetParam().m_pFill(context.Root());
		ASSERT_FALSE(HasFatalFailure());
		context.Clear();
		liveAfterClear.push_back(scope.m_Counter.m_nLive);
	}
	// The first rounds make the pages and tables the context keeps; later rounds only reuse them, so the live count
	// never climbs past what it was after them (a value whose storage a clear missed adds blocks every round). The
	// count may dip by a block in some rounds (the optimised build frees one page a round early now and then).
	const long kept = std::max(liveAfterClear[1], liveAfterClear[2]);
	EXPECT_LE(liveAfterClear[3], kept) << GetParam().m_pszName;
	EXPECT_LE(liveAfterClear[4], kept) << GetParam().m_pszName;
}

INSTANTIATE_TEST_SUITE_P(Cases, KV3ClearFreesWhatValuesTook, ::testing::ValuesIn(s_ClearCases),
	[](const ::testing::TestParamInfo<ClearCase_t>& info)
	{
		std::string name = info.param.m_pszName;
		for (char& c : name)
		{
			if (c == ' ')
				c = '_';
		}
		return name;
	});

// Metadata of plain values is reset on clear even though no value holds storage of its own: the values made after
// the clear in the same slots start without it.
TEST(KV3Clear, MetadataOfPlainValuesIsReset)
{
	CKeyValues3Context context;
	context.EnableMetadata(true);
	for (int round = 0; round < 3; ++round)
	{
		KeyValues3* root = context.Root();
		for (int i = 0; i < 300; ++i)
		{
			KeyValues3* member = root->SetMemberInt(("m" + std::to_string(i)).c_str(), i);
			KV3MetaData_t* metadata = context.GetMetadata(member);
			ASSERT_NE(metadata, nullptr);
			EXPECT_EQ(metadata->GetMetatextCount(), 0) << "round " << round << ", member " << i;
			EXPECT_EQ(metadata->m_nPosition, 0u) << "round " << round << ", member " << i;
			metadata->SetMetatext(1, "a note");
			metadata->m_nPosition = uint64(i + 1);
		}
		context.Clear();
	}
}

// A context whose values took nothing of their own is cleared and filled again with the same results.
TEST(KV3Clear, PlainTreesReadAgainAfterClear)
{
	CKeyValues3Context context;
	for (int round = 0; round < 3; ++round)
	{
		LoadText(context.Root(), "{ n = 1 d = 2.5 s = \"a symbol text\" t = { x = [ 1, 2, 3 ] } }");
		EXPECT_EQ(context.Root()->GetMemberInt("n"), 1);
		EXPECT_STREQ(context.Root()->GetMemberString("s"), "a symbol text");
		EXPECT_EQ(context.Root()->FindMember("t", nullptr)->FindMember("x", nullptr)->GetArrayElementCount(), 3);
		context.Clear();
		EXPECT_TRUE(context.Root()->IsNull());
		EXPECT_EQ(context.GetUsedValueCount(), 1);
	}
}

// Texts of every length up to past the word-compared range, each a prefix of the next, and texts of one length that
// differ in one byte at each position, stay distinct symbols found again by their exact bytes.
TEST(KV3Symbols, TextsSharingPrefixesOrEndsStayDistinct)
{
	CKV3SymbolTable symbols;
	std::vector<std::string> texts;
	for (int n = 1; n <= 40; ++n)
	{
		texts.push_back(std::string(size_t(n), 'a'));
		for (int p = 0; p < n; ++p)
		{
			std::string changed(size_t(n), 'z');
			changed[size_t(p)] = 'm';
			texts.push_back(changed);
		}
	}
	std::vector<int32> indices;
	for (const std::string& text : texts)
		indices.push_back(symbols.Intern(text.data(), int32(text.size())));
	ASSERT_EQ(symbols.Count(), int32(texts.size()));
	for (size_t i = 0; i < texts.size(); ++i)
	{
		ASSERT_GE(indices[i], 0);
		EXPECT_EQ(symbols.Intern(texts[i].data(), int32(texts[i].size())), indices[i]) << texts[i];
		EXPECT_EQ(symbols.Find(texts[i].data(), int32(texts[i].size())), indices[i]) << texts[i];
		EXPECT_EQ(std::string(symbols.String(indices[i])), texts[i]);
	}
	EXPECT_EQ(symbols.Count(), int32(texts.size()));
	EXPECT_EQ(symbols.Find("aaab", 4), -1);
	EXPECT_EQ(symbols.Find(std::string(41, 'a').c_str(), 41), -1);
	EXPECT_EQ(symbols.Find("aaaaaaaaa", 8), symbols.Find("aaaaaaaa", 8)); // the length given, not the terminator, counts
}

// Texts short and long (past one page of the pool, and either side of a page's size) keep their bytes while more
// are stored after them, and again after the table is emptied and filled with longer or shorter ones than before.
TEST(KV3Symbols, TextsOfEveryPieceSizeKeepTheirBytesOverRounds)
{
	CKV3SymbolTable symbols;
	const size_t roundLengths[3][8] = {
		{1, 30, 2039, 2043, 2044, 3000, 9000, 100},
		{5000, 2, 12000, 2045, 64, 3001, 4000, 2600}, // larger than what the first round kept
		{300, 2100, 7, 2044, 2500, 40, 20000, 3},
	};
	for (int round = 0; round < 3; ++round)
	{
		std::vector<std::string> texts;
		std::vector<int32> indices;
		for (int repeat = 0; repeat < 12; ++repeat)
		{
			for (size_t length : roundLengths[round])
			{
				std::string text(length, char('a' + (repeat + round) % 26));
				text[0] = char('A' + repeat);
				texts.push_back(text);
				indices.push_back(symbols.Intern(text.data(), int32(text.size())));
			}
		}
		for (size_t i = 0; i < texts.size(); ++i)
		{
			ASSERT_GE(indices[i], 0);
			ASSERT_NE(symbols.String(indices[i]), nullptr);
			EXPECT_EQ(std::string(symbols.String(indices[i])), texts[i]) << "round " << round << ", text " << i;
			EXPECT_EQ(symbols.Find(texts[i].data(), int32(texts[i].size())), indices[i]);
		}
		symbols.RemoveAll();
		EXPECT_EQ(symbols.Count(), 0);
		EXPECT_EQ(symbols.Find(texts.back().data(), int32(texts.back().size())), -1);
	}
}

// The text reader recognises member names it has seen by their length and first and last bytes before comparing
// them: names that agree there and differ at any one position in between are distinct members.
TEST(KV3TextNames, NamesDifferingOnlyInTheMiddleStayDistinct)
{
	for (int n : {9, 16, 17, 24, 31, 32, 33, 40})
	{
		std::string body = "{\n";
		std::vector<std::string> names;
		names.push_back(std::string(size_t(n), 'a'));
		for (int p = 1; p + 1 < n; ++p)
		{
			std::string name(size_t(n), 'a');
			name[size_t(p)] = 'b';
			names.push_back(name);
		}
		for (size_t i = 0; i < names.size(); ++i)
			body += names[i] + " = " + std::to_string(i) + "\n";
		body += "}\n";
		CKeyValues3Context context;
		LoadText(context.Root(), body.c_str());
		ASSERT_FALSE(HasFatalFailure()) << n;
		KeyValues3* root = context.Root();
		ASSERT_EQ(root->GetMemberCount(), int(names.size())) << n;
		for (size_t i = 0; i < names.size(); ++i)
		{
			EXPECT_EQ(std::string(root->GetMemberNameText(int(i))), names[i]);
			EXPECT_EQ(root->GetMember(int(i))->GetInt(), int64(i)) << names[i];
		}
	}
}
} // namespace
