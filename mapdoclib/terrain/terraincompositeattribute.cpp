// The composite layer's dynamic attributes: each reads and writes the member of its name in the layer's
// "shaderAttributes", found through the attribute table instance (a map node).
#include <mapdoclib/terrain/terraincomposite.h>

#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>

#include <cstdio>

namespace
{
// Presents the entries of a composite layer's key-value table as editable attributes, one object
// per entry. Reading, writing, copying and resetting all go through FindMember, which turns an
// instance into its layer and looks the entry up by name on each call, so no pointer into the
// table is kept. When the entry is absent, text reads fall back to the default held here, while
// writes return false. Texture entries differ: their value is an input object inside the
// attribute, handed out as a nested instance.
CMapTerrainLayerComposite* CompositeLayerOfInstance(const HToolAttrTableInstance& instance)
{
	if (!instance.m_pObject || instance.m_nTypeToken != ToolAttrTypeToken("CMapNode"))
		return nullptr;
	// The token vouches only for a CMapNode, so the untyped pointer is cast to that first. The
	// dynamic_cast then gives null for a node of another class.
	return dynamic_cast<CMapTerrainLayerComposite*>(static_cast<CMapNode*>(instance.m_pObject));
}

int CompositeColorChannels(int32 kind)
{
	// Every kind other than COLOR gets 4, so callers must already have narrowed the kind to one of
	// the two color kinds.
	return kind == COMPOSITE_ATTR_COLOR ? 3 : 4;
}
} // namespace

KeyValues3* CCompositeShaderAttribute::FindMember(const HToolAttrTableInstance& instance) const
{
	CMapTerrainLayerComposite* layer = CompositeLayerOfInstance(instance);
	if (!layer || !layer->GetShaderAttributes().IsTable())
		return nullptr;
	return layer->GetShaderAttributes().FindMemberNoHint(GetName());
}

HToolAttrTableInstance CCompositeShaderAttribute::GetSubTableInstance(const HToolAttrTableInstance& instance)
{
	HToolAttrTableInstance sub;
	if (m_nKind != COMPOSITE_ATTR_TEXTURE)
		return sub;
	sub.m_pNotifyRoot = instance.m_pNotifyRoot;
	sub.m_pszTypeName = CTerrainInput::ToolAttrTypeName();
	sub.m_nTypeToken = ToolAttrTypeToken(CTerrainInput::ToolAttrTypeName());
	// The nested instance points into this record, so it is usable only while the record lives. A
	// rebuild of the layer's attributes ends that.
	sub.m_pObject = &m_Input;
	sub.m_pTable = m_Input.GetClassToolAttrTable();
	return sub;
}

bool CCompositeShaderAttribute::IsDefaultValue(const HToolAttrTableInstance& instance, bool* known)
{
	if (known)
		*known = true;
	KeyValues3* member = FindMember(instance);
	// An absent member counts as not default, although known is still set to true.
	return member && member->IsEqual(m_DefaultValue);
}

bool CCompositeShaderAttribute::ResetToDefaultValue(const HToolAttrTableInstance& instance)
{
	KeyValues3* member = FindMember(instance);
	if (!member)
		return false;
	instance.BeginValueChange(this, 0);
	member->CopyFrom(m_DefaultValue);
	instance.EndValueChange(this, 0);
	return true;
}

bool CCompositeShaderAttribute::CopyValue(const HToolAttrTableInstance& from, const HToolAttrTableInstance& to)
{
	KeyValues3* source = FindMember(from);
	KeyValues3* target = FindMember(to);
	if (!source || !target)
		return false;
	// Both instances may lead to the same member. Copying it onto itself is skipped and still
	// counts as success.
	if (source != target)
		target->CopyFrom(*source);
	return true;
}

void CCompositeShaderAttribute::ClearValue(const HToolAttrTableInstance& instance)
{
	CMapTerrainLayerComposite* layer = CompositeLayerOfInstance(instance);
	if (!layer || !layer->GetShaderAttributes().IsTable())
		return;
	layer->GetShaderAttributes().RemoveMemberByName(GetName());
	// The records go with the rebuild: nothing of this one may be touched after it.
	layer->RebuildShaderAttributes();
}

