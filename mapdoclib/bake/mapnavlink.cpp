// The navigation link and its locators: identity, the link's values and tool attributes, the locators it makes and
// follows, its bounds, its exported keys, the units data and the preview-unit choices, and what it draws.
#include <mapdoclib/bake/mapnavlink.h>

#include "../entities/keytext.h"

#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/angles.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolrendercontext.h>

#include <cstring>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapNavLink, CMapNavLink, CMapEntity, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapNavLinkLocator, CMapNavLinkLocator, CMapLocator, 0)

namespace
{
// The same string is the class's registered name, the answer to kind checks, the owner class of
// the tool attributes and the tag passed when the units data is loaded, so these uses stay in
// agreement.
constexpr const char kLinkClass[] = "CMapNavLink";
constexpr const char kLocatorClass[] = "CMapNavLinkLocator";
// Where the link's locators are said to be made (the node factory's header, as every factory-made node).
constexpr const char kLocatorCreationFile[] = "public/mapdoclib/mapnodefactory";
constexpr int kLocatorCreationLine = 87;
// Render modes of the link's line, its arrow cone and its width quad.
constexpr int kLinkLineRenderMode = 6;
constexpr int kLinkConeRenderMode = 11;
constexpr int kLinkWidthRenderMode = 19;
constexpr const char kMovementEditor[] = "ZDataChoice( scripts/navlinks.zdata )";
constexpr const char kPreviewHelp[] =
	"Select a unit type that's capable of this navlink movement to preview it in-editor.";

// A null name matches nothing. With caseBlind the comparison ignores case; without it
// MapClassNameEquals decides.
bool NameIsOneOf(const char* name, std::initializer_list<const char*> names, bool caseBlind)
{
	if (!name)
		return false;
	for (const char* candidate : names)
	{
		if (caseBlind ? Z_stricmp_fast(name, candidate) == 0 : MapClassNameEquals(name, candidate))
			return true;
	}
	return false;
}

// The sum is taken per component and not wrapped, so 270 + 180 gives 450. Being plain sums,
// AddAngles and SubtractAngles undo each other, which lets the link keep its end's angles as a
// difference from its own.
QAngle AddAngles(const QAngle& a, const QAngle& b)
{
	return QAngle(a.x + b.x, a.y + b.y, a.z + b.z);
}

QAngle SubtractAngles(const QAngle& a, const QAngle& b)
{
	return QAngle(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The left axis (second column) of the rotation of the angles.
Vector LeftAxis(const QAngle& angles)
{
	matrix3x4_t m;
	AnglesToMatrix(angles, m);
	return m.GetColumn(1);
}

template <typename T>
using LinkAttr_t = CConcreteToolAttrGetSet<T, CMapNavLink>;

template <typename T>
void DescribeLinkAttr(LinkAttr_t<T>& attribute, const char* displayName, const char* help)
{
	// The name given to the attribute's constructor is passed back in, so that this call adds just
	// the owning class and the properties key. A null displayName or help leaves that field as it
	// was.
	attribute.SetNames(attribute.m_Name.Get(), kLinkClass, TOOLATTR_EMBEDDED_PROPERTIES_KEY);
	if (displayName)
		attribute.m_DisplayName = displayName;
	if (help)
		attribute.m_Description = help;
}

// Accepts null and checks the class by name. FindLocator, CreateLocator and OnChildUpdated rely on
// it before they cast a node to the locator type.
bool IsLinkLocator(const CMapNode* node)
{
	return node && node->IsKindOfMapClassByName(kLocatorClass);
}
} // namespace

// The locator ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapNavLinkLocator::GetClassInfo()
{
	static CMapClassInfo s_Info(kLocatorClass, "CMapLocator", &CMapNavLinkLocator::CreateNode);
	// The comma expression is a way to run the setup call once, when the static is first
	// initialized; later calls just return s_Info.
	static const bool s_bNamed = (s_Info.SetDisplayName("NavLink Locator"), true);
	(void)s_bNamed;
	return s_Info;
}

// The accessor's address is registered rather than the info object. The info is a function-local
// static, built on the first call, so nothing here depends on the initialization order of other
// translation units.
static CMapClassRegistration s_NavLinkLocatorRegistration(&CMapNavLinkLocator::GetClassInfo);

CMapNode* CMapNavLinkLocator::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapNavLinkLocator>(file, name, fileName, line);
}

bool CMapNavLinkLocator::IsKindOfMapClassByName(const char* className) const
{
	// The list names the class and its bases by hand and ignores case, so a change of base class
	// has to be repeated here.
	return NameIsOneOf(className, {kLocatorClass, "CMapLocator", "CMapTransform"}, true);
}

void CMapNavLinkLocator::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	// The member gets its value before its address is handed to the "side" attribute. A new
	// locator therefore counts as a start locator until SetSide is called, which CreateLocator
	// does before the link receives it as a child.
	m_nSide = NAVLINK_LOCATOR_START;
	AddExternalAttribute("side", AT_INT, &m_nSide);
}

