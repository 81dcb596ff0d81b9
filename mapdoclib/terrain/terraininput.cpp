// Terrain inputs: an element's wiring to a source element's output, resolved only within the owner's element set.
#include <mapdoclib/terrain/terraininput.h>

#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <cstring>
#include <utility>

namespace
{
// Stores which element and which named output feed a terrain input, as a node id and a text, and
// turns them into live objects on request. The wiring setters compare first and call NotifyOwner
// after a real change, so the owner hears of it through OnInputChanged. Resolution caches no
// pointer: it looks the id up in the owner's world and accepts a node only from the owner's own
// element set. The choice lists and attribute table give editors the same fields. Output names
// compare without case, with null read as empty.
bool TerrainInputNamesEqualCaseless(const char* a, const char* b)
{
	return Z_stricmp_fast(a ? a : "", b ? b : "") == 0;
}

// "inputName" is shown only on inputs whose name the user edits (the entries of editable lists).
class CTerrainInputNameAttr final : public CConcreteToolAttr<CUtlString, CTerrainInput, void>
{
public:
	using Access_t = CToolAttrGetSetAccess<CUtlString, CTerrainInput>;

	// Bases are initialised before members, so the base gets the address of m_Access before that
	// object exists and may do no more than store it during construction.
	CTerrainInputNameAttr()
		: CConcreteToolAttr<CUtlString, CTerrainInput, void>(&m_Access),
		  m_Access([](CTerrainInput* input) -> const char* { return input->GetName(); },
			  [](CTerrainInput* input, const char* text) { input->SetName(text); })
	{
	}

	bool IsHiddenByDefault(const HToolAttrTableInstance& instance) override
	{
		const CTerrainInput* input = ResolveOwner(instance);
		return !input || !input->IsNameVisible();
	}

private:
	Access_t m_Access;
};
} // namespace

// Shared by all inputs and raised when one is built, destroyed or moved, or when Init replaces its
// name. A changed value tells a holder of name pointers to fetch them again.
uint64 CTerrainInput::s_nNameStamp = 0;

CTerrainInput::CTerrainInput()
{
	++s_nNameStamp;
}

CTerrainInput::~CTerrainInput()
{
	++s_nNameStamp;
}

// Takes the wiring only. Owner, exposer and name belong to the place an input sits in, so the copy
// gets its own through Init and cannot resolve a source until it has an owner.
CTerrainInput::CTerrainInput(const CTerrainInput& other)
	: m_SourceNodeID(other.m_SourceNodeID), m_SourceOutputName(other.GetSourceOutputName())
{
	++s_nNameStamp;
}

// Goes through SetWiring, so the owner is told of a difference, while owner, exposer and name stay
// as they were.
CTerrainInput& CTerrainInput::operator=(const CTerrainInput& other)
{
	if (this != &other)
		SetWiring(other.m_SourceNodeID, other.GetSourceOutputName());
	return *this;
}

CTerrainInput::CTerrainInput(CTerrainInput&& other) noexcept
	: m_pOwner(other.m_pOwner), m_pExposer(other.m_pExposer), m_bNameVisible(other.m_bNameVisible),
	  m_Name(std::move(other.m_Name)), m_SourceNodeID(other.m_SourceNodeID),
	  m_SourceOutputName(std::move(other.m_SourceOutputName))
{
	++s_nNameStamp;
}

// A move carries owner, exposer, name and wiring together and does not call NotifyOwner, even
// where the wiring differs.
CTerrainInput& CTerrainInput::operator=(CTerrainInput&& other) noexcept
{
	if (this != &other)
	{
		m_pOwner = other.m_pOwner;
		m_pExposer = other.m_pExposer;
		m_bNameVisible = other.m_bNameVisible;
		m_Name = std::move(other.m_Name);
		m_SourceNodeID = other.m_SourceNodeID;
		m_SourceOutputName = std::move(other.m_SourceOutputName);
		++s_nNameStamp;
	}
	return *this;
}

