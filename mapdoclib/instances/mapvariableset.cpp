// The map variable set and its choice groups: the element classes, reading, adding and removing variables, the type
// cache rebuilt after a load, and undo.
#include <mapdoclib/instances/mapvariableset.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnode.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/namevaluetext.h>

#include <cstring>

// Keeps a map's named variables as parallel string arrays joined by index, with a cache of parsed
// types beside them, and choice groups whose choices list values for the group's variables. Reads
// use the bound members, while array edits on the live set go through the attributes.
// RebuildTypeCache has to follow a load: until then cached types may be absent and the arrays may
// differ in length. Adding, removing and restoring also post events through the world, found by
// way of the root element that refers to the set. Undo uses a second set element that copies the
// arrays but shares the group elements.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapVariableSet, CMapVariableSet, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapVariableChoiceGroup, CMapVariableChoiceGroup, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapVariableChoice, CMapVariableChoice, CDmElement, 0)

namespace
{
// The characters a variable name may not hold, listed in this order in the refusal message.
constexpr const char* kForbiddenNameCharacters = "/\\?%*:|\"<>.";

// Turns a null symbol text into an empty string, so callers can compare, copy or return it without
// a null test.
const char* SymbolText(const CUtlSymbolLarge& symbol)
{
	const char* text = symbol.String();
	return text ? text : "";
}

// Ignores case and treats null as empty: "Speed" matches "speed", and null matches "".
bool SameNameNoCase(const char* a, const char* b)
{
	return Z_stricmp_fast(a ? a : "", b ? b : "") == 0;
}

// Null is stored as the empty symbol, which AppendArrays relies on when no default value or type
// parameters are given.
CUtlSymbolLarge Intern(const char* text)
{
	return g_pDataModel->GetSymbol(text ? text : "");
}

// The lookup is by text, so the name has to match one registered in the element's OnConstruction.
CDmArrayAttributeOp<CUtlSymbolLarge> StringArray(const CDmElement* element, const char* name)
{
	return CDmArrayAttributeOp<CUtlSymbolLarge>(element->FindAttribute(name));
}

// Typed element-array attributes accept only elements of their class.
void TypeElementArray(CDmAttribute* attribute, const char* typeName)
{
	// Without a registered factory for the class the array keeps its untyped state.
	if (attribute && g_pDataModel->HasElementFactory(typeName))
		attribute->SetElementTypeSymbol(g_pDataModel->GetSymbol(typeName));
}

// The record getter returns a reference, so an index without a type needs an object that outlives
// the call; this shared one serves.
const GameDataValueType& EmptyType()
{
	static const GameDataValueType s_Empty;
	return s_Empty;
}
} // namespace

// The message is written only on refusal, so callers go by the result. "door.speed" is refused for
// its dot, while "door_speed" passes; whether the name is already taken is not tested here.
bool IsValidVariableName(const char* name, CUtlString* message)
{
	// Takes the text when the caller passes no message, so the code below needs no null tests.
	CUtlString local;
	CUtlString& text = message ? *message : local;
	if (!name || !*name)
	{
		text = "Empty variable names are not allowed.";
		return false;
	}
	if (std::strpbrk(name, kForbiddenNameCharacters))
	{
		text.Format("The characters: %s are not allowed in a variable name.", kForbiddenNameCharacters);
		return false;
	}
	return true;
}

// Choices ----------------------------------------------------------------------------------------------------------------

void CMapVariableChoice::OnConstruction()
{
	AddExternalAttribute("m_ChoiceValues", AT_STRING_ARRAY, &m_ChoiceValues);
}

// Value k belongs to variable k of the group that holds this choice. Null means the choice has no
// entry there, as opposed to an entry that is empty.
const char* CMapVariableChoice::GetValue(int k) const
{
	return k >= 0 && k < m_ChoiceValues.Count() ? SymbolText(m_ChoiceValues[k]) : nullptr;
}

void CMapVariableChoiceGroup::OnConstruction()
{
	AddExternalAttribute("m_ChoiceVariables", AT_STRING_ARRAY, &m_ChoiceVariables);
	TypeElementArray(AddExternalAttribute("m_Choices", AT_ELEMENT_ARRAY, &m_Choices), "CMapVariableChoice");
	AddExternalAttribute("m_ActiveValue", AT_STRING, &m_ActiveValue);
}

