/*
 * Converts between an integer used as a bit set and text made of enumerator names joined by "|",
 * and lists an enum's enumerators for display. An enumerator whose metadata says it is not a flag
 * is ignored in both directions. Writing gathers the remaining enumerators and hands them to one
 * shared loop that consumes bits in list order, so that order decides the text. The overlapping
 * variant sorts the list first.
 */
#include <gamedata/schemaenumtext.h>

#include <keyvalues3/texttokenizer.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <schemasystem/schemabinding.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
SchemaMetadataSetData_t MetadataOf(const SchemaEnumeratorInfoData_t& e)
{
	return {e.m_nMetadataCount, e.m_pMetadata};
}

bool IsNotAFlag(const SchemaEnumeratorInfoData_t& e)
{
	return HasSchemaMetadata(MetadataOf(e), "MEnumeratorIsNotAFlag");
}

const char* FriendlyName(const SchemaEnumeratorInfoData_t& e)
{
	return static_cast<const char*>(FindSchemaMetadata(MetadataOf(e), "MPropertyFriendlyName"));
}

// An enumerator is written only if all its bits are still in remaining, and those bits are then
// removed. With A=1, B=2, AB=3 in that order, value 3 gives "A|B"; with AB first it gives "AB".
// Bits that no enumerator covers are dropped. out must arrive empty, or the first name gets a
// separator before it.
void AppendFlags(const SchemaEnumeratorInfoData_t* const* enumerators, int32 count, int64 value, CBufferString& out)
{
	uint64 remaining = uint64(value);
	for (int32 i = 0; i < count && remaining != 0; ++i)
	{
		const uint64 v = uint64(enumerators[i]->m_nValue);
		// Zero would pass the containment test for every value, so it has its own check.
		if (v == 0 || (v & remaining) != v)
			continue;
		if (!out.IsEmpty())
			out.Append("|");
		out.Append(enumerators[i]->m_pszName);
		remaining &= ~v;
	}
}
} // namespace

// Unknown names and non-flags are skipped, so one recognised token is enough for success. On
// false, *value keeps its old content.
bool ParseFlagsText(const SchemaEnumBinding* schemaEnum, const char* text, bool friendlyNames, int64* value)
{
	if (!text || !*text)
	{
		*value = 0;
		return true;
	}
	if (!schemaEnum)
		return false;
	CTextTokenizer tokenizer(text, "(None)");
	tokenizer.SetBreakChar('|', true);
	int64 result = 0;
	bool any = false;
	TextToken token;
	while (tokenizer.NextToken(&token))
	{
		if (token.Equals("|", true))
			continue;
		const char* t = token.GetText();
		if (!t)
			continue;
		const SchemaEnumeratorInfoData_t* found = nullptr;
		if (friendlyNames)
		{
			const std::size_t n = std::strlen(t);
			for (int32 i = 0; i < schemaEnum->m_nEnumeratorCount && !found; ++i)
			{
				// Only the token's length is compared, so the first enumerator whose friendly name
				// begins with the token is taken.
				const char* friendly = FriendlyName(schemaEnum->m_pEnumerators[i]);
				if (friendly && *friendly && std::strncmp(friendly, t, n) == 0)
					found = &schemaEnum->m_pEnumerators[i];
			}
		}
		else
			found = schemaEnum->FindEnumeratorByName(t);
		if (!found || IsNotAFlag(*found))
			continue;
		result |= found->m_nValue;
		// Tracked apart from result because a matched enumerator may have the value 0.
		any = true;
	}
	if (!any)
		return false;
	*value = result;
	return true;
}

bool FlagsToText(const SchemaEnumBinding* schemaEnum, int64 value, CBufferString& out)
{
	out.Clear();
	if (value == 0)
		return true;
	if (!schemaEnum)
		return false;
	if (HasSchemaMetadata(schemaEnum->GetMetadataSet(), "MEnumFlagsWithOverlappingBits"))
	{
		FlagsToTextOverlapping(schemaEnum, value, out);
		return true;
	}
	CUtlVector<const SchemaEnumeratorInfoData_t*> flags;
	for (int32 i = 0; i < schemaEnum->m_nEnumeratorCount; ++i)
		if (!IsNotAFlag(schemaEnum->m_pEnumerators[i]))
			flags.AddToTail(&schemaEnum->m_pEnumerators[i]);
	AppendFlags(flags.Base(), flags.Count(), value, out);
	return true;
}

bool FlagsToTextOverlapping(const SchemaEnumBinding* schemaEnum, int64 value, CBufferString& out)
{
	out.Clear();
	if (!schemaEnum)
		return false;
	CUtlVector<const SchemaEnumeratorInfoData_t*> flags;
	for (int32 i = 0; i < schemaEnum->m_nEnumeratorCount; ++i)
		if (!IsNotAFlag(schemaEnum->m_pEnumerators[i]))
			flags.AddToTail(&schemaEnum->m_pEnumerators[i]);
	// Enumerators with more bits go first, so a combined name wins over its parts; equal counts
	// keep declaration order.
	std::stable_sort(flags.begin(), flags.end(), [](const SchemaEnumeratorInfoData_t* a, const SchemaEnumeratorInfoData_t* b) {
		return std::popcount(uint64(a->m_nValue)) > std::popcount(uint64(b->m_nValue));
	});
	AppendFlags(flags.Base(), flags.Count(), value, out);
	return true;
}

// Each listed enumerator adds one entry to every list given, so lists of equal length stay aligned
// by index. Any list may be null.
void ListEnumerators(const SchemaEnumBinding* schemaEnum, bool skipSuppressed, CUtlVector<CUtlString>* names,
	CUtlVector<CUtlString>* friendlyNames, CUtlVector<CUtlString>* descriptions, bool append)
{
	if (!append)
	{
		for (CUtlVector<CUtlString>* list : {names, friendlyNames, descriptions})
			if (list)
				list->RemoveAll();
	}
	if (!schemaEnum)
		return;
	for (int32 i = 0; i < schemaEnum->m_nEnumeratorCount; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = schemaEnum->m_pEnumerators[i];
		if (skipSuppressed && HasSchemaMetadata(MetadataOf(e), "MPropertySuppressEnumerator"))
			continue;
		if (names)
			names->AddToTail(CUtlString(e.m_pszName));
		if (friendlyNames)
		{
			const char* friendly = FriendlyName(e);
			friendlyNames->AddToTail(CUtlString(friendly ? friendly : e.m_pszName));
		}
		if (descriptions)
		{
			const char* description = static_cast<const char*>(FindSchemaMetadata(MetadataOf(e), "MPropertyDescription"));
			descriptions->AddToTail(CUtlString(description ? description : ""));
		}
	}
}
