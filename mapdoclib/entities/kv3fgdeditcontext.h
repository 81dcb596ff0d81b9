// Answering a text edit-context query with the name of a key.
#pragma once

#include <toolattributes/toolattrtypes.h>

// The answer replaces the key text and carries its string token.
inline void AnswerEditContextWithKeyName(CToolEditContextQuery_String& query, const char* keyName)
{
	query.m_nAnswerKind = CToolEditContextQuery_String::ANSWER_KEY_NAME;
	query.m_sKeyText = keyName;
	query.m_KeyToken = CUtlStringToken(keyName);
}
