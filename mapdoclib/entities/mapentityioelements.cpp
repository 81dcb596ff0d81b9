// The I/O node's map-file side: the connection and plug-list elements, their life around a save and after a load,
// and the copy of connections and relay plugs from another node.
#include <mapdoclib/entities/dmeconnectiondata.h>
#include <mapdoclib/entities/mapentityionode.h>

#include "../nodes/typecacheddowncast.h"
#include "entityevents.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataio.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>

IMPLEMENT_ELEMENT_FACTORY_LIST(DmeConnectionData, CDmeConnectionData, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmePlugList, CDmePlugList, void, 0)

namespace
{
const char* SymbolText(CUtlSymbolLarge symbol)
{
	const char* text = symbol.String();
	return text ? text : "";
}

CUtlSymbolLarge Intern(const char* text)
{
	return g_pDataModel->GetSymbol(text ? text : "");
}

// The members of a connection element, in the order the element declares them.
enum ConnectionMember_t
{
	CONNECTION_OUTPUT_NAME,
	CONNECTION_TARGET_TYPE,
	CONNECTION_TARGET_NAME,
	CONNECTION_INPUT_NAME,
	CONNECTION_OVERRIDE_PARAM,
	CONNECTION_DELAY,
	CONNECTION_TIMES_TO_FIRE,
	CONNECTION_MEMBER_COUNT
};

const CUtlSymbolLarge* ConnectionMemberNames()
{
	static const CUtlSymbolLarge s_Names[CONNECTION_MEMBER_COUNT] = {Intern("outputName"), Intern("targetType"),
		Intern("targetName"), Intern("inputName"), Intern("overrideParam"), Intern("delay"), Intern("timesToFire")};
	return s_Names;
}

// The symbols of the texts one text field of the saved connections met last. A map's connections use few output and
// input names and mostly no override parameter, so most texts are among the last few; interning each again (a hash
// and a search of the symbol table) was the largest part of saving a connection. Symbols are never released, so a
// kept one stays right.
class CRecentTextSymbols
{
public:
	CUtlSymbolLarge Get(const char* text)
	{
		for (const Entry_t& entry : m_Entries)
		{
			if (entry.m_Symbol.IsValid() && std::strcmp(entry.m_Symbol.String(), text) == 0)
				return entry.m_Symbol;
		}
		const CUtlSymbolLarge symbol = Intern(text);
		m_Entries[m_nNext].m_Symbol = symbol;
		m_nNext = (m_nNext + 1) % ENTRIES;
		return symbol;
	}

private:
	static constexpr int ENTRIES = 4;
	struct Entry_t
	{
		CUtlSymbolLarge m_Symbol;
	};
	Entry_t m_Entries[ENTRIES];
	int m_nNext = 0;
};
} // namespace

// Elements ------------------------------------------------------------------------------------------------------------

// A save makes these elements for every node (a plug list) and connection: their members' names are interned once.
void CDmeConnectionData::OnConstruction()
{
	const CUtlSymbolLarge* names = ConnectionMemberNames();
	CDmAttribute** fields = m_pFieldAttributes;
	static_assert(sizeof(m_pFieldAttributes) / sizeof(m_pFieldAttributes[0]) == CONNECTION_MEMBER_COUNT);
	fields[CONNECTION_OUTPUT_NAME] = AddExternalAttribute(names[CONNECTION_OUTPUT_NAME], AT_STRING, &m_OutputName);
	fields[CONNECTION_TARGET_TYPE] = AddExternalAttribute(names[CONNECTION_TARGET_TYPE], AT_INT, &m_nTargetType);
	m_nTargetType = ENTITY_IO_TARGET_ENTITYNAME;
	fields[CONNECTION_TARGET_NAME] = AddExternalAttribute(names[CONNECTION_TARGET_NAME], AT_STRING, &m_TargetName);
	fields[CONNECTION_INPUT_NAME] = AddExternalAttribute(names[CONNECTION_INPUT_NAME], AT_STRING, &m_InputName);
	fields[CONNECTION_OVERRIDE_PARAM] =
		AddExternalAttribute(names[CONNECTION_OVERRIDE_PARAM], AT_STRING, &m_OverrideParam);
	fields[CONNECTION_DELAY] = AddExternalAttribute(names[CONNECTION_DELAY], AT_FLOAT, &m_flDelay);
	fields[CONNECTION_TIMES_TO_FIRE] = AddExternalAttribute(names[CONNECTION_TIMES_TO_FIRE], AT_INT, &m_nTimesToFire);
}