// Out of range gives an empty string here, not null as in CMapVariableChoice::GetValue.
const char* CMapVariableChoiceGroup::GetVariableName(int k) const
{
	return k >= 0 && k < m_ChoiceVariables.Count() ? SymbolText(m_ChoiceVariables[k]) : "";
}

// Can be null even for an index in range, when the handle does not resolve to a choice, so callers
// test the result.
CMapVariableChoice* CMapVariableChoiceGroup::GetChoice(int c) const
{
	if (c < 0 || c >= m_Choices.Count())
		return nullptr;
	return g_pDataModel->GetElement<CMapVariableChoice>(m_Choices[c]);
}

CMapVariableChoice* CMapVariableChoiceGroup::FindChoice(const char* name) const
{
	if (!name)
		return nullptr;
	for (int c = 0; c < m_Choices.Count(); ++c)
	{
		CMapVariableChoice* choice = GetChoice(c);
		if (choice && SameNameNoCase(choice->GetName(), name))
			return choice;
	}
	return nullptr;
}

const char* CMapVariableChoiceGroup::GetActiveValue() const
{
	return SymbolText(m_ActiveValue);
}

// Stores the name without checking that such a choice exists, and does not touch the variables'
// values.
void CMapVariableChoiceGroup::SetActiveValue(const char* choiceName)
{
	SetValue("m_ActiveValue", choiceName ? choiceName : "");
}

// Appending keeps the positions of earlier variables, on which the choices' value lists depend.
// The choices are not lengthened, so they may hold fewer values than the group has variables.
void CMapVariableChoiceGroup::AddVariable(const char* name)
{
	CDmArrayAttributeOp<CUtlSymbolLarge> variables = StringArray(this, "m_ChoiceVariables");
	variables.InsertBefore(variables.Count(), Intern(name));
}