void CMapNavLinkLocator::OnDestruction()
{
	DestructNodeAttributes();
}

void CMapNavLinkLocator::SetSide(int32 side)
{
	// The value goes through the attribute when there is one, and straight to the member
	// otherwise. The helper model and the drawing are refreshed afterwards because the display
	// colour depends on the side.
	if (CDmAttribute* attribute = CDmElement::FindAttribute("side"))
		attribute->SetValue<int>(side);
	else
		m_nSide = side;
	RefreshHelperModel();
	MarkRenderDirty(1);
}

void CMapNavLinkLocator::CopyFrom(CMapNode* other, int32 flags)
{
	CMapLocator::CopyFrom(other, flags);
	// The source's class is checked before the cast, since CopyFrom accepts any map node and other
	// kinds have no side to read.
	if (other && other->IsKindOfMapClassByName(kLocatorClass))
		SetSide(static_cast<CMapNavLinkLocator*>(other)->GetSide());
}

const char* CMapNavLinkLocator::GetDescription() const
{
	return m_nSide == NAVLINK_LOCATOR_START ? "Start Target" : "End Target";
}

bool CMapNavLinkLocator::GetHelperModel(CResourceNameTyped* out) const
{
	// The model name is resolved once, on the first call, and shared by both sides' locators; the
	// side shows in the colour and the description instead.
	static const CResourceNameTyped s_Model = [] {
		CResourceNameTyped name;
		name.SetName(HELPER_MODEL);
		return name;
	}();
	*out = s_Model;
	return true;
}

void CMapNavLinkLocator::GetDisplayColor(Color* out) const
{
	// Light green marks the start, light red the end, and a side value that is neither falls back
	// to white.
	if (m_nSide == NAVLINK_LOCATOR_START)
		*out = Color(192, 255, 192, 255);
	else if (m_nSide == NAVLINK_LOCATOR_END)
		*out = Color(255, 192, 192, 255);
	else
		*out = Color(255, 255, 255, 255);
}

// The link: identity and lifetime ----------------------------------------------------------------------------------------

const CMapClassInfo& CMapNavLink::GetClassInfo()
{
	static CMapClassInfo s_Info(kLinkClass, "CMapEntity", &CMapNavLink::CreateNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("NavLink").AddNodeKind(GDCT_NAVLINKCLASS), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_NavLinkRegistration(&CMapNavLink::GetClassInfo);

CMapNode* CMapNavLink::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapNavLink>(file, name, fileName, line);
}

bool CMapNavLink::IsKindOfMapClass(const char* className) const
{
	// Holds the same names as IsKindOfMapClassByName but compares them with MapClassNameEquals
	// instead of ignoring case. The two lists have to be changed together.
	return NameIsOneOf(className, {kLinkClass, "CMapEntity", "CMapGameDataNode", "CMapEntityIONode"}, false);
}

bool CMapNavLink::IsKindOfMapClassByName(const char* className) const
{
	return NameIsOneOf(className, {kLinkClass, "CMapEntity", "CMapGameDataNode", "CMapEntityIONode"}, true);
}

void CMapNavLink::OnConstruction()
{
	CMapEntity::OnConstruction();
	// The defaults are written to the members directly, so construction sends no change notices.
	// With the link at zero angles the end lies 128 units along x and, turned by 180 degrees,
	// faces back toward the start.
	m_flWidth = kDefaultWidth;
	m_vLocatorOffset = Vector(128.0f, 0.0f, 0.0f);
	m_vLocatorAngles = QAngle(0.0f, 180.0f, 0.0f);
}

void CMapNavLink::OnDestruction()
{
	CMapEntity::OnDestruction();
}

CMapNavLink::~CMapNavLink()
{
	// Gives back the reference that LoadUnitsData took; a link that loaded nothing has a null
	// handle and the call does nothing.
	ReleaseUnitsData();
}

// Attributes ---------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapNavLink::GetClassToolAttrTable()
{
	return CMapEntity::GetClassToolAttrTable();
}

void CMapNavLink::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The node's attributes go in first and the link's own follow, in the order of the array in
	// GetAttributeTable_CMapNavLink.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapNavLink(out);
}