void CDmeConnectionData::SetFields(CUtlSymbolLarge outputName, int32 targetType, CUtlSymbolLarge targetName,
	CUtlSymbolLarge inputName, CUtlSymbolLarge overrideParam, float delay, int32 timesToFire)
{
	// A field whose attribute could not be made is looked up by name, as before.
	const CUtlSymbolLarge* names = ConnectionMemberNames();
	const auto field = [&](int member) {
		CDmAttribute* attribute = m_pFieldAttributes[member];
		return attribute ? attribute : FindAttribute(names[member]);
	};
	field(CONNECTION_OUTPUT_NAME)->SetValue(outputName);
	field(CONNECTION_TARGET_TYPE)->SetValue(targetType);
	field(CONNECTION_TARGET_NAME)->SetValue(targetName);
	field(CONNECTION_INPUT_NAME)->SetValue(inputName);
	field(CONNECTION_OVERRIDE_PARAM)->SetValue(overrideParam);
	field(CONNECTION_DELAY)->SetValue(delay);
	field(CONNECTION_TIMES_TO_FIRE)->SetValue(timesToFire);
}

void CDmePlugList::OnConstruction()
{
	static const CUtlSymbolLarge s_Names[4] = {Intern("names"), Intern("dataTypes"), Intern("plugTypes"),
		Intern("descriptions")};
	m_pNamesAttribute = AddExternalAttribute(s_Names[0], AT_STRING_ARRAY, &m_Names);
	m_pDataTypesAttribute = AddExternalAttribute(s_Names[1], AT_INT_ARRAY, &m_DataTypes);
	m_pPlugTypesAttribute = AddExternalAttribute(s_Names[2], AT_INT_ARRAY, &m_PlugTypes);
	m_pDescriptionsAttribute = AddExternalAttribute(s_Names[3], AT_STRING_ARRAY, &m_Descriptions);
}