CMapVariableChoice* CMapVariableChoiceGroup::AddChoice(const char* name)
{
	// The choice is created in the same file as its group.
	const DmElementHandle_t handle = g_pDataModel->CreateElement("CMapVariableChoice", name ? name : "", GetFileId());
	CMapVariableChoice* choice = g_pDataModel->GetElement<CMapVariableChoice>(handle);
	if (!choice)
	{
		// The element exists but is not a choice; it is destroyed here because nothing would refer
		// to it.
		if (handle != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(handle);
		return nullptr;
	}
	CDmArrayAttributeOp<DmElementHandle_t> choices(FindAttribute("m_Choices"));
	choices.InsertBefore(choices.Count(), handle);
	return choice;
}

// The set: construction and reading ----------------------------------------------------------------------------------

void CMapVariableSet::OnConstruction()
{
	// Binds each attribute to a member, so an insert through the attribute shows up in the member
	// at once. AddVariable depends on this when it reads the new index from m_VariableNames.
	AddExternalAttribute("variableNames", AT_STRING_ARRAY, &m_VariableNames);
	AddExternalAttribute("variableValues", AT_STRING_ARRAY, &m_VariableValues);
	AddExternalAttribute("variableTypeNames", AT_STRING_ARRAY, &m_VariableTypeNames);
	AddExternalAttribute("variableTypeParameters", AT_STRING_ARRAY, &m_VariableTypeParameters);
	TypeElementArray(AddExternalAttribute("m_ChoiceGroups", AT_ELEMENT_ARRAY, &m_ChoiceGroups),
		"CMapVariableChoiceGroup");
}

const char* CMapVariableSet::GetVariableName(int i) const
{
	return i >= 0 && i < m_VariableNames.Count() ? SymbolText(m_VariableNames[i]) : nullptr;
}

// The names decide which indices exist. Null means no such variable, while an empty string means a
// variable without a value.
const char* CMapVariableSet::GetVariableValue(int i) const
{
	if (i < 0 || i >= m_VariableNames.Count())
		return nullptr;
	// A value list loaded shorter than the names reads as empty until the type cache is rebuilt.
	return i < m_VariableValues.Count() ? SymbolText(m_VariableValues[i]) : "";
}

const char* CMapVariableSet::GetVariableTypeParameters(int i) const
{
	if (i < 0 || i >= m_VariableNames.Count())
		return nullptr;
	return i < m_VariableTypeParameters.Count() ? SymbolText(m_VariableTypeParameters[i]) : "";
}

// The cache may be shorter than the names before RebuildTypeCache has run, or longer after the
// names shrink, so the index has to lie within both. Otherwise the type is -1.
int CMapVariableSet::GetVariableType(int i) const
{
	return i >= 0 && i < m_Types.Count() && i < m_VariableNames.Count() ? m_Types[i].m_eType : -1;
}

const GameDataValueType& CMapVariableSet::GetVariableTypeRecord(int i) const
{
	return i >= 0 && i < m_Types.Count() && i < m_VariableNames.Count() ? m_Types[i] : EmptyType();
}

// Ignores case and returns the first match, or -1 for a null or unknown name.
int CMapVariableSet::FindVariable(const char* name) const
{
	if (!name)
		return -1;
	for (int i = 0; i < m_VariableNames.Count(); ++i)
	{
		if (SameNameNoCase(SymbolText(m_VariableNames[i]), name))
			return i;
	}
	return -1;
}

const char* CMapVariableSet::GetVariableValueByName(const char* name) const
{
	const int i = FindVariable(name);
	return i >= 0 ? GetVariableValue(i) : nullptr;
}

// An unknown name passes -1 on as the index, which GetVariableType answers with -1 as well.
int CMapVariableSet::GetVariableTypeByName(const char* name) const
{
	return GetVariableType(FindVariable(name));
}

// Variables and choice groups are looked up together, so a group name counts as taken too.
bool CMapVariableSet::IsNameInUse(const char* name) const
{
	return FindVariable(name) >= 0 || FindChoiceGroup(name) >= 0;
}

CMapVariableChoiceGroup* CMapVariableSet::GetChoiceGroup(int g) const
{
	if (g < 0 || g >= m_ChoiceGroups.Count())
		return nullptr;
	return g_pDataModel->GetElement<CMapVariableChoiceGroup>(m_ChoiceGroups[g]);
}

int CMapVariableSet::FindChoiceGroup(const char* name) const
{
	if (!name)
		return -1;
	for (int g = 0; g < m_ChoiceGroups.Count(); ++g)
	{
		const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
		if (group && SameNameNoCase(group->GetName(), name))
			return g;
	}
	return -1;
}

const char* CMapVariableSet::GetChoiceGroupName(int g) const
{
	const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
	return group ? group->GetName() : "";
}

const char* CMapVariableSet::GetChoiceGroupActiveValue(int g) const
{
	const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
	return group ? group->GetActiveValue() : "";
}

int CMapVariableSet::GetChoiceCount(int g) const
{
	const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
	return group ? group->GetChoiceCount() : 0;
}

// A missing group gives an empty string, but a missing choice in an existing group gives null, so
// a caller can tell the two apart.
const char* CMapVariableSet::GetChoiceName(int g, int c) const
{
	const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
	if (!group)
		return "";
	const CMapVariableChoice* choice = group->GetChoice(c);
	return choice ? choice->GetName() : nullptr;
}

// Membership goes by name, not index, because groups store variable names. The first group that
// matches is reported, and groupOut is left untouched when the result is false.
bool CMapVariableSet::IsVariableInChoiceGroup(int i, int* groupOut) const
{
	const char* name = GetVariableName(i);
	if (!name)
		return false;
	for (int g = 0; g < m_ChoiceGroups.Count(); ++g)
	{
		const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
		if (!group)
			continue;
		for (int k = 0; k < group->GetVariableCount(); ++k)
		{
			if (SameNameNoCase(group->GetVariableName(k), name))
			{
				if (groupOut)
					*groupOut = g;
				return true;
			}
		}
	}
	return false;
}

// The set holds no pointer to its owner, so the owner is found from the references to this
// element: the attribute must be called "mapVariables" and belong to a root element. A set that no
// root refers to gets null.
CMapRootElement* CMapVariableSet::GetRootElement() const
{
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		const CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		if (!attribute || std::strcmp(attribute->GetName(), "mapVariables") != 0)
			continue;
		if (CMapRootElement* root = dynamic_cast<CMapRootElement*>(attribute->GetOwner()))
			return root;
	}
	return nullptr;
}

// Null without a root or a world node; PostSetEvent then posts nothing, and RemoveVariable and
// RestoreFromUndoCopy skip their node work.
CMapNode* CMapVariableSet::GetWorld() const
{
	const CMapRootElement* root = GetRootElement();
	return root ? dynamic_cast<CMapNode*>(root->GetWorldElement()) : nullptr;
}

CMapVariableSet* GetMapVariableSet(const CDmElement* rootElement)
{
	const CDmAttribute* attribute = rootElement ? rootElement->FindAttribute("mapVariables") : nullptr;
	// The type is checked before the value is read as an element handle.
	if (!attribute || attribute->GetType() != AT_ELEMENT)
		return nullptr;
	return g_pDataModel->GetElement<CMapVariableSet>(attribute->GetValue<DmElementHandle_t>());
}

