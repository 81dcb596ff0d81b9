// The property-panel field of a tile class: label (also the display name), field kind, default text and the two
// callbacks; choice fields add their fixed choices.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

#include <cstdio>

inline MapNodePropertyDescriptor_t MakeTilePanelField(const char* label, int32 kind, const char* defaultText,
	bool (*get)(CMapNode*, void*), bool (*set)(CMapNode*, const void*))
{
	MapNodePropertyDescriptor_t d;
	d.m_pszName = label;
	d.m_EditorInfo.m_nVariableType = kind;
	d.m_EditorInfo.m_DisplayName = label;
	d.m_EditorInfo.m_DefaultText = defaultText;
	d.m_pszDefault = defaultText;
	d.m_pfnGet = get;
	d.m_pfnSet = set;
	return d;
}

// Sets fixed choice i (of the eight) to a value and its label.
inline void SetTilePanelChoice(MapNodePropertyDescriptor_t& d, int i, const char* value, const char* label)
{
	std::snprintf(d.m_FixedChoices[i].m_szValue, sizeof(d.m_FixedChoices[i].m_szValue), "%s", value);
	std::snprintf(d.m_FixedChoices[i].m_szLabel, sizeof(d.m_FixedChoices[i].m_szLabel), "%s", label);
}
