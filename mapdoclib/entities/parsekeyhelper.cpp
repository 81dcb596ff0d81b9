// Typed key parsing with the key, value and node named in every parse error.
#include <mapdoclib/entities/parsekeyhelper.h>

#include "../nodes/mapdoclog.h"

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

namespace
{
// Matches one entity key against a caller's name and converts its text value into a typed
// variable. A caller tries one Parse method after another with different names; true means the key
// matched, not that the value parsed, since the ok flag is not read afterwards. The helper passes
// itself to each text parser, and its ReportError sends the records it is given to the map
// document log as warnings.
constexpr int kParseFlags = PARSE_REPORT_ERRORS;
}

void CParseKeyHelper::ReportError(const ParseErrorRecord_t& record)
{
	const bool hasMessage = record.m_pMessage && *record.m_pMessage;
	CBufferStringN<512> prefix;
	if (FormatErrorPrefix(record, prefix, hasMessage ? ": " : nullptr))
		LoggingSystem_LogDirect(GetMapDocLogChannel(), LS_WARNING, prefix.Get());
	LoggingSystem_LogDirect(GetMapDocLogChannel(), LS_WARNING, hasMessage ? record.m_pMessage : "");
}

bool CParseKeyHelper::DescribeContext(CBufferString& out)
{
	// Zero-filled so that a helper without a node prints an empty id.
	char idPath[256] = {};
	if (m_pNode)
		CMapNode::FormatUniqueIdPath(m_pNode->GetUniqueIdPath(), idPath, sizeof(idPath), '.');
	out.AppendFormat("Parsing key=\"%s\" with value=\"%s\" on MapNode with uniqueID=%s", m_pKey ? m_pKey : "",
		m_pValue ? m_pValue : "", idPath);
	return true;
}

bool CParseKeyHelper::Matches(const char* name) const
{
	// An empty key matches no name, not even an empty one. Case is ignored, so "Origin" matches
	// "origin".
	return m_pKey && *m_pKey && name && Z_stricmp_fast(m_pKey, name) == 0;
}

bool CParseKeyHelper::ParseUint8(const char* name, uint8* out)
{
	if (!Matches(name))
		return false;
	// The old *out goes into the parser with the text, so the caller must initialise it. The other
	// numeric parsers work the same way.
	bool ok = true;
	*out = Z_StringToUint8(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags);
	return true;
}

bool CParseKeyHelper::ParseInt32(const char* name, int32* out)
{
	if (!Matches(name))
		return false;
	bool ok = true;
	*out = Z_StringToInt32(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags);
	return true;
}

bool CParseKeyHelper::ParseUint32(const char* name, uint32* out)
{
	if (!Matches(name))
		return false;
	bool ok = true;
	*out = Z_StringToUint32(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags);
	return true;
}

bool CParseKeyHelper::ParseFloat32(const char* name, float32* out)
{
	if (!Matches(name))
		return false;
	bool ok = true;
	*out = Z_StringToFloat32(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags);
	return true;
}

bool CParseKeyHelper::ParseVector(const char* name, Vector* out)
{
	if (!Matches(name))
		return false;
	bool ok = true;
	*out = Z_StringToVector(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags);
	return true;
}

bool CParseKeyHelper::ParseString(const char* name, CUtlString* out)
{
	// No parser runs here: a matching key with a null value sets the string to empty.
	if (!Matches(name))
		return false;
	*out = m_pValue ? m_pValue : "";
	return true;
}

bool CParseKeyHelper::ParseColor(const char* name, Color* out)
{
	if (!Matches(name))
		return false;
	bool ok = true;
	*out = Z_StringToColor(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags);
	return true;
}

bool CParseKeyHelper::ParseBool(const char* name, bool* out)
{
	if (!Matches(name))
		return false;
	bool ok = true;
	*out = Z_StringToBool(m_pValue ? m_pValue : "", *out, &ok, this, kParseFlags | PARSE_BOOL_WORDS);
	return true;
}