// Changing -----------------------------------------------------------------------------------------------------------

template <typename T>
void CMapVariableSet::PostSetEvent(const T& payload) const
{
	// Through the document of the set's world, whose event gate honours its suppression.
	if (const CMapNode* world = GetWorld())
		world->DispatchNodeEvent(payload);
}

// Each array is appended at its own end, so the new parts share one index only if the four arrays
// were equally long before. RebuildTypeCache brings them to that state.
void CMapVariableSet::AppendArrays(const char* name, const char* value, const char* typeText, const char* parameters)
{
	CDmArrayAttributeOp<CUtlSymbolLarge> names = StringArray(this, "variableNames");
	CDmArrayAttributeOp<CUtlSymbolLarge> values = StringArray(this, "variableValues");
	CDmArrayAttributeOp<CUtlSymbolLarge> typeNames = StringArray(this, "variableTypeNames");
	CDmArrayAttributeOp<CUtlSymbolLarge> typeParameters = StringArray(this, "variableTypeParameters");
	names.InsertBefore(names.Count(), Intern(name));
	values.InsertBefore(values.Count(), Intern(value));
	typeNames.InsertBefore(typeNames.Count(), Intern(typeText));
	typeParameters.InsertBefore(typeParameters.Count(), Intern(parameters));
}

// The length is tested per array, so a list shorter than the names loses nothing and the others
// still drop entry i.
void CMapVariableSet::RemoveArrayEntry(int i)
{
	static const char* const s_Arrays[] = {"variableNames", "variableValues", "variableTypeNames",
		"variableTypeParameters"};
	for (const char* attribute : s_Arrays)
	{
		CDmArrayAttributeOp<CUtlSymbolLarge> array = StringArray(this, attribute);
		if (i < array.Count())
			array.Remove(i);
	}
	if (i < m_Types.Count())
		m_Types.Remove(i);
}

// Returns the new index, or -1 when the name is invalid or already held by another variable,
// ignoring case. A null name asks for a generated one. With three variables present, the new entry
// gets index 3 in the arrays and in the type cache.
int CMapVariableSet::AddVariable(const char* name, const GameDataValueType& type, const char* typeParameters,
	const char* defaultValue)
{
	CUtlString generated;
	if (!name)
	{
		MakeUniqueName("newVariable", &generated);
		name = generated.Get();
	}
	// The refusal text is made but goes to nobody: callers test the result.
	CUtlString message;
	if (!IsValidVariableName(name, &message))
		return -1;
	if (FindVariable(name) >= 0)
		return -1;

	// The cache follows the names before the append so that the new type lands at the new index.
	m_Types.SetCount(m_VariableNames.Count());
	CBufferString typeText;
	type.ToString(typeText);
	// A private copy of the name keeps the text valid through the array edits, the node update and
	// the event.
	const CUtlString storedName(name);
	AppendArrays(storedName.Get(), defaultValue, typeText.Get(), typeParameters);
	m_Types.AddToTail(type);
	const int index = m_VariableNames.Count() - 1;

	// Nodes receive the value before the event goes out, so listeners find both the set and the
	// nodes up to date.
	ApplyVariableValueToNodes(GetWorld(), storedName.Get(), defaultValue ? defaultValue : "");
	EventMapVariableAdded_t event;
	event.m_pszName = storedName.Get();
	PostSetEvent(event);
	return index;
}

// Reuses a variable only if its type and its parameters match, the latter ignoring case. A
// variable of that name with another type or other parameters leads to AddVariable, which returns
// -1 because the name is taken. The existing value is not changed to the default.
int CMapVariableSet::FindOrAddVariable(const char* name, const GameDataValueType& type, const char* typeParameters,
	const char* defaultValue)
{
	const int existing = name ? FindVariable(name) : -1;
	if (existing >= 0 && GetVariableTypeRecord(existing).Equals(type) &&
		SameNameNoCase(GetVariableTypeParameters(existing), typeParameters))
		return existing;
	return AddVariable(name, type, typeParameters, defaultValue);
}

