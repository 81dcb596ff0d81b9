// Class questions of the entity code and the report of cut texts.
#include "mapentityclass.h"

#include "../nodes/mapdoclog.h"

#include <plinth0/bufferstring.h>
#include <toolrenderutils/bonepose.h>

#include <cstring>

bool ClassMetadataBool(const CGameDataClass* gameClass, const char* member)
{
	if (!gameClass)
		return false;
	// The cast is there because the metadata comes back const while the lookup is called on a
	// non-const object; nothing is written through it.
	KeyValues3* value = const_cast<KeyValues3&>(gameClass->GetMetaData()).FindMemberNoHint(member);
	return value && value->GetBool(false);
}

bool VariableRebuildsHelpers(const CGameDataVariable* variable)
{
	switch (variable->GetType())
	{
	case GDVT_RESOURCE:
	// Both resource kinds count only with the model type code, so a key naming another kind of
	// asset answers false.
	case GDVT_RESOURCE_NAME: return variable->GetResourceTypeCode() == kModelResourceTypeCode;
	case GDVT_GAMEUNITCLASS:
	case GDVT_GAMEITEMCLASS:
	case GDVT_ZDATA_CHOICE:
	case GDVT_SUBCLASS_CHOICE: return true;
	default: return false;
	}
}

void ReportCutText(const CMapNode* node, const char* what, const char* text, int maxLength)
{
	// A text of exactly maxLength passes silently: a 260-byte buffer gives 259, so 259 characters
	// are fine and 260 are reported.
	if (!text || int(std::strlen(text)) <= maxLength)
		return;
	// Prints just the part that is kept, with -1 for a null node. The caller still has to make the
	// cut itself.
	Log_Warning(GetMapDocLogChannel(), "Entity (node id %d): %s \"%.*s...\" is longer than %d characters and was cut\n",
		node ? node->GetNodeID() : -1, what, maxLength, text, maxLength);
}

bool BonePoseToText(const CMapNode* node, CUtlString* out)
{
	const CBonePose* pose = node ? node->GetBonePose() : nullptr;
	// Without a pose out keeps its old value; a pose with no bones gives an empty text and true.
	if (!pose)
		return false;
	CBufferStringN<1024> text;
	for (int i = 0; i < pose->GetBoneCount(); ++i)
	{
		const float* v = pose->GetBoneTransform(i).m_Values;
		text.AppendFormat("%s%s %g %g %g %g %g %g %g %g", i ? ", " : "", pose->GetBoneName(i) ? pose->GetBoneName(i) : "",
			v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
	}
	*out = text.Get();
	return true;
}
