// The proxy's property panel (seven fields shared by every proxy) and its dynamic attributes: the tile requirements
// show up as attributes of the proxy only while it is conditional.
#include <mapdoclib/instances/mapproxy.h>

#include <mapdoclib/document/mapdoc.h>

namespace
{
// Gives the proxy behind a panel callback's node, or null when the node is null or of another
// class. The class test has to come before static_cast, which checks nothing at run time. The
// field getters and setters below go through it and report false on null, so a callback run on a
// foreign node changes nothing.
CMapProxy* AsProxy(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapProxy") ? static_cast<CMapProxy*>(node) : nullptr;
}

bool GetProxyNameField(CMapNode* node, void* out)
{
	// False means that out was left untouched. Since out is untyped, the caller must pass a
	// CUtlString here; the other getters in the same way expect a float or a bool.
	CMapProxy* proxy = AsProxy(node);
	if (!proxy || !out)
		return false;
	*static_cast<CUtlString*>(out) = proxy->GetProxyName();
	return true;
}

bool SetProxyNameField(CMapNode* node, const void* value)
{
	CMapProxy* proxy = AsProxy(node);
	if (!proxy)
		return false;
	// Unlike the other setters, this one accepts a null value and passes null on as the name
	// instead of refusing the call.
	const auto* text = static_cast<const CUtlString*>(value);
	proxy->SetProxyName(text ? text->Get() : nullptr);
	return true;
}

bool GetProbabilityField(CMapNode* node, void* out)
{
	// The shown chance can differ from the proxy's own: with a probability of 0.25 the panel shows
	// 0.25 while the proxy is removable and 1 once it is not. Nothing is written back, so turning
	// Removable on again brings 0.25 back.
	CMapProxy* proxy = AsProxy(node);
	if (!proxy || !out)
		return false;
	// A proxy that cannot pick nothing always picks: its chance shows as 1.
	*static_cast<float*>(out) = proxy->IsRemovable() ? proxy->GetProbability() : 1.0f;
	return true;
}

bool SetProbabilityField(CMapNode* node, const void* value)
{
	CMapProxy* proxy = AsProxy(node);
	if (!proxy || !value)
		return false;
	// The value is stored even while the proxy is not removable, when the getter goes on showing
	// 1.
	proxy->SetProbability(*static_cast<const float*>(value));
	return true;
}

// The boolean fields: the getter reads, the setter stores (and may do more).
template <bool (CMapProxy::*Get)() const, void (CMapProxy::*Set)(bool)>
bool GetProxyFlagField(CMapNode* node, void* out)
{
	// The accessors are template arguments, so each flag gets a plain function of its own whose
	// address fits the untyped callback slots of the table.
	CMapProxy* proxy = AsProxy(node);
	if (!proxy || !out)
		return false;
	*static_cast<bool*>(out) = (proxy->*Get)();
	return true;
}

template <bool (CMapProxy::*Get)() const, void (CMapProxy::*Set)(bool)>
bool SetProxyFlagField(CMapNode* node, const void* value)
{
	// A null value is refused because, unlike a name, a flag has no empty form to fall back on.
	CMapProxy* proxy = AsProxy(node);
	if (!proxy || !value)
		return false;
	(proxy->*Set)(*static_cast<const bool*>(value));
	return true;
}

bool SetShowPreviewField(CMapNode* node, const void* value)
{
	CMapProxy* proxy = AsProxy(node);
	if (!proxy || !value)
		return false;
	// The flag is stored before the preview is updated, so that the update runs with the new
	// setting. This extra step is why the field does not use the template setter.
	proxy->SetShowPreview(*static_cast<const bool*>(value));
	proxy->UpdatePreview(true);
	return true;
}

// One row of the panel table: what GetProxyFieldList copies into a property descriptor. The two
// callbacks must agree on the type behind the void pointer.
struct ProxyFieldRow_t
{
	const char* m_pszLabel;
	int32 m_nKind;
	const char* m_pszDefault;
	bool (*m_pfnGet)(CMapNode*, void*);
	bool (*m_pfnSet)(CMapNode*, const void*);
};

// The panel's own default texts, which are not those of the stored attributes.
constexpr ProxyFieldRow_t kProxyFieldRows[] = {
	{"Proxy Name", 5, "", &GetProxyNameField, &SetProxyNameField},
	{"Show Preview", 29, "0", &GetProxyFlagField<&CMapProxy::GetShowPreview, &CMapProxy::SetShowPreview>,
		&SetShowPreviewField},
	{"Probability", 16, "1", &GetProbabilityField, &SetProbabilityField},
	{"Allow Deformation", 29, "1", &GetProxyFlagField<&CMapProxy::GetContentsDeform, &CMapProxy::SetContentsDeform>,
		&SetProxyFlagField<&CMapProxy::GetContentsDeform, &CMapProxy::SetContentsDeform>},
	{"Always Orient Up", 29, "0", &GetProxyFlagField<&CMapProxy::GetAlwaysOrientUp, &CMapProxy::SetAlwaysOrientUp>,
		&SetProxyFlagField<&CMapProxy::GetAlwaysOrientUp, &CMapProxy::SetAlwaysOrientUp>},
	{"Conditional", 29, "0", &GetProxyFlagField<&CMapProxy::IsConditional, &CMapProxy::SetConditional>,
		&SetProxyFlagField<&CMapProxy::IsConditional, &CMapProxy::SetConditional>},
	{"Removable", 29, "1", &GetProxyFlagField<&CMapProxy::IsRemovable, &CMapProxy::SetRemovable>,
		&SetProxyFlagField<&CMapProxy::IsRemovable, &CMapProxy::SetRemovable>},
};
// Derived from the table, so a new row enlarges the descriptor array and the list without another
// edit.
constexpr int32 kProxyFieldCount = sizeof(kProxyFieldRows) / sizeof(kProxyFieldRows[0]);
} // namespace