void CMapNavLink::GetAttributeTable_CMapNavLink(CUtlVector<IBaseToolAttr*>* out)
{
	using Self = CMapNavLink;
	// These attribute objects are static and shared by every link. They hold no link's value; the
	// getters and setters receive the link to act on as their first argument.
	static LinkAttr_t<float> s_Width(
		"width", [](Self* n) { return n->GetWidth(); }, [](Self* n, float v) { n->SetWidth(v); });
	static LinkAttr_t<Vector> s_LocatorOffset(
		"locatoroffset", [](Self* n) { return n->GetLocatorOffset(); },
		[](Self* n, const Vector& v) { n->SetLocatorOffset(v); });
	static LinkAttr_t<QAngle> s_LocatorAngles(
		"locatorangles", [](Self* n) { return n->GetLocatorAngles(); },
		[](Self* n, const QAngle& v) { n->SetLocatorAngles(v); });
	static LinkAttr_t<CUtlString> s_Movement(
		"nav_link_movement", [](Self* n) { return n->GetMovementForward(); }, [](Self* n, const char* v) { n->SetMovementForward(v); });
	static LinkAttr_t<CUtlString> s_Preview(
		"nav_link_preview", [](Self* n) { return n->GetPreviewForward(); }, [](Self* n, const char* v) { n->SetPreviewForward(v); });
	static LinkAttr_t<CUtlString> s_MovementReverse(
		"nav_link_movement_reverse", [](Self* n) { return n->GetMovementReverse(); }, [](Self* n, const char* v) { n->SetMovementReverse(v); });
	static LinkAttr_t<CUtlString> s_PreviewReverse(
		"nav_link_preview_reverse", [](Self* n) { return n->GetPreviewReverse(); }, [](Self* n, const char* v) { n->SetPreviewReverse(v); });
	// The descriptions are filled in once, on the first call. This has to follow the attribute
	// statics above, since the lambda writes into them.
	static const bool s_bSetUp = [] {
		DescribeLinkAttr(s_Width, "Width", nullptr);
		// The range belongs to the attribute alone. SetWidth stores whatever it is given without
		// clamping.
		s_Width.SetFloatRange(16.0f, 2048.0f, 16.0f);
		DescribeLinkAttr(s_LocatorOffset, nullptr, nullptr);
		// The offset and the angles are written back by OnChildUpdated when a locator moves, so
		// they have a source of values besides these attributes.
		s_LocatorOffset.m_bHiddenByDefault = true;
		DescribeLinkAttr(s_LocatorAngles, nullptr, nullptr);
		s_LocatorAngles.m_bHiddenByDefault = true;
		DescribeLinkAttr(s_Movement, "NavLink Movement", "The Type of movement needed to traverse this navlink.");
		s_Movement.AppendMetadataValue("editor", kMovementEditor);
		DescribeLinkAttr(s_Preview, "Preview Unit", kPreviewHelp);
		// The preview unit is marked as not serialized, and WriteKeyValues leaves it out as well.
		s_Preview.AppendMetadataValue("serialization_disabled", true);
		// The choices are built when asked for, from the units data and the link's current forward
		// movement, so a changed movement gives a different list on the next request.
		s_Preview.m_pfnGetChoices = [](Self* n, CUtlVector<ToolAttrChoice_t<CUtlString>>* choices) {
			CollectPreviewUnitChoices(n->GetUnitsData(), n->GetMovementForward(), choices);
		};
		DescribeLinkAttr(s_MovementReverse, "NavLink Movement (Reverse)",
			"The Type of movement needed to traverse this navlink in a backwards direction.");
		s_MovementReverse.AppendMetadataValue("editor", kMovementEditor);
		DescribeLinkAttr(s_PreviewReverse, "Reverse Preview Unit", kPreviewHelp);
		s_PreviewReverse.AppendMetadataValue("serialization_disabled", true);
		// Same as the forward preview, but filtered by the reverse movement, so the two directions
		// can offer different units.
		s_PreviewReverse.m_pfnGetChoices = [](Self* n, CUtlVector<ToolAttrChoice_t<CUtlString>>* choices) {
			CollectPreviewUnitChoices(n->GetUnitsData(), n->GetMovementReverse(), choices);
		};
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* all[] = {&s_Width, &s_LocatorOffset, &s_LocatorAngles, &s_Movement, &s_Preview,
		&s_MovementReverse, &s_PreviewReverse};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Values -------------------------------------------------------------------------------------------------------------

void CMapNavLink::SetWidth(float width)
{
	// An equal width leaves the link untouched. A new one dirties the bounds too, because
	// ComputeOwnBounds takes its corners from the width.
	if (width == m_flWidth)
		return;
	m_flWidth = width;
	MarkBoundsDirty();
	MarkRenderDirty(1);
}

template <typename T>
void CMapNavLink::StoreLocatorValue(T& member, const T& value, const char* attributeName)
{
	// A null result is allowed: the value is then stored without the begin and end notices.
	IBaseToolAttr* attribute = FindToolAttribute(attributeName);
	// While a load applies the saved attributes the link takes them without notifying anyone.
	const bool notify = attribute && GetLoadPhase() != 1;
	const HToolAttrTableInstance instance = GetToolAttrTableInstance();
	// The begin and end calls enclose the assignment, so the first sees the old value and the
	// second the new one. Both test the same notify flag, which is fixed beforehand, so they stay
	// paired.
	if (notify)
		instance.BeginValueChange(attribute, 0);
	member = value;
	MarkBoundsDirty();
	MarkRenderDirty(1);
	if (notify)
		instance.EndValueChange(attribute, 0);
	// Runs whether or not the attribute notices were sent.
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapNavLink::SetLocatorOffset(const Vector& offset)
{
	// OnChildUpdated calls this on every update of an end locator, moved or not. Stopping at an
	// equal value keeps such updates from raising a further change on the link.
	if (offset == m_vLocatorOffset)
		return;
	StoreLocatorValue(m_vLocatorOffset, offset, "locatorOffset");
}

void CMapNavLink::SetLocatorAngles(const QAngle& angles)
{
	if (angles == m_vLocatorAngles)
		return;
	StoreLocatorValue(m_vLocatorAngles, angles, "locatorAngles");
}

QAngle CMapNavLink::GetEndAngles() const
{
	// The stored angles are relative to the link: a link with yaw 90 and locator yaw 180 has its
	// end at yaw 270.
	return AddAngles(GetAngles(), m_vLocatorAngles);
}

void CMapNavLink::SetScales(const Vector& /*scales*/)
{
	// The requested scale is dropped and the link stays at 1. Its size is given by the width and
	// the locator offset, which ComputeWidthQuad applies without any scale.
	CMapEntity::SetScales(Vector(1.0f, 1.0f, 1.0f));
}

// Locators -----------------------------------------------------------------------------------------------------------

CMapNavLinkLocator* CMapNavLink::FindLocator(int32 side) const
{
	// Looks through the direct children and returns the first locator of that side, so with
	// duplicates the earliest child wins. Null means there is none, which OnAddedToWorld takes as
	// the signal to make one.
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (IsLinkLocator(child) && static_cast<CMapNavLinkLocator*>(child)->GetSide() == side)
			return static_cast<CMapNavLinkLocator*>(child);
	}
	return nullptr;
}

CMapNavLinkLocator* CMapNavLink::CreateLocator(int32 side, const Vector& origin, const QAngle& angles)
{
	// The node is made through the class info's factory, with the link's own file id, so it
	// belongs to the same datamodel file as its parent.
	CMapNode* node = CMapNavLinkLocator::GetClassInfo().CreateNode(GetFileId(), kLocatorCreationFile,
		kLocatorCreationLine);
	// Covers both a failed creation and a node of another class.
	if (!IsLinkLocator(node))
		return nullptr;
	auto* locator = static_cast<CMapNavLinkLocator*>(node);
	// Side, origin and angles are set before AddChild. Were the locator a child already,
	// OnChildUpdated could read it back half placed, and as a start locator by default it could
	// pull the link toward its unset position.
	locator->SetSide(side);
	locator->SetOrigin(origin);
	locator->SetAngles(angles);
	AddChild(locator);
	return locator;
}

void CMapNavLink::OnAddedToWorld(CMapWorld* world)
{
	CMapEntity::OnAddedToWorld(world);
	// Just the missing sides are made, so a link that arrives with its locators, or is added
	// again, keeps them where they are.
	if (!FindStartLocator())
		CreateLocator(NAVLINK_LOCATOR_START, GetOrigin(), GetAngles());
	if (!FindEndLocator())
		CreateLocator(NAVLINK_LOCATOR_END, GetEndOrigin(), GetEndAngles());
	LoadUnitsData();
}

void CMapNavLink::OnChildUpdated(CMapNode* child, int32 notifyType)
{
	CMapEntity::OnChildUpdated(child, notifyType);
	if (!IsLinkLocator(child))
		return;
	// CopyFrom sets this flag while it moves the locators to fit the link. The link must not take
	// values back from them then, but its bounds and drawing are still out of date.
	if (m_bPlacingLocators)
	{
		MarkBoundsDirty();
		MarkRenderDirty(1);
		return;
	}
	const auto* locator = static_cast<const CMapNavLinkLocator*>(child);
	if (locator->GetSide() == NAVLINK_LOCATOR_END)
	{
		// A moved end leaves the link in place and changes the relative values. With the link at
		// (100, 0, 0) and the end at (300, 50, 0) the offset becomes (200, 50, 0).
		SetLocatorOffset(locator->GetOrigin() - GetOrigin());
		SetLocatorAngles(SubtractAngles(locator->GetAngles(), GetAngles()));
	}
	else if (locator->GetSide() == NAVLINK_LOCATOR_START &&
			 !(locator->GetOrigin() == GetOrigin() && locator->GetAngles() == GetAngles()))
	{
		// A moved start takes the link along. The old values are saved first because the end's
		// position has to be worked out from them once the link has moved.
		const Vector oldOrigin = GetOrigin();
		const QAngle oldAngles = GetAngles();
		const Vector oldOffset = m_vLocatorOffset;
		const QAngle oldLocatorAngles = m_vLocatorAngles;
		// The node's own moves: the entity's would carry the locators along, and the end must stay where it is.
		CMapNode::SetOrigin(locator->GetOrigin());
		CMapNode::SetAngles(locator->GetAngles());
		// Keeps the end fixed in the world. A link at x = 0 with offset 128 has its end at 128;
		// after the start moves to x = 28 the offset is 128 + 0 - 28 = 100, and the end is still
		// at 128.
		SetLocatorOffset(oldOffset + oldOrigin - GetOrigin());
		// The same for the angles: with relative yaw 180 and old yaw 0, turning the start to yaw
		// 90 leaves 180 + 0 - 90 = 90, so the end still faces 180.
		SetLocatorAngles(SubtractAngles(AddAngles(oldLocatorAngles, oldAngles), GetAngles()));
	}
	MarkBoundsDirty();
	MarkRenderDirty(1);
}

void CMapNavLink::CopyFrom(CMapNode* other, int32 flags)
{
	CMapEntity::CopyFrom(other, flags);
	// Another kind of node gives just what the base class copies, and a copy onto itself ends
	// here.
	if (!other || !other->IsKindOfMapClassByName(kLinkClass) || other == this)
		return;
	const auto* source = static_cast<const CMapNavLink*>(other);
	// The members are assigned directly, past the setters and their notices. The units data handle
	// is left out: each link releases its own reference, and a shared handle would be released
	// twice.
	m_flWidth = source->m_flWidth;
	m_vLocatorOffset = source->m_vLocatorOffset;
	m_vLocatorAngles = source->m_vLocatorAngles;
	m_strMovementForward = source->m_strMovementForward;
	m_strMovementReverse = source->m_strMovementReverse;
	m_strPreviewForward = source->m_strPreviewForward;
	m_strPreviewReverse = source->m_strPreviewReverse;
	// Each locator takes its origin and its angles in two moves; between them it is half placed, and reading it
	// back then would turn the link and its end to the locator's old angles.
	m_bPlacingLocators = true;
	// The locators are moved to match the values just copied. A link that has none yet skips this,
	// and OnAddedToWorld later makes them from the same values.
	if (CMapNavLinkLocator* start = FindStartLocator())
	{
		start->SetOrigin(GetOrigin());
		start->SetAngles(GetAngles());
	}
	if (CMapNavLinkLocator* end = FindEndLocator())
	{
		end->SetOrigin(GetEndOrigin());
		end->SetAngles(GetEndAngles());
	}
	m_bPlacingLocators = false;
}

// Geometry, keys and drawing -----------------------------------------------------------------------------------------

void CMapNavLink::ComputeWidthQuad(float width, float inset, Vector corners[4]) const
{
	const Vector start = GetOrigin();
	const Vector end = start + m_vLocatorOffset;
	// The offset is added unrotated, so it runs along the world axes whatever the link's angles
	// are.
	const Vector along = NormalizedVector(end - start);
	const Vector insetStart = start + along * inset;
	const Vector insetEnd = end - along * inset;
	const Vector startLeft = LeftAxis(GetAngles());
	Vector endLeft = LeftAxis(GetEndAngles());
	// The end's left points the other way when both face alike, so the corners walk around the quad.
	if (DotProduct(startLeft, endLeft) > 0.0f)
		endLeft = endLeft * -1.0f;
	// With the start at the origin facing yaw 0, offset (128, 0, 0), relative yaw 180, width 64
	// and no inset, the lefts are +y and -y. The corners come out as (0, 32), (0, -32), (128,
	// -32), (128, 32), once around the edge.
	const float half = width * 0.5f;
	corners[0] = insetStart + startLeft * half;
	corners[1] = insetStart - startLeft * half;
	corners[2] = insetEnd + endLeft * half;
	corners[3] = insetEnd - endLeft * half;
}

void CMapNavLink::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// Both boxes are emptied first because AddPoint only grows them. They cover the full-width
	// quad without inset, once in world space and once through the link's inverse matrix.
	world.Clear();
	local.Clear();
	Vector corners[4];
	ComputeWidthQuad(m_flWidth, 0.0f, corners);
	matrix3x4_t toLocal;
	GetInverseLocalMatrix(toLocal);
	for (const Vector& corner : corners)
	{
		world.AddPoint(corner);
		local.AddPoint(Matrix3x4TransformPoint(toLocal, corner));
	}
}

bool CMapNavLink::WriteKeyValues(KeyValues* block)
{
	// When the entity part fails nothing of the link is written, and the failure is passed on.
	if (!CMapEntity::WriteKeyValues(block))
		return false;
	// The C locale's number forms whatever locale the process runs under: a float key would be given its text by
	// the key block, under the process's locale, so the width goes in as the text of "%f".
	char text[160];
	FormatKeyFloats(text, int(sizeof(text)), &m_flWidth, 1, true);
	block->SetString("width", text);
	// The components are gathered in an array because FormatKeyFloats takes a pointer and a count.
	const float offset[3] = {m_vLocatorOffset.x, m_vLocatorOffset.y, m_vLocatorOffset.z};
	FormatKeyFloats(text, int(sizeof(text)), offset, 3, true);
	block->SetString("locatoroffset", text);
	const float angles[3] = {m_vLocatorAngles.x, m_vLocatorAngles.y, m_vLocatorAngles.z};
	FormatKeyFloats(text, int(sizeof(text)), angles, 3, true);
	block->SetString("locatorangles", text);
	// The keys carry the same names as the tool attributes, which keeps exported and edited values
	// under one spelling.
	block->SetString("nav_link_movement", m_strMovementForward.Get());
	block->SetString("nav_link_movement_reverse", m_strMovementReverse.Get());
	return true;
}

// Works out colours and geometry and submits nothing; Render does the submitting. That keeps what
// is shown apart from how it is drawn.
void CMapNavLink::ComputeDrawing(NavLinkDrawing_t* out) const
{
	const bool selected = IsSelected();
	const CEditorOptions& options = GetEditorOptions();
	if (selected)
	{
		const Color& overlay = options.GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION_OVERLAY];
		// The scheme supplies the colour but its alpha is replaced by 255, so the line of a
		// selected link is opaque.
		out->m_LineColor = Color(overlay.r(), overlay.g(), overlay.b(), 255);
	}
	else
		out->m_LineColor = Color(64, 64, 255, 128);
	out->m_nLineLayer = selected ? 10 : 0;
	out->m_vStart = GetOrigin();
	out->m_vEnd = GetEndOrigin();
	const Vector middle = (out->m_vStart + out->m_vEnd) * 0.5f;
	const Vector along = NormalizedVector(out->m_vEnd - out->m_vStart);
	// The cone sits at the middle and points toward the end. On a link 128 units long it runs from
	// 60 to 68 units.
	out->m_vConeBase = middle - along * 4.0f;
	out->m_vConeApex = middle + along * 4.0f;
	// The pick quad is 8 wide and stops 4 short of each end, so on a 128 unit link it spans 4 to
	// 124.
	ComputeWidthQuad(8.0f, 4.0f, out->m_SmallQuad);

	out->m_bWidthQuad = options.GetShowHelpers();
	ComputeWidthQuad(m_flWidth, 0.0f, out->m_WidthQuad);
	// A selected child is enough to strengthen the width quad, while the line's colour and layer
	// follow the link's own selection.
	const bool linkSelected = selected || AnyChildSelected();
	bool previewActive = false;
	for (CBaseHelper* helper : GetHelpers())
	{
		// Helpers of other kinds come out of the cast as null and are passed over, as are models
		// without an instance.
		const auto* model = dynamic_cast<const CModelHelper*>(helper);
		const CDravikModelInstance* instance = model ? model->GetInstance() : nullptr;
		if (instance && (instance->GetSequence()[0] != 0 || instance->HasAnimGraphInstance()))
			previewActive = true;
	}
	if (linkSelected)
	{
		// An active preview lowers both alphas, which leaves the previewed model easier to see
		// through the quad. An unselected link uses its fainter colours with or without a preview.
		out->m_FillColor = Color(44, 44, 255, previewActive ? 60 : 100);
		out->m_OutlineColor = Color(44, 44, 255, previewActive ? 100 : 140);
	}
	else
	{
		out->m_FillColor = Color(44, 44, 255, 15);
		out->m_OutlineColor = Color(44, 44, 255, 60);
	}
}

