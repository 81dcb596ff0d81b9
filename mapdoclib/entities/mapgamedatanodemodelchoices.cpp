// CMapGameDataNode: the choices of keys that depend on a model (sequences, parent attachments, animation graphs and
// their parameters), the help keys of the node's embedded properties, and map variables reaching bound keys.
#include <mapdoclib/entities/mapgamedatanode.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools.h>
#include <toolattributes/toolattrtypes.h>
#include <toolrenderutils/modellib/sequence.h>
#include <toolrenderutils/toolmodel.h>

#include <cstdio>
#include <cstring>

namespace
{
// A model's sequences as the sequence list reads them: each sequence's further names are its activity entries.
class CModelSequenceNames final : public ISequenceNameSource
{
public:
	explicit CModelSequenceNames(const CModelAccess& model) : m_Model(model) {}
	int GetSequenceCount() const override { return m_Model.GetSequenceCount(); }
	const char* GetSequenceName(int index) const override { return m_Model.GetSequence(index)->GetName(); }
	bool IsSequenceExcluded(int index) const override
	{
		const ISequence* sequence = m_Model.GetSequence(index);
		return sequence->IsHidden() || sequence->IsDelta();
	}
	int GetSequenceExtraNameCount(int index) const override
	{
		return m_Model.GetSequence(index)->GetActivityEntryCount();
	}
	const char* GetSequenceExtraName(int index, int extra) const override
	{
		return m_Model.GetSequence(index)->GetActivityName(extra);
	}

private:
	const CModelAccess& m_Model;
};

void AppendChoices(const CUtlVector<CUtlString>& values, const CUtlVector<CUtlString>& texts,
	CUtlVector<KeyChoice>* out)
{
	for (int i = 0; i < values.Count(); ++i)
	{
		KeyChoice& choice = out->Element(out->AddToTail());
		choice.m_Value = values[i];
		choice.m_DisplayText = i < texts.Count() ? texts[i] : values[i];
	}
}

bool HasAttachment(const CModelAccess* model, const CUtlString& name)
{
	for (int32 i = 0; i < model->GetAttachmentCount(); ++i)
	{
		if (name == model->GetAttachmentName(CModel::AttachmentIndexToHandle(i)))
			return true;
	}
	return false;
}
} // namespace

void CMapGameDataNode::GetSequenceChoices(CUtlVector<KeyChoice>* out)
{
	if (!out)
		return;
	CUtlVector<SequenceChoice_t> sequences;
	CSequenceListHelper* list = nullptr;
	for (CBaseHelper* helper : GetHelpers())
	{
		if ((list = dynamic_cast<CSequenceListHelper*>(helper)) != nullptr)
			break;
	}
	if (list)
		list->GetSequenceNames(&sequences);
	else if (const CModelAccess* model = GetModelOfNode(this))
	{
		const CModelSequenceNames names(*model);
		ListModelSequences(&names, &sequences);
	}
	for (const SequenceChoice_t& sequence : sequences)
	{
		KeyChoice& choice = out->Element(out->AddToTail());
		choice.m_Value = sequence.m_Value;
		choice.m_DisplayText = sequence.m_Display;
		choice.m_Text3 = sequence.m_Extra1;
		choice.m_Text4 = sequence.m_Extra2;
		choice.m_nValue64 = sequence.m_nData;
		choice.m_nValueA = sequence.m_nA;
		choice.m_nValueB = sequence.m_nB;
	}
}

void CMapGameDataNode::GetParentAttachmentChoices(CUtlVector<KeyChoice>* out)
{
	CMapWorld* world = GetWorld();
	const char* parentName = GetKeyValue("parentname");
	if (!out || !world || !parentName || !*parentName)
		return;
	CUtlVector<CMapNode*> parents;
	FindEntitiesByName(world, &parents, parentName, 0);
	if (parents.IsEmpty())
		return;

	// The first parent's attachments, kept only where every further parent's model has them too.
	const CModelAccess* first = GetModelOfNode(parents[0]);
	if (!first)
		return;
	CUtlVector<CUtlString> candidates;
	for (int32 i = 0; i < first->GetAttachmentCount(); ++i)
		candidates.AddToTail(CUtlString(first->GetAttachmentName(CModel::AttachmentIndexToHandle(i))));
	for (int i = 1; i < parents.Count() && candidates.Count(); ++i)
	{
		const CModelAccess* model = GetModelOfNode(parents[i]);
		for (int c = candidates.Count() - 1; c >= 0; --c)
		{
			if (!model || !HasAttachment(model, candidates[c]))
				candidates.Remove(c);
		}
	}
	AppendChoices(candidates, candidates, out);
}

void CMapGameDataNode::GetAnimGraphParameterChoices(const char* name, CUtlVector<KeyChoice>* out)
{
	if (!out)
		return;
	CUtlVector<CUtlString> values, texts;
	GetAnimGraphParameterChoicesForNode(this, name, &values, &texts);
	AppendChoices(values, texts, out);
}