const MapNodeExtraAttributeList_t* CMapProxy::GetProxyFieldList()
{
	// The lambda runs once, on the first call, and fills an array that is itself static. The
	// pointer it returns therefore stays valid after the lambda ends.
	static const auto* s_pFields = [] {
		static MapNodePropertyDescriptor_t fields[kProxyFieldCount];
		for (int32 i = 0; i < kProxyFieldCount; ++i)
		{
			// The label serves as both the field's name and its display text, so rewording it also
			// changes the name. The default text likewise goes to two places, the editor info and
			// the descriptor.
			const ProxyFieldRow_t& row = kProxyFieldRows[i];
			fields[i].m_pszName = row.m_pszLabel;
			fields[i].m_EditorInfo.m_nVariableType = row.m_nKind;
			fields[i].m_EditorInfo.m_DisplayName = row.m_pszLabel;
			fields[i].m_EditorInfo.m_DefaultText = row.m_pszDefault;
			fields[i].m_pszDefault = row.m_pszDefault;
			fields[i].m_pfnGet = row.m_pfnGet;
			fields[i].m_pfnSet = row.m_pfnSet;
		}
		return fields;
	}();
	static const MapNodeExtraAttributeList_t s_List{s_pFields, kProxyFieldCount, nullptr};
	return &s_List;
}

// Hands out the same list for every proxy; the values differ because the callbacks receive the
// node.
const MapNodeExtraAttributeList_t* CMapProxy::GetExtraAttributeList() const
{
	return GetProxyFieldList();
}

// Dynamic attributes: the node first, then (while conditional) the tile requirements.

bool CMapProxy::HasAttribute(const char* name)
{
	// The node's own attributes are found whether or not the proxy is conditional. Requirement
	// names are looked up only after that, so on a clash the node's attribute wins.
	if (CMapNode::HasAttribute(name))
		return true;
	return m_bConditional && m_TileRequirements.HasDynamicAttribute(name);
}

void CMapProxy::GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc)
{
	CMapNode::GetAttributeNames(flags, out, doc);
	// Requirement names are appended after the node's, and only if there is a list to append to.
	if (m_bConditional && out)
		m_TileRequirements.GetDynamicAttributeNames(out);
}

bool CMapProxy::SetAttributeValueFromString(const char* name, const char* text)
{
	// Ownership is settled by HasAttribute, not by whether the write succeeds. If the node owns
	// the name and rejects the text, the failure is returned and the requirements are not tried.
	// The other accessors below follow the same pattern.
	if (CMapNode::HasAttribute(name))
		return CMapNode::SetAttributeValueFromString(name, text);
	return m_bConditional && m_TileRequirements.SetDynamicAttributeValue(name, text);
}

bool CMapProxy::ResetAttributeToDefault(const char* name)
{
	if (CMapNode::HasAttribute(name))
		return CMapNode::ResetAttributeToDefault(name);
	// With the proxy not conditional, the short circuit returns false without touching the
	// requirements.
	return m_bConditional && m_TileRequirements.ResetDynamicAttribute(name);
}

bool CMapProxy::GetAttributeValueAsString(const char* name, CUtlString* out)
{
	if (CMapNode::HasAttribute(name))
		return CMapNode::GetAttributeValueAsString(name, out);
	return m_bConditional && m_TileRequirements.GetDynamicAttributeValueAsString(name, out);
}

bool CMapProxy::GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (CMapNode::HasAttribute(name))
		return CMapNode::GetAttributeInfo(name, out);
	return m_bConditional && m_TileRequirements.GetDynamicAttributeInfo(name, out);
}

bool CMapProxy::GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (CMapNode::HasAttribute(name))
		return CMapNode::GetAttributeEditorInfo(name, out);
	return m_bConditional && m_TileRequirements.GetDynamicAttributeEditorInfo(name, out);
}

bool CMapProxy::GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out)
{
	if (CMapNode::HasAttribute(name))
		return CMapNode::GetAttributeChoices(name, out);
	return m_bConditional && m_TileRequirements.GetDynamicAttributeChoices(name, out);
}
