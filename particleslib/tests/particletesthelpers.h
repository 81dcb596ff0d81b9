// KeyValues3 fixtures written as text, and text searches over what was logged.
#pragma once

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>

#include <string>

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

// How many times what stands in text (overlapping finds count).
inline int32 Count(const std::string& text, const std::string& what)
{
	int32 n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		++n;
	return n;
}