void CMapGameDataNode::GetAnimGraphChoices(CUtlVector<KeyChoice>* out)
{
	if (!out)
		return;
	CUtlVector<CUtlString> values, texts;
	GetAnimGraphChoicesForNode(this, &values, &texts);
	AppendChoices(values, texts, out);
}

void CMapGameDataNode::GetEmbeddedPropertyKeys(const HToolAttrTableInstance& instance, CUtlString* helpContext,
	CUtlString* helpId)
{
	if (!m_pClass)
	{
		BaseClass::GetEmbeddedPropertyKeys(instance, helpContext, helpId);
		return;
	}
	const char* context = m_pClass->GetHelpContextName();
	*helpContext = context ? context : "";
	char buffer[300];
	std::snprintf(buffer, sizeof(buffer), "Element.%s", GetClassName());
	*helpId = buffer;
}

namespace
{
// A plain key of an entity (no "key#suffix" form, no node attribute, no nested key) reads and writes straight through
// the key store; the generic attribute path would resolve the same name twice over to reach the same two calls.
bool IsPlainEntityKey(CMapGameDataNode* entity, const char* key)
{
	if (std::strchr(key, '#') || entity->CMapNode::HasAttribute(key))
		return false;
	// Nested-key attributes come only from asset keys and the nested-key table; an entity with neither has none.
	const KeyValues3* nested = entity->GetNestedKeys();
	const bool hasNested = !entity->GetAssetKeys().IsEmpty() || (nested && nested->IsTable() && nested->GetMemberCount() > 0);
	return !hasNested || !entity->FindNestedKeyAttribute(key);
}

// The node's binding arrays in one walk of its attributes: the two are made one after the other, so the second is
// mostly the neighbour of the first, and a node has many attributes to pass before them.
void FindBindingArrays(const CMapNode* node, CDmAttribute** names, CDmAttribute** targets)
{
	*names = *targets = nullptr;
	// Interned texts stay for the life of the data model's symbol table.
	static const CUtlSymbolLarge namesSymbol = g_pDataModel->GetSymbol("variableNames");
	static const CUtlSymbolLarge targetsSymbol = g_pDataModel->GetSymbol("variableTargetKeys");
	for (CDmAttribute* attribute = node->FirstAttribute(); attribute && !(*names && *targets);
		attribute = attribute->NextAttribute())
	{
		const CUtlSymbolLarge name = attribute->GetNameSymbol();
		if (name == namesSymbol && !*names)
			*names = attribute;
		else if (name == targetsSymbol && !*targets)
			*targets = attribute;
	}
}

void ApplyValueToKey(CMapNode* node, CMapGameDataNode* entity, const char* key, const char* value)
{
	if (entity && IsPlainEntityKey(entity, key))
	{
		// The stored text is an interned symbol, so it outlives the write below.
		const char* stored = entity->GetKeyValue(key);
		const char* oldText = stored ? stored : "";
		entity->SetKeyValue(key, value);
		if (Z_stricmp_fast(oldText, value) != 0)
			entity->OnKeyValueChanged(key, oldText, value);
		return;
	}
	CUtlString old;
	if (!node->GetAttributeValueAsString(key, &old))
		old = "";
	if (!node->SetAttributeValueFromString(key, value))
		return;
	const char* oldText = old.Get() ? old.Get() : "";
	if (Z_stricmp_fast(oldText, value) == 0)
		return;
	if (entity)
		entity->OnKeyValueChanged(key, oldText, value);
	else
		node->OnKeyValueChanged(key, value);
}
} // namespace

void ApplyNodeVariableValue(CMapNode* node, const char* variable, const char* value)
{
	if (!node || !variable || !value || node->GetVariableConnectionCount() <= 0)
		return;
	// Keys first: a key change may rebuild the node's bindings while they are walked. The key names are interned
	// symbols, so holding them needs no copy.
	CUtlVectorFixedGrowable<CUtlSymbolLarge, 4> keys;
	CDmAttribute* namesAttribute;
	CDmAttribute* targetsAttribute;
	FindBindingArrays(node, &namesAttribute, &targetsAttribute);
	const CDmArrayRef<CUtlSymbolLarge> names(namesAttribute);
	const CDmArrayRef<CUtlSymbolLarge> targets(targetsAttribute);
	for (int i = 0; i < names.Count() && i < targets.Count(); ++i)
	{
		if (Z_stricmp_fast(names[i].String(), variable) == 0)
			keys.AddToTail(targets[i]);
	}
	if (keys.IsEmpty())
		return;
	CMapGameDataNode* entity = dynamic_cast<CMapGameDataNode*>(node);
	for (const CUtlSymbolLarge& key : keys)
		ApplyValueToKey(node, entity, key.String(), value);
}