// With disconnect, nodes and choice groups let go of the variable as well; without it only the
// set's own entry goes, as undo needs. An unknown name does nothing and posts no event.
void CMapVariableSet::RemoveVariable(const char* name, bool disconnect)
{
	const int index = FindVariable(name);
	if (index < 0)
		return;
	// The entry's own text: the caller's may be the stored symbol itself.
	const CUtlString storedName(GetVariableName(index));
	if (disconnect)
	{
		if (CMapNode* world = GetWorld())
		{
			// The users are gathered first, so that connections are not removed while the search
			// is still running.
			CUtlVector<CMapNode*> users;
			CollectNodesUsingVariable(world, storedName.Get(), &users);
			for (CMapNode* node : users)
			{
				// The history is told of a node before its connections change.
				GetActiveHistory()->MarkModified(node, 0);
				node->RemoveConnectionsToVariable(storedName.Get());
			}
		}
		RemoveVariableFromChoiceGroups(storedName.Get());
	}
	// Runs after the disconnecting, so the variable is still in the set while nodes and groups let
	// go of it. The event follows the removal.
	RemoveArrayEntry(index);
	EventMapVariablePostRemoved_t event;
	event.m_pszName = storedName.Get();
	PostSetEvent(event);
}

// Takes out the variable and, in every choice of the group, the value at the same position. For
// variables A, B, C, removing B takes position 1, so a choice holding 10, 20, 30 keeps 10, 30 and
// C still reads 30.
void CMapVariableSet::RemoveVariableFromChoiceGroups(const char* name)
{
	if (!name)
		return;
	for (int g = 0; g < m_ChoiceGroups.Count(); ++g)
	{
		CMapVariableChoiceGroup* group = GetChoiceGroup(g);
		if (!group)
			continue;
		int position = -1;
		for (int k = 0; k < group->GetVariableCount() && position < 0; ++k)
		{
			if (SameNameNoCase(group->GetVariableName(k), name))
				position = k;
		}
		if (position < 0)
			continue;
		StringArray(group, "m_ChoiceVariables").Remove(position);
		for (int c = 0; c < group->GetChoiceCount(); ++c)
		{
			// A choice whose list ends before the position has no value for this variable and
			// stays as it is.
			CMapVariableChoice* choice = group->GetChoice(c);
			if (choice && position < choice->GetValueCount())
				StringArray(choice, "m_ChoiceValues").Remove(position);
		}
	}
}

// Avoids the names of variables and groups alike. The list only borrows their texts, and nothing
// changes the set while it is in use.
void CMapVariableSet::MakeUniqueName(const char* base, CUtlString* out) const
{
	CUtlVector<const char*> taken;
	for (int i = 0; i < m_VariableNames.Count(); ++i)
		taken.AddToTail(SymbolText(m_VariableNames[i]));
	for (int g = 0; g < m_ChoiceGroups.Count(); ++g)
	{
		if (const CMapVariableChoiceGroup* group = GetChoiceGroup(g))
			taken.AddToTail(group->GetName());
	}
	// The names shown and parsed across the tools share one numbering: the base while free, else its stem counted on.
	::MakeUniqueName(base, taken, *out, -1);
}

// With five names and three values, the value list grows to five; with seven values, the last two
// are dropped. Afterwards index i is valid in every array and in the type cache.
void CMapVariableSet::RebuildTypeCache()
{
	const int count = m_VariableNames.Count();
	// Every parallel array follows the names: a file with fewer values than names would otherwise be read past the
	// end of its value list. Missing entries are empty; surplus entries belong to no variable and go.
	static const char* const s_Parallel[] = {"variableValues", "variableTypeNames", "variableTypeParameters"};
	for (const char* attribute : s_Parallel)
	{
		// Arrays that already have the right length are not written to.
		CDmArrayRef<CUtlSymbolLarge> array(FindAttribute(attribute));
		if (array.IsValid() && array.Count() != count)
			array.SetCount(count);
	}
	m_Types.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		GameDataValueType parsed;
		const char* text = i < m_VariableTypeNames.Count() ? SymbolText(m_VariableTypeNames[i]) : "";
		// A type text that does not parse leaves an empty type, so one bad entry does not disturb
		// the indices of the rest.
		if (!parsed.Parse(text))
			parsed.Reset();
		m_Types[i] = parsed;
	}
}

// Only stores the value: unlike AddVariable it neither applies it to nodes nor posts an event. An
// index outside the names returns false.
bool CMapVariableSet::SetVariableValue(int i, const char* value)
{
	if (i < 0 || i >= m_VariableNames.Count())
		return false;
	CDmArrayRef<CUtlSymbolLarge> values(FindAttribute("variableValues"));
	// A value list still shorter than the names is lengthened first, so that index i exists when
	// it is set.
	if (values.Count() < m_VariableNames.Count())
		values.SetCount(m_VariableNames.Count());
	values.Set(i, Intern(value));
	return true;
}