void CMapNavLink::Render(CToolRenderContext* context)
{
	if (!context || GetEditorOptions().GetShowGameObjectsOnly())
		return;
	NavLinkDrawing_t drawing;
	ComputeDrawing(&drawing);

	context->SetLayer(drawing.m_nLineLayer);
	// The drawing and the matching pop depend on the push succeeding, so a refused mode costs that
	// one part and leaves the mode stack balanced.
	if (context->PushRenderMode(kLinkLineRenderMode))
	{
		context->SetLineThickness(3.0f);
		context->DrawLineColored(drawing.m_vStart, drawing.m_vEnd, drawing.m_LineColor);
		// The thickness is context state and would otherwise carry over to lines drawn later, such
		// as the outline below.
		context->SetLineThickness(0.0f);
		context->PopRenderMode();
	}

	// The arrow and the small quad are what picks the link.
	context->BeginPicking(this, 0, nullptr);
	if (context->PushRenderMode(kLinkConeRenderMode))
	{
		context->DrawCone(drawing.m_vConeBase, drawing.m_vConeApex, 4.0f, 16, drawing.m_LineColor,
			drawing.m_LineColor, 1, TOOL_FACE_FRONT);
		context->PopRenderMode();
	}
	context->EndPicking();
	// The selected link's layer applies to the line and the arrow; the quads that follow are drawn
	// on layer 0.
	context->SetLayer(0);

	context->BeginPicking(this, 0, nullptr);
	// This quad goes through the selection proxy mode and gives the link a pick target along
	// nearly its whole length, where the arrow covers just the middle.
	if (context->PushRenderMode(TOOL_RENDER_MODE_SELECTION_PROXY))
	{
		const Vector* q = drawing.m_SmallQuad;
		context->DrawQuad(q[0], q[1], q[2], q[3], Color(255, 255, 255, 255), true);
		context->PopRenderMode();
	}
	context->EndPicking();

	if (!drawing.m_bWidthQuad)
		return;
	if (context->PushRenderMode(kLinkWidthRenderMode))
	{
		const Vector* q = drawing.m_WidthQuad;
		context->DrawQuad(q[0], q[1], q[2], q[3], drawing.m_FillColor, true);
		context->DrawQuadOutline(q[0], q[1], q[2], q[3], drawing.m_OutlineColor);
		context->PopRenderMode();
	}
}

