// Symbols looked up by text: a lookup may remember texts by where they lie, so the same place holding other text,
// and more texts than it remembers, must still give each text its own symbol.
#include "dmtestfixture.h"

#include <cstdio>
#include <cstring>

TEST_F(DataModelTest, ABufferRewrittenWithOtherTextGivesEachTextItsSymbol)
{
	char buffer[32];
	const char* const texts[] = {"nodeID", "referenceID", "children", "nodeID", "a text never interned before"};
	for (const char* text : texts)
	{
		SCOPED_TRACE(text);
		std::snprintf(buffer, sizeof(buffer), "%s", text);
		const std::string copy = text;
		if (std::strcmp(text, "a text never interned before") == 0)
		{
			// Only found once interned, even though the buffer last held an interned text.
			EXPECT_FALSE(g_pDataModel->FindSymbol(buffer).IsValid());
			EXPECT_FALSE(g_pDataModel->FindSymbol(copy.c_str()).IsValid());
		}
		const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(buffer);
		ASSERT_TRUE(symbol.IsValid());
		EXPECT_STREQ(symbol.String(), text);
		EXPECT_EQ(g_pDataModel->GetSymbol(copy.c_str()), symbol);
		EXPECT_EQ(g_pDataModel->FindSymbol(buffer), symbol);
	}
}

TEST_F(DataModelTest, ManyTextsAskedInTurnKeepTheirOwnSymbols)
{
	// More texts than any small memo holds, each asked through its own lasting storage, twice over.
	std::vector<std::string> texts;
	for (int i = 0; i < 600; ++i)
		texts.push_back("symbol_lookup_" + std::to_string(i));
	std::vector<CUtlSymbolLarge> symbols;
	for (const std::string& text : texts)
		symbols.push_back(g_pDataModel->GetSymbol(text.c_str()));
	for (int round = 0; round < 2; ++round)
	{
		for (size_t i = 0; i < texts.size(); ++i)
		{
			ASSERT_EQ(g_pDataModel->FindSymbol(texts[i].c_str()), symbols[i]) << texts[i];
			ASSERT_EQ(g_pDataModel->GetSymbol(texts[i].c_str()), symbols[i]) << texts[i];
			ASSERT_STREQ(symbols[i].String(), texts[i].c_str());
		}
	}
	for (size_t i = 1; i < symbols.size(); ++i)
		EXPECT_NE(symbols[i], symbols[i - 1]);
}

TEST_F(DataModelTest, AnEmptyTextIsTheNullSymbolWhereverItLies)
{
	// Empty texts at several places (a literal, a buffer, a string's storage): none is interned, none is remembered.
	char buffer[8] = {};
	const std::string empty;
	const char* const texts[] = {"", buffer, empty.c_str(), nullptr};
	// The texts the elements below intern (their type and their name attribute's) are interned first.
	const CUtlSymbolLarge type = g_pDataModel->GetSymbol("DmElement");
	g_pDataModel->GetSymbol("name");
	const int countBefore = g_pDataModel->GetSymbolCount();
	for (int round = 0; round < 2; ++round)
	{
		for (const char* text : texts)
		{
			EXPECT_FALSE(g_pDataModel->GetSymbol(text).IsValid());
			EXPECT_FALSE(g_pDataModel->FindSymbol(text).IsValid());
		}
	}
	EXPECT_EQ(g_pDataModel->GetSymbolCount(), countBefore);
	// The buffer later holding a real text gives that text's symbol.
	std::snprintf(buffer, sizeof(buffer), "%s", "later");
	const CUtlSymbolLarge later = g_pDataModel->GetSymbol(buffer);
	ASSERT_TRUE(later.IsValid());
	EXPECT_STREQ(later.String(), "later");

	// Elements made with no name, by text and by symbol, carry the null name symbol and read back "".
	const DmElementHandle_t handles[] = {g_pDataModel->CreateElement("DmElement", "", DMFILEID_INVALID, nullptr),
		g_pDataModel->CreateElement("DmElement", nullptr, DMFILEID_INVALID, nullptr),
		g_pDataModel->CreateElement(type, CUtlSymbolLarge(), DMFILEID_INVALID, nullptr)};
	for (const DmElementHandle_t handle : handles)
	{
		const CDmElement* pElement = g_pDataModel->GetElement(handle);
		ASSERT_NE(pElement, nullptr);
		EXPECT_FALSE(pElement->GetNameSymbol().IsValid());
		EXPECT_STREQ(pElement->GetName(), "");
		g_pDataModel->DestroyElement(handle);
	}
	EXPECT_EQ(g_pDataModel->GetSymbolCount(), countBefore + 1);
}
