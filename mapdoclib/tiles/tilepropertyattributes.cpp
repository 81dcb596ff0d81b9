// The tile property set seen as dynamic attributes of its owner ("height#corner2", "tile requirements#height#tile"):
// their names, values, editor descriptions and choice lists, and the editor helpers the properties ask for.
#include <mapdoclib/tiles/tilepropertyset.h>

#include <gamedata/gamedataclass.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptileset.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

namespace
{
// The array reference in the signature lets only 32-character buffers through, so sizeof sees the
// real size and longer text is cut to 31 characters plus the terminator. Null text becomes an
// empty string.
void CopyChoiceText(char (&out)[32], const char* text)
{
	std::snprintf(out, sizeof(out), "%s", text ? text : "");
}
} // namespace

// Names ------------------------------------------------------------------------------------------------------------------

void CTilePropertySet::ParseAttributeName(const char* name, CUtlString* property, int32* component) const
{
	*component = TILE_COMPONENT_TILE;
	if (!name)
	{
		*property = "";
		return;
	}
	// With the prefix "tile requirements" (17 characters), "tile requirements#height#corner2" is
	// read from offset 18 as "height#corner2", giving the property "height" and component 3. The
	// shorter "height#edge1" is read from its start. Because the prefix must be strictly shorter
	// than the name, the skip lands at most on the terminator and not beyond it.
	const int32 prefixLength = m_Prefix.Length();
	const char* rest = name;
	// A name longer than the prefix loses the prefix and its separator, whether or not it starts with them.
	if (prefixLength > 0 && prefixLength < static_cast<int32>(std::strlen(name)))
		rest = name + prefixLength + 1;
	const char* separator = std::strchr(rest, '#');
	if (!separator)
	{
		*property = name;
		return;
	}
	property->Set(rest, static_cast<int>(separator - rest));
	// An unknown component word is not an error: it falls back to the whole tile, so callers get
	// an index that is valid for the component table.
	const int32 found = FindTileComponentByName(separator + 1);
	*component = found >= 0 ? found : TILE_COMPONENT_TILE;
}

// Builds the form that ParseAttributeName takes apart, so the separators in both must change
// together. Without a prefix, "height" and component 6 give "height#edge1". A component outside
// the table is written as "tile", and the result is cut at 255 characters.
void CTilePropertySet::FormatAttributeName(const char* property, int32 component, CUtlString* out) const
{
	const TileComponentInfo_t* info = GetTileComponentInfo(component);
	const char* componentName = info ? info->m_pszName : "tile";
	char text[256];
	if (m_Prefix.Length() > 0)
		std::snprintf(text, sizeof(text), "%s#%s#%s", m_Prefix.Get(), property ? property : "", componentName);
	else
		std::snprintf(text, sizeof(text), "%s#%s", property ? property : "", componentName);
	*out = text;
}

// Dynamic attributes ----------------------------------------------------------------------------------------------------------

bool CTilePropertySet::HasDynamicAttribute(const char* name) const
{
	CUtlString property;
	int32 component;
	ParseAttributeName(name, &property, &component);
	// Only the property part decides. The component was already replaced by the tile if it was
	// unknown, and the property's own component kinds are not consulted here.
	return FindTileSetProperty(property.Get()) != nullptr;
}

// Appends to the caller's list without clearing it, so names from several sources can be gathered
// in one vector. Without a tile set nothing is added.
void CTilePropertySet::GetDynamicAttributeNames(CUtlVector<CUtlString>* out) const
{
	CMapTileSet* tileSet = GetTileSet();
	if (!tileSet)
		return;
	CUtlVector<CTileSetProperty*> properties;
	tileSet->GetProperties(0, m_nMode, 2, &properties);
	for (CTileSetProperty* property : properties)
	{
		const int32 flags = property->GetComponentTypeFlags();
		for (int32 component = 0; component < TILE_COMPONENT_COUNT; ++component)
		{
			// One kind bit covers a group of components: a property with only the corner bit
			// yields four names, "height#corner0" to "height#corner3", and one with the tile and
			// edge bits yields five.
			if (!(flags & GetTileComponentInfo(component)->m_nKindBit))
				continue;
			CUtlString name;
			FormatAttributeName(property->GetName(), component, &name);
			out->AddToTail(name);
		}
	}
}