IToolAttr_Table* CTerrainInput::GetClassToolAttrTable()
{
	return CDefaultToolAttrTableForStruct<CTerrainInput>::Get();
}

void CTerrainInput::Init(CMapTerrainElement* owner, const char* name)
{
	m_pOwner = owner;
	// Bound again under the name it has, an input keeps its text: names handed out before stay valid.
	const char* text = name ? name : "";
	// This test is case-sensitive, unlike the one for output names: going from "Mask" to "mask"
	// replaces the text and raises the stamp.
	if (std::strcmp(text, GetName()) != 0)
	{
		m_Name = text;
		++s_nNameStamp;
	}
}

void CTerrainInput::Init(CMapTerrainElement* owner, IBaseToolAttr* exposer)
{
	m_pOwner = owner;
	m_pExposer = exposer;
	m_Name = exposer && exposer->GetName() ? exposer->GetName() : "";
	++s_nNameStamp;
}

// Wiring ---------------------------------------------------------------------------------------------------------------

bool CTerrainInput::SetWiring(int32 nodeId, const char* outputName)
{
	const char* name = outputName ? outputName : "";
	// Going from (5, "Out") to (5, "out") counts as no change and returns false.
	if (nodeId == m_SourceNodeID && TerrainInputNamesEqualCaseless(name, GetSourceOutputName()))
		return false;
	// Both fields are written before the single notification, so the owner does not see a new node
	// id paired with the old output name.
	m_SourceNodeID = nodeId;
	m_SourceOutputName = name;
	NotifyOwner();
	return true;
}

void CTerrainInput::NotifyOwner()
{
	if (m_pOwner)
		m_pOwner->OnInputChanged(this);
}

void CTerrainInput::SetSource(CMapTerrainElement* source, const char* outputName)
{
	if (!source)
	{
		ClearSource();
		return;
	}
	SetWiring(source->GetNodeID(), outputName);
}

void CTerrainInput::SetSource(int32 nodeId, const char* outputName)
{
	SetWiring(nodeId, outputName);
}

void CTerrainInput::ClearSource()
{
	// Node id 0 stands for no source. An input that is already clear sends no notification.
	if (m_SourceNodeID == 0 && GetSourceOutputName()[0] == '\0')
		return;
	m_SourceNodeID = 0;
	m_SourceOutputName = "";
	NotifyOwner();
}

// Keeps the output name, which is matched against the new node when the output is next resolved.
void CTerrainInput::SetSourceNodeID(int32 nodeId)
{
	if (nodeId == m_SourceNodeID)
		return;
	m_SourceNodeID = nodeId;
	NotifyOwner();
}

void CTerrainInput::SetSourceOutputName(const char* name)
{
	if (TerrainInputNamesEqualCaseless(name, GetSourceOutputName()))
		return;
	m_SourceOutputName = name ? name : "";
	NotifyOwner();
}

// Resolution -----------------------------------------------------------------------------------------------------------

CMapTerrainElement* CTerrainInput::ResolveSourceNode() const
{
	if (!m_pOwner || m_SourceNodeID == 0)
		return nullptr;
	ITerrainElementSet* set = GetContainingElementSet(m_pOwner);
	CMapNode* setOwner = set ? set->GetOwnerNode() : nullptr;
	CMapWorld* world = setOwner ? setOwner->GetWorld() : nullptr;
	CMapNode* node = world ? world->FindNodeByNodeID(m_SourceNodeID) : nullptr;
	if (!node || !node->IsKindOfMapClass("CMapTerrainElement"))
		return nullptr;
	CMapTerrainElement* source = static_cast<CMapTerrainElement*>(node);
	// The world lookup can find an element that belongs to another set; such a node resolves to
	// null, so wiring does not cross from one set to another.
	return GetContainingElementSet(source) == set ? source : nullptr;
}

ITerrainDataSource* CTerrainInput::GetSourceOutput() const
{
	CMapTerrainElement* source = ResolveSourceNode();
	return source ? source->FindOutput(GetSourceOutputName()) : nullptr;
}