bool CCompositeShaderAttribute::SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags)
{
	KeyValues3* member = FindMember(instance);
	if (!member)
		return false;
	text = text ? text : "";
	// Each case below leaves by break, not return, so that this call is matched by EndValueChange
	// even when the text does not parse.
	instance.BeginValueChange(this, flags);
	switch (m_nKind)
	{
	case COMPOSITE_ATTR_FLOAT: member->SetDoubleFromString(text); break;
	case COMPOSITE_ATTR_FLOAT2: member->SetFloatArrayFromString(2, text); break;
	case COMPOSITE_ATTR_FLOAT3: member->SetFloatArrayFromString(3, text); break;
	case COMPOSITE_ATTR_FLOAT4: member->SetFloatArrayFromString(4, text); break;
	case COMPOSITE_ATTR_INT: member->SetIntFromString(text); break;
	case COMPOSITE_ATTR_BOOL: member->SetBoolFromString(text); break;
	case COMPOSITE_ATTR_COLOR:
	case COMPOSITE_ATTR_COLOR_ALPHA:
	{
		const int n = CompositeColorChannels(m_nKind);
		KeyValues3 parsed;
		int32 c[4] = {0, 0, 0, 255};
		if (parsed.SetIntArrayFromString(n, text))
			parsed.GetIntArray(n, c);
		// Channels are clamped before narrowing, because the cast alone would wrap: 300 becomes
		// 255 instead of 44, and -5 becomes 0 instead of 251. Text that fails to parse leaves
		// opaque black.
		auto byte = [](int32 v) { return uint8(v < 0 ? 0 : (v > 255 ? 255 : v)); };
		member->SetColor(Color(byte(c[0]), byte(c[1]), byte(c[2]), n == 4 ? byte(c[3]) : 255));
		break;
	}
	case COMPOSITE_ATTR_RAW:
	{
		// The text is parsed into a temporary, so a syntax error leaves the stored value as it
		// was.
		KeyValues3 parsed;
		CUtlString error;
		if (LoadKV3Text_NoHeader(&parsed, &error, text))
			member->CopyFrom(parsed);
		break;
	}
	default: break;
	}
	instance.EndValueChange(this, flags);
	return true;
}

void CCompositeShaderAttribute::GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out)
{
	KeyValues3* found = FindMember(instance);
	KeyValues3& value = found ? *found : m_DefaultValue;
	char buffer[128];
	switch (m_nKind)
	{
	case COMPOSITE_ATTR_FLOAT:
		std::snprintf(buffer, sizeof(buffer), "%g", value.GetDouble());
		*out = buffer;
		return;
	case COMPOSITE_ATTR_FLOAT2:
	case COMPOSITE_ATTR_FLOAT3:
	case COMPOSITE_ATTR_FLOAT4:
	{
		CBufferString text;
		// The component count comes from the order of the enum: FLOAT2 lies one past FLOAT, giving
		// 1 + 1 = 2, and FLOAT4 gives 4. These kinds must stay consecutive.
		value.FloatArrayToText(m_nKind - COMPOSITE_ATTR_FLOAT + 1, text);
		*out = text.Get();
		return;
	}
	case COMPOSITE_ATTR_INT:
		std::snprintf(buffer, sizeof(buffer), "%d", value.GetInt32());
		*out = buffer;
		return;
	case COMPOSITE_ATTR_BOOL: *out = value.GetBool() ? "true" : "false"; return;
	case COMPOSITE_ATTR_COLOR:
	case COMPOSITE_ATTR_COLOR_ALPHA:
	{
		const Color c = value.GetColor();
		// Alpha is written only for the kind that reads it back, so the text has as many numbers
		// as SetValueFromString parses.
		if (m_nKind == COMPOSITE_ATTR_COLOR)
			std::snprintf(buffer, sizeof(buffer), "%d %d %d", c.r(), c.g(), c.b());
		else
			std::snprintf(buffer, sizeof(buffer), "%d %d %d %d", c.r(), c.g(), c.b(), c.a());
		*out = buffer;
		return;
	}
	case COMPOSITE_ATTR_RAW:
	{
		CUtlString error;
		if (!SaveKV3Text_NoHeader(&value, &error, out))
			*out = "";
		return;
	}
	default: *out = ""; return;
	}
}

const ToolAttrRange_t<int32>* CCompositeShaderAttribute::GetIntRange()
{
	// Equal or reversed bounds mean that the attribute has no range.
	if (m_nKind != COMPOSITE_ATTR_INT || !(m_nIntMin < m_nIntMax))
		return nullptr;
	m_IntRange.m_Min = m_nIntMin;
	m_IntRange.m_Max = m_nIntMax;
	// The result points at a member that is refilled on each call, so it must not outlive this
	// record.
	return &m_IntRange;
}

const ToolAttrRange_t<float32>* CCompositeShaderAttribute::GetFloatRange()
{
	// The comparison is negated so that a NaN bound also yields no range.
	if (m_nKind != COMPOSITE_ATTR_FLOAT || !(m_flFloatMax > m_flFloatMin))
		return nullptr;
	m_FloatRange.m_Min = m_flFloatMin;
	m_FloatRange.m_Max = m_flFloatMax;
	return &m_FloatRange;
}