bool CTilePropertySet::SetDynamicAttributeValue(const char* name, const char* value)
{
	CUtlString property;
	int32 component;
	ParseAttributeName(name, &property, &component);
	// The attribute is known by its definition in the tile set, not by a stored entry, so a
	// property that was never set can be written here. SetValue then returns false for a value the
	// tile set does not allow.
	if (!FindTileSetProperty(property.Get()))
		return false;
	return SetValue(property.Get(), component, value);
}

bool CTilePropertySet::ResetDynamicAttribute(const char* name)
{
	CTileSetProperty* definition = FindTileSetProperty(name);
	if (!definition)
		return false;
	SetValue(definition->GetName(), TILE_COMPONENT_TILE, definition->GetDefaultValue());
	return true;
}

bool CTilePropertySet::GetDynamicAttributeValueAsString(const char* name, CUtlString* out) const
{
	CUtlString property;
	int32 component;
	ParseAttributeName(name, &property, &component);
	if (!FindTileSetProperty(property.Get()))
		return false;
	// A property without a stored entry still succeeds and reports the tile set's default. On
	// failure the output string is left untouched.
	const char* value = GetValue(property.Get(), component);
	*out = value ? value : "";
	return true;
}

bool CTilePropertySet::GetDynamicAttributeInfo(const char* name, MapNodeAttributeDescription_t* out) const
{
	CUtlString property;
	int32 component;
	ParseAttributeName(name, &property, &component);
	if (!FindTileSetProperty(property.Get()))
		return false;
	out->m_nVariableType = 5;
	out->m_DefaultText = "";
	return true;
}

bool CTilePropertySet::GetDynamicAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out) const
{
	CUtlString property;
	int32 component;
	ParseAttributeName(name, &property, &component);
	CTileSetProperty* definition = FindTileSetProperty(property.Get());
	if (!definition)
		return false;
	// A property that applies to the tile alone is shown directly under the prefix. With other
	// kinds it gets its own group, and its components become the fields: "height" with component 3
	// appears as "Top Right Corner" in the group "tile requirements/height".
	if (definition->GetComponentTypeFlags() == TILE_COMPONENT_BIT_TILE)
	{
		out->m_DisplayName = definition->GetName();
		out->m_Group = GetPrefix();
	}
	else
	{
		char group[256];
		if (m_Prefix.Length() > 0)
			std::snprintf(group, sizeof(group), "%s/%s", m_Prefix.Get(), definition->GetName());
		else
			std::snprintf(group, sizeof(group), "%s", definition->GetName());
		out->m_Group = group;
		out->m_DisplayName = GetTileComponentInfo(component)->m_pszDisplayName;
	}
	out->m_nVariableType = 5;
	out->m_nEditorKind = 2;
	out->m_nChoiceCount = definition->GetValueCount();
	out->m_bAllowLinking = false;
	out->m_DefaultText = definition->GetDefaultValue();
	CUtlString current;
	const bool hasValue = GetDynamicAttributeValueAsString(name, &current);
	// The comparison ignores case and looks at the text alone, so a stored entry that equals the
	// default also counts as default.
	out->m_bIsDefault = !hasValue || Z_stricmp_fast(current.Get() ? current.Get() : "", definition->GetDefaultValue()) == 0;
	return true;
}