CMapTerrainElement* CTerrainInput::GetSourceElement() const
{
	// The data source is the layer's own second base, so the layer is the element that holds it.
	ITerrainDataSource* output = GetSourceOutput();
	return output ? dynamic_cast<CMapTerrainElement*>(output) : nullptr;
}

// Choices --------------------------------------------------------------------------------------------------------------

void CTerrainInput::GetSourceNodeChoices(CUtlVector<ToolAttrChoice_t<int32>>* out) const
{
	out->RemoveAll();
	// The reference has to be filled before the next AddToTail, which may move the vector's
	// storage. Value 0 is the id ClearSource writes, so picking "None" disconnects the node.
	ToolAttrChoice_t<int32>& none = out->Element(out->AddToTail());
	none.m_Value = 0;
	none.m_sLabel = "None";
	ITerrainElementSet* set = m_pOwner ? GetContainingElementSet(m_pOwner) : nullptr;
	if (!set)
		return;
	CUtlVector<CMapTerrainElement*> elements;
	CollectTerrainElements(set, &elements, false);
	for (CMapTerrainElement* element : elements)
	{
		// The owner is left out so that it cannot be picked as its own source, and an element
		// without outputs has nothing to connect. Element 12 with the display name "Hills" is
		// listed as "(12) Hills".
		if (element == m_pOwner || !element->HasOutputs())
			continue;
		ToolAttrChoice_t<int32>& choice = out->Element(out->AddToTail());
		choice.m_Value = element->GetNodeID();
		choice.m_nNumericValue = element->GetNodeID();
		choice.m_sLabel.Format("(%i) %s", element->GetNodeID(), element->GetDisplayName());
	}
}

void CTerrainInput::GetSourceOutputChoices(CUtlVector<ToolAttrChoice_t<CUtlString>>* out) const
{
	out->RemoveAll();
	// The list stays empty while the source does not resolve, so a node has to be chosen before an
	// output can be.
	CMapTerrainElement* source = ResolveSourceNode();
	if (!source)
		return;
	CUtlVector<const char*> names;
	source->GetOutputNames(&names);
	for (const char* name : names)
	{
		ToolAttrChoice_t<CUtlString>& choice = out->Element(out->AddToTail());
		choice.m_Value = name ? name : "";
		choice.m_sLabel = name ? name : "";
	}
}

// Attributes -----------------------------------------------------------------------------------------------------------

void CTerrainInput::GetAttributeTable_CTerrainInput(CUtlVector<IBaseToolAttr*>* out)
{
	// These attribute objects are shared by all inputs, which is why the lambdas take the input to
	// act on as an argument.
	static CTerrainInputNameAttr s_InputName;
	static CConcreteToolAttrGetSet<int32, CTerrainInput> s_SourceNodeId(
		"sourceNodeId", [](CTerrainInput* input) { return input->GetSourceNodeID(); },
		[](CTerrainInput* input, int32 id) { input->SetSourceNodeID(id); });
	static CConcreteToolAttrGetSet<CUtlString, CTerrainInput> s_SourceOutputName(
		"sourceOutputName", [](CTerrainInput* input) -> const char* { return input->GetSourceOutputName(); },
		[](CTerrainInput* input, const char* name) { input->SetSourceOutputName(name); });
	static const bool s_bSetUp = [] {
		s_InputName.SetName("inputName");
		s_InputName.m_DisplayName = "Name";
		s_SourceNodeId.m_DisplayName = "Source Node";
		s_SourceNodeId.m_pfnGetChoices = [](CTerrainInput* input, CUtlVector<ToolAttrChoice_t<int32>>* choices) {
			input->GetSourceNodeChoices(choices);
		};
		s_SourceOutputName.m_DisplayName = "Source Output";
		s_SourceOutputName.m_pfnGetChoices = [](CTerrainInput* input,
												 CUtlVector<ToolAttrChoice_t<CUtlString>>* choices) {
			input->GetSourceOutputChoices(choices);
		};
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_InputName);
	out->AddToTail(&s_SourceNodeId);
	out->AddToTail(&s_SourceOutputName);
}
