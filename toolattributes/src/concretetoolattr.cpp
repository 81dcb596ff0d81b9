/*
 * Logs a refused nested modification and answers text edit-context queries. The answer goes
 * through the code pairs first and the key-name pairs second, and the first match fills the query
 * and ends the search. A query of another kind, or one whose context is in neither list, stays as
 * it came.
 */
#include <toolattributes/concretetoolattr.h>

#include <plinth0/logging.h>

void ToolAttrWarnNestedModify(const IBaseToolAttr* attribute)
{
	Log_Warning(LOG_GENERAL, "Tool attribute \"%s\": a second modification was opened while one is open; refused\n",
		attribute ? attribute->GetName() : "");
}

void ToolAttrAnswerEditContext(CToolEditContextQuery_Base* query, const CUtlVector<ToolAttrEditContextPair_t>& code,
	const CUtlVector<ToolAttrEditContextPair_t>& keyNames)
{
	auto* textQuery = dynamic_cast<CToolEditContextQuery_String*>(query);
	if (!textQuery)
		return;
	for (const ToolAttrEditContextPair_t& pair : code)
	{
		if (_MakeGlobalSymbol(pair.m_pszContext) == textQuery->m_RequestedContext)
		{
			textQuery->m_nAnswerKind = CToolEditContextQuery_String::ANSWER_CODE;
			textQuery->m_sAnswerType = "code";
			textQuery->m_sAnswerText = pair.m_pszValue;
			return;
		}
	}
	// Reached only when no code pair matched, so code wins for a context that stands in both
	// lists.
	for (const ToolAttrEditContextPair_t& pair : keyNames)
	{
		if (_MakeGlobalSymbol(pair.m_pszContext) == textQuery->m_RequestedContext)
		{
			textQuery->m_sKeyText = "";
			textQuery->m_sKeyText = pair.m_pszValue;
			textQuery->m_KeyToken = CUtlStringToken(pair.m_pszValue);
			textQuery->m_nAnswerKind = CToolEditContextQuery_String::ANSWER_KEY_NAME;
			return;
		}
	}
}