// Lists every plain value, then every negated one, then the wildcard, which is 2n + 1 choices. For
// the values "low" and "high" that is "low", "high", "~low", "~high" and "*". These prefixes are
// the ones IsTilePropertyValueAllowed understands, so the two must stay in step.
bool CTilePropertySet::GetDynamicAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) const
{
	CUtlString property;
	int32 component;
	ParseAttributeName(name, &property, &component);
	CTileSetProperty* definition = FindTileSetProperty(property.Get());
	if (!definition)
		return false;
	out->RemoveAll();
	const int32 count = definition->GetValueCount();
	for (int32 i = 0; i < count; ++i)
	{
		// The reference points into the vector's storage and may dangle once the vector grows, so
		// each choice is filled before the next one is added.
		MapNodeAttributeChoice_t& choice = out->Element(out->AddToTail());
		CopyChoiceText(choice.m_szValue, definition->GetValue(i));
		CopyChoiceText(choice.m_szLabel, definition->GetValue(i));
	}
	for (int32 i = 0; i < count; ++i)
	{
		MapNodeAttributeChoice_t& choice = out->Element(out->AddToTail());
		std::snprintf(choice.m_szValue, sizeof(choice.m_szValue), "~%s", definition->GetValue(i));
		std::snprintf(choice.m_szLabel, sizeof(choice.m_szLabel), "Not %s", definition->GetValue(i));
	}
	MapNodeAttributeChoice_t& any = out->Element(out->AddToTail());
	CopyChoiceText(any.m_szValue, "*");
	CopyChoiceText(any.m_szLabel, "* - Match Any");
	return true;
}

// Helpers ---------------------------------------------------------------------------------------------------------------

void CTilePropertySet::RebuildPropertyHelpers(int32 flags)
{
	CMapTileSet* tileSet = m_pOwner ? GetTileSet() : nullptr;
	if (!tileSet)
		return;
	CUtlVector<CTileSetProperty*> properties;
	tileSet->GetProperties(0, m_nMode, 2, &properties);
	for (CTileSetProperty* property : properties)
	{
		const char* helperName = property->GetHelperName();
		// An empty helper name means the property asks for no helper. The pointer itself must not
		// be null, as its first character is read unchecked.
		if (!helperName[0])
			continue;
		const int32 kinds = property->GetComponentTypeFlags();
		for (int32 component = 0; component < TILE_COMPONENT_COUNT; ++component)
		{
			const TileComponentInfo_t* info = GetTileComponentInfo(component);
			if (!(kinds & info->m_nKindBit))
				continue;
			// The parameters are positional: set index, property name, component name, offset,
			// then colour as four integers. An empty property name is left out, which moves the
			// later ones forward by one.
			CGameDataHelper description;
			description.m_Name = helperName;
			char text[64];
			std::snprintf(text, sizeof(text), "%i", m_nIndex);
			description.m_Parameters.AddToTail(CUtlString(text));
			const char* propertyName = property->GetName();
			if (propertyName && propertyName[0])
				description.m_Parameters.AddToTail(CUtlString(propertyName));
			description.m_Parameters.AddToTail(CUtlString(info->m_pszName));
			std::snprintf(text, sizeof(text), "%f", property->GetHelperOffset());
			description.m_Parameters.AddToTail(CUtlString(text));
			const Color color = property->GetHelperColor();
			std::snprintf(text, sizeof(text), "%i %i %i %i", color.r(), color.g(), color.b(), color.a());
			description.m_Parameters.AddToTail(CUtlString(text));

			CBaseHelper* helper = m_pOwner->CreatePropertyHelper(m_nIndex, &description, flags);
			if (!helper || !helper->IsTilePropertyHelper())
				continue;
			// SetValue passes on changes only, so a new helper has to be given the current value
			// here, or it would not show it until the next edit.
			ITilePropertyHelper* shown = dynamic_cast<ITilePropertyHelper*>(helper);
			const char* value = GetValue(propertyName, component);
			if (shown && value)
				shown->SetTilePropertyValue(value);
		}
	}
}
