// KeyValues3 fixtures written as text.
#pragma once

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>

inline KeyValues3 KV(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << text << ": " << error.Get();
	return value;
}

inline const char* MemberText(const KeyValues3& table, const char* name)
{
	const KeyValues3* m = const_cast<KeyValues3&>(table).FindMemberNoHint(name);
	return m ? m->GetString("<not a string>") : "<missing>";
}
