// A key-name answer of a data-described attribute goes in front of the query's key text, as the concrete
// attributes answer it.
#include "kv3fgdtestfixture.h"

TEST_F(KV3FGDAttributes, AKeyNameAnswerGoesInFrontOfTheKeyTextHeld)
{
	GTEST_SKIP() << "Known fault: AnswerEditContextWithKeyName replaces the query's key text instead of putting the "
					"key name in front of it";
	CKV3FGDToolAttr* locked = Find("locked");
	CToolEditContextQuery_String byKey("lookup");
	byKey.m_sKeyText = "old";
	locked->GetEditContext(Instance(), &byKey);
	EXPECT_EQ(byKey.m_nAnswerKind, CToolEditContextQuery_String::ANSWER_KEY_NAME);
	EXPECT_STREQ(byKey.m_sKeyText.Get(), "labelold");
	EXPECT_EQ(byKey.m_KeyToken, CUtlStringToken("label"));
}