CMapVariableChoiceGroup* CMapVariableSet::AddChoiceGroup(const char* name)
{
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement("CMapVariableChoiceGroup", name ? name : "", GetFileId());
	CMapVariableChoiceGroup* group = g_pDataModel->GetElement<CMapVariableChoiceGroup>(handle);
	if (!group)
	{
		// As in AddChoice, an element of the wrong class is destroyed before it can be attached.
		if (handle != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(handle);
		return nullptr;
	}
	CDmArrayAttributeOp<DmElementHandle_t> groups(FindAttribute("m_ChoiceGroups"));
	groups.InsertBefore(groups.Count(), handle);
	return group;
}

// Undo ---------------------------------------------------------------------------------------------------------------

IUndoable* CMapVariableSet::CreateUndoCopy()
{
	const DmElementHandle_t handle = g_pDataModel->CreateElement("CMapVariableSet", "mapVariables", GetFileId());
	CMapVariableSet* copy = g_pDataModel->GetElement<CMapVariableSet>(handle);
	if (!copy)
		return nullptr;
	// The copy has the same members, so it can answer FindVariable during the restore.
	copy->m_VariableNames = m_VariableNames;
	copy->m_VariableValues = m_VariableValues;
	copy->m_VariableTypeNames = m_VariableTypeNames;
	copy->m_VariableTypeParameters = m_VariableTypeParameters;
	// Copies the handles, not the groups: both sets refer to the same group elements.
	CDmArrayAttributeOp<DmElementHandle_t>(copy->FindAttribute("m_ChoiceGroups"))
		.CopyArray(m_ChoiceGroups.Base(), m_ChoiceGroups.Count());
	// Taking the parsed types along saves the restore from parsing the type texts again.
	copy->m_Types = m_Types;
	return copy;
}

// Variables absent from the copy are removed one by one, each with its own event; then all arrays
// are replaced at once. From a, b, c back to a, c, only b is removed. Variables that come back are
// announced by the closing event alone.
void CMapVariableSet::RestoreFromUndoCopy(IUndoable* undoCopy)
{
	CMapVariableSet* copy = dynamic_cast<CMapVariableSet*>(undoCopy);
	if (!copy || copy == this)
		return;
	// Runs backwards because RemoveVariable shortens the arrays; the indices still to be visited
	// do not shift.
	for (int i = m_VariableNames.Count() - 1; i >= 0; --i)
	{
		const char* name = GetVariableName(i);
		// No disconnecting here: connections on nodes and entries in groups are left alone by this
		// step.
		if (copy->FindVariable(name) < 0)
			RemoveVariable(name, false);
	}
	StringArray(this, "variableNames").CopyArray(copy->m_VariableNames.Base(), copy->m_VariableNames.Count());
	StringArray(this, "variableValues").CopyArray(copy->m_VariableValues.Base(), copy->m_VariableValues.Count());
	StringArray(this, "variableTypeNames")
		.CopyArray(copy->m_VariableTypeNames.Base(), copy->m_VariableTypeNames.Count());
	StringArray(this, "variableTypeParameters")
		.CopyArray(copy->m_VariableTypeParameters.Base(), copy->m_VariableTypeParameters.Count());
	CDmArrayAttributeOp<DmElementHandle_t>(FindAttribute("m_ChoiceGroups"))
		.CopyArray(copy->m_ChoiceGroups.Base(), copy->m_ChoiceGroups.Count());
	m_Types = copy->m_Types;

	// Nodes get their values only after the arrays are restored, since the loop reads names and
	// values from the set.
	if (CMapNode* world = GetWorld())
	{
		for (int i = 0; i < m_VariableNames.Count(); ++i)
			ApplyVariableValueToNodes(world, GetVariableName(i), GetVariableValue(i));
	}
	EventMapAllVariablesChanged_t event;
	event.m_pVariableSet = this;
	PostSetEvent(event);
}

void CMapVariableSet::DestroyUndoable(bool removedObject)
{
	// Only copies die this way: the live set belongs to its root element.
	if (!removedObject)
		g_pDataModel->DestroyElement(GetHandle());
}

// The set reaches its document through the root element; without a root there is nothing to mark.
void CMapVariableSet::MarkUndoableModified()
{
	if (CMapRootElement* root = GetRootElement())
		MarkOwningDocumentModified(root);
}