void CDmePlugList::CopyFromPlugs(const CUtlVector<CClassInputOutputBase*>& plugs)
{
	const int32 count = plugs.Count();
	if (count == 0)
	{
		// Most nodes have no relay plugs: the four arrays are set empty, with no lists to fill. An array that is empty
		// already (as a new list's are) and records no undo changes by its change guard and notification alone, so
		// those are made here as the copy makes them, without a copy's checks and calls around them.
		const bool quiet = !g_pDataModel->IsUndoEnabledForElement(this);
		const auto setEmpty = [quiet](CDmAttribute* attribute, bool empty, auto copy) {
			if (!quiet || !empty || !attribute)
				return copy();
			if (attribute->PrepareChange())
				attribute->OnValueChanged(false, NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
		};
		setEmpty(m_pNamesAttribute, m_Names.Count() == 0,
			[this] { CDmArrayAttributeOp<CUtlSymbolLarge>(m_pNamesAttribute).CopyArray(nullptr, 0); });
		setEmpty(m_pDataTypesAttribute, m_DataTypes.Count() == 0,
			[this] { CDmArrayAttributeOp<int32>(m_pDataTypesAttribute).CopyArray(nullptr, 0); });
		setEmpty(m_pPlugTypesAttribute, m_PlugTypes.Count() == 0,
			[this] { CDmArrayAttributeOp<int32>(m_pPlugTypesAttribute).CopyArray(nullptr, 0); });
		setEmpty(m_pDescriptionsAttribute, m_Descriptions.Count() == 0,
			[this] { CDmArrayAttributeOp<CUtlSymbolLarge>(m_pDescriptionsAttribute).CopyArray(nullptr, 0); });
		return;
	}
	CUtlVector<CUtlSymbolLarge> names, descriptions;
	CUtlVector<int32> dataTypes, plugTypes;
	names.EnsureCapacity(count);
	descriptions.EnsureCapacity(count);
	dataTypes.EnsureCapacity(count);
	plugTypes.EnsureCapacity(count);
	for (const CClassInputOutputBase* plug : plugs)
	{
		names.AddToTail(Intern(plug->m_sName.Get()));
		dataTypes.AddToTail(plug->m_eType);
		plugTypes.AddToTail(plug->m_PlugType);
		descriptions.AddToTail(Intern(plug->m_Description.Get()));
	}
	CDmArrayAttributeOp<CUtlSymbolLarge>(m_pNamesAttribute).CopyArray(names.Base(), count);
	CDmArrayAttributeOp<int32>(m_pDataTypesAttribute).CopyArray(dataTypes.Base(), count);
	CDmArrayAttributeOp<int32>(m_pPlugTypesAttribute).CopyArray(plugTypes.Base(), count);
	CDmArrayAttributeOp<CUtlSymbolLarge>(m_pDescriptionsAttribute).CopyArray(descriptions.Base(), count);
}

void CDmePlugList::CopyToPlugs(CUtlVector<CClassInputOutputBase*>* plugs) const
{
	const int32 count = m_Names.Count();
	while (plugs->Count() > count)
	{
		delete plugs->Tail();
		plugs->RemoveMultipleFromTail(1);
	}
	while (plugs->Count() < count)
		plugs->AddToTail(new CClassInputOutputBase());
	// The writer keeps the four arrays equally long; a file may not, and a missing entry reads as the default.
	for (int32 i = 0; i < count; ++i)
	{
		CClassInputOutputBase* plug = (*plugs)[i];
		plug->m_sName = SymbolText(m_Names[i]);
		plug->m_eType = i < m_DataTypes.Count() ? m_DataTypes[i] : -1;
		plug->m_PlugType = i < m_PlugTypes.Count() ? m_PlugTypes[i] : PLUG_TYPE_UNKNOWN;
		plug->m_nOrigin = 3;
		plug->m_Description = i < m_Descriptions.Count() ? SymbolText(m_Descriptions[i]) : "";
	}
}

// Parameter maps ------------------------------------------------------------------------------------------------------

void CMapEntityConnection::ReadParamMap(CDmElement* element)
{
	if (element)
		CopyDmAttributeToKV3(element, "paramMap", &m_ParamMap);
}

void CMapEntityConnection::WriteParamMap(CDmElement* element) const
{
	if (element)
		CopyKV3ToDmAttribute(&m_ParamMap, "paramMap", element);
}

// Save and load -------------------------------------------------------------------------------------------------------

void CMapEntityIONode::DestroyConnectionElements()
{
	CDmAttribute* attribute = m_pConnectionsAttribute;
	// The handles outlive the list's emptying; a node's few fit on the stack, where a copy on the heap cost an
	// allocation and a free for every node with connections on every save.
	constexpr int32 ON_STACK = 16;
	DmElementHandle_t onStack[ON_STACK];
	CUtlVector<DmElementHandle_t> onHeap;
	const int32 count = m_ConnectionElements.Count();
	DmElementHandle_t* handles = onStack;
	if (count > ON_STACK)
	{
		onHeap.AddMultipleToTail(count, m_ConnectionElements.Base());
		handles = onHeap.Base();
	}
	else if (count > 0)
		std::copy(m_ConnectionElements.Base(), m_ConnectionElements.Base() + count, onStack);
	if (attribute)
		CDmArrayAttributeOp<DmElementHandle_t>(attribute).RemoveAll();
	else
		m_ConnectionElements.RemoveAll();
	for (int32 i = 0; i < count; ++i)
	{
		if (g_pDataModel->GetElement(handles[i]))
			g_pDataModel->DestroyElement(handles[i]);
	}
}

void CMapEntityIONode::DestroyRelayPlugElement()
{
	const DmElementHandle_t handle = m_hRelayPlugElement;
	if (CDmAttribute* attribute = m_pRelayPlugAttribute)
		attribute->SetValue(DMELEMENT_HANDLE_INVALID);
	m_hRelayPlugElement = DMELEMENT_HANDLE_INVALID;
	if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
		g_pDataModel->DestroyElement(handle);
}

void CMapEntityIONode::PreSaveToFile()
{
	CMapNode::PreSaveToFile();

	auto* plugList = g_pDataModel->GetElement<CDmePlugList>(m_hRelayPlugElement);
	if (!plugList)
	{
		// Type and name as symbols: the data model takes them as they are instead of looking their texts up again.
		static const CUtlSymbolLarge s_NoName = Intern("");
		const DmElementHandle_t handle =
			g_pDataModel->CreateElement(CDmePlugList::GetStaticTypeSymbol(), s_NoName, GetFileId(), nullptr);
		// Every save makes one per node: the checked cast remembered by class spares a class-tree search each time.
		plugList = CachedDowncast<CDmePlugList>(g_pDataModel->GetElement(handle));
		if (CDmAttribute* attribute = m_pRelayPlugAttribute)
			attribute->SetValue(plugList ? handle : DMELEMENT_HANDLE_INVALID);
		m_hRelayPlugElement = plugList ? handle : DMELEMENT_HANDLE_INVALID;
	}
	if (plugList)
		plugList->CopyFromPlugs(m_RelayPlugs);
	// Destroys the listed connection elements first, and empties a list that has not been through its change guard.
	SaveConnectionsToElements();
}

void CMapEntityIONode::SaveConnectionsToElements()
{
	CDmAttribute* attribute = m_pConnectionsAttribute;
	// Emptying a list that is empty already and has been through its change guard (the first save of a new node
	// does that here) changes nothing.
	if (m_ConnectionElements.Count() > 0 || !attribute || attribute->IsFlagSet(FATTRIB_NOT_YET_CHANGED))
		DestroyConnectionElements();
	if (!attribute)
		return;
	if (m_Connections.Count() == 0)
		return;
	CDmArrayAttributeOp<DmElementHandle_t> list(attribute);
	// The fields are set through the attributes the element kept, and the texts interned through the fields' recent
	// symbols.
	static const CUtlSymbolLarge s_NoName = Intern("");
	static const CUtlSymbolLarge s_ParamMap = Intern("paramMap");
	thread_local CRecentTextSymbols t_Texts[4];
	for (const CMapEntityConnection* connection : m_Connections)
	{
		const DmElementHandle_t handle =
			g_pDataModel->CreateElement(CDmeConnectionData::GetStaticTypeSymbol(), s_NoName, GetFileId(), nullptr);
		// The checked cast remembered by class, as for the plug list: every connection of every save makes one.
		auto* element = CachedDowncast<CDmeConnectionData>(g_pDataModel->GetElement(handle));
		if (!element)
			continue;
		const CUtlSymbolLarge outputName = t_Texts[0].Get(connection->GetOutputName());
		const CUtlSymbolLarge targetName = t_Texts[1].Get(connection->GetTargetName());
		const CUtlSymbolLarge inputName = t_Texts[2].Get(connection->GetInputName());
		const CUtlSymbolLarge overrideParam = t_Texts[3].Get(connection->GetOverrideParam());
		element->SetFields(outputName, connection->m_nTargetType, targetName, inputName, overrideParam,
			connection->m_flDelay, connection->m_nTimesToFire);
		// A null map writes nothing: the write removes a "paramMap" the new element has not, and stores no value.
		if (!connection->m_ParamMap.IsNull() || element->FindAttribute(s_ParamMap))
			connection->WriteParamMap(element);
		list.InsertBefore(list.Count(), handle);
	}
}

void CMapEntityIONode::PostSaveToFile()
{
	CMapNode::PostSaveToFile();
	DestroyRelayPlugElement();
	// A node without connections has nothing to destroy, and its empty list has been through its change guard in the
	// pre-save hook: emptying it again would change nothing.
	const CDmAttribute* connections = m_pConnectionsAttribute;
	if (m_ConnectionElements.Count() > 0 || !connections || connections->IsFlagSet(FATTRIB_NOT_YET_CHANGED))
		DestroyConnectionElements();
}

void CMapEntityIONode::LoadConnectionsFromElements()
{
	RemoveAllConnections();
	SetConnectionCount(m_ConnectionElements.Count());
	const char* sender = GetTargetName();
	for (int32 i = 0; i < m_ConnectionElements.Count(); ++i)
	{
		CMapEntityConnection* connection = m_Connections[i];
		auto* element = g_pDataModel->GetElement<CDmeConnectionData>(m_ConnectionElements[i]);
		if (!element)
			continue;
		connection->SetSenderName(sender);
		connection->m_flDelay = element->m_flDelay;
		connection->m_nTargetType = element->m_nTargetType;
		connection->SetInputName(SymbolText(element->m_InputName));
		connection->SetOutputName(SymbolText(element->m_OutputName));
		connection->SetOverrideParam(SymbolText(element->m_OverrideParam));
		connection->SetTargetName(SymbolText(element->m_TargetName));
		connection->m_nTimesToFire = element->m_nTimesToFire;
		connection->ReadParamMap(element);
	}
}

void CMapEntityIONode::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
	if (auto* plugList = CachedDowncast<CDmePlugList>(g_pDataModel->GetElement(m_hRelayPlugElement)))
	{
		plugList->CopyToPlugs(&m_RelayPlugs);
		InvalidateRelayPlugIndex();
	}
	LoadConnectionsFromElements();
	DestroyRelayPlugElement();
	DestroyConnectionElements();
}