// Units data and preview choices -----------------------------------------------------------------------------------

void CMapNavLink::ReleaseUnitsData()
{
	// A null handle makes this a no-op, and the handle is cleared at the end, so repeated calls
	// release the reference once.
	if (!m_hUnitsData)
		return;
	if (IToolResourceSystem* resources = GetToolResourceSystem())
		resources->Release(m_hUnitsData);
	m_hUnitsData = nullptr;
}

void CMapNavLink::LoadUnitsData()
{
	CResourceNameTyped name;
	name.SetName(UNITS_DATA_FILE);
	IToolResourceSystem* resources = GetToolResourceSystem();
	// Leaving here keeps any handle loaded earlier, since the old one is released further down.
	if (!resources || name.IsEmpty() || !name.IsOfType(ResourceTypeCodeFromExtension("zdata")))
		return;
	// The strong load holds one reference for the link; the one held before goes.
	ToolResourceHandle_t handle = resources->LoadResourceStrong(name.GetName(), kLinkClass);
	// The old reference goes after the new one is taken, so reloading the same file does not drop
	// its last reference in between. The release also clears m_hUnitsData, which is why the new
	// handle is stored last.
	ReleaseUnitsData();
	m_hUnitsData = handle;
}

const KeyValues3* CMapNavLink::GetUnitsData() const
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	// The data belongs to the resource system and the link just borrows it. Null stands for no
	// handle or no system, and CollectPreviewUnitChoices accepts null.
	return m_hUnitsData && resources ? static_cast<const KeyValues3*>(resources->GetData(m_hUnitsData)) : nullptr;
}

