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