// Copy ----------------------------------------------------------------------------------------------------------------

void CMapEntityIONode::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	if (!other || !other->IsKindOfMapClass("CMapEntityIONode"))
		return;
	auto* source = static_cast<CMapEntityIONode*>(other);
	SetTargetName(source->GetTargetName(), true);
	if (source == this)
		return;

	SetConnectionCount(source->GetConnectionCount());
	for (int32 i = 0; i < source->GetConnectionCount(); ++i)
		*m_Connections[i] = *source->m_Connections[i];

	for (int32 i = m_RelayPlugs.Count() - 1; i >= 0; --i)
	{
		CClassInputOutputBase* plug = m_RelayPlugs[i];
		const CClassInputOutputBase* theirs = source->FindRelayPlug(plug->m_sName.Get());
		if (!theirs)
		{
			RemoveRelayPlug(i);
			continue;
		}
		const char* ourText = plug->m_Description.Get() ? plug->m_Description.Get() : "";
		const char* theirText = theirs->m_Description.Get() ? theirs->m_Description.Get() : "";
		if (std::strcmp(ourText, theirText) != 0)
		{
			plug->m_Description = theirText;
			EventPlugDescriptionChanged_t event;
			event.m_pNode = this;
			event.m_pPlug = plug;
			PostEntityNodeEvent(this, event);
		}
		if (plug->m_PlugType != theirs->m_PlugType)
		{
			plug->m_PlugType = theirs->m_PlugType;
			EventPlugTypeChanged_t event;
			event.m_pNode = this;
			event.m_pPlug = plug;
			PostEntityNodeEvent(this, event);
		}
	}
	for (const CClassInputOutputBase* theirs : source->m_RelayPlugs)
	{
		if (!FindRelayPlug(theirs->m_sName.Get()))
			AddRelayPlug(theirs->m_sName.Get() ? theirs->m_sName.Get() : "", theirs->m_Description.Get(),
				theirs->m_PlugType);
	}
}