void CMapNavLink::CollectPreviewUnitChoices(const KeyValues3* unitsRoot, const char* movement,
	CUtlVector<ToolAttrChoice_t<CUtlString>>* out)
{
	if (!out)
		return;
	// The empty choice comes first and is present even without units data. The reference must be
	// used up before the next AddToTail, which may move the elements.
	ToolAttrChoice_t<CUtlString>& none = out->Element(out->AddToTail());
	none.m_Value = "";
	none.m_sLabel = "---";
	if (!unitsRoot || !unitsRoot->IsTable())
		return;
	const char* wanted = movement ? movement : "";
	for (int i = 0; i < unitsRoot->GetMemberCount(); ++i)
	{
		KeyValues3* unit = unitsRoot->GetMember(i);
		// Members that are not tables, or that list no movement names, are passed over.
		KeyValues3* names = unit && unit->IsTable() ? unit->FindMemberNoHint("m_vecNavLinkMovementNames") : nullptr;
		if (!names)
			continue;
		bool matches = false;
		// The names may be an array or a single value. In an array one match is enough; an empty
		// array goes to the single-value comparison.
		if (names->IsArray() && names->GetArrayElementCount() > 0)
		{
			for (int j = 0; j < names->GetArrayElementCount() && !matches; ++j)
			{
				const KeyValues3* element = names->GetArrayElement(j);
				// The comparison is exact, including case, and a null element does not match.
				matches = element && std::strcmp(element->GetString(""), wanted) == 0;
			}
		}
		else
			matches = std::strcmp(names->GetString(""), wanted) == 0;
		if (!matches)
			continue;
		// The member's key in the table serves as both the stored value and the label shown.
		const char* unitName = unitsRoot->GetMemberNameText(i);
		ToolAttrChoice_t<CUtlString>& choice = out->Element(out->AddToTail());
		choice.m_Value = unitName;
		choice.m_sLabel = unitName;
	}
}
