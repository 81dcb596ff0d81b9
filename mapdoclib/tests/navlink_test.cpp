// The navigation link and its locators: identity, the locators a link makes when it enters a world and how it
// follows them, its values and their notices, the width quad and bounds, the exported keys (also under a comma
// locale), the preview-unit choices from the units data file, and what it draws.
#include "gamedatanodetestsupport.h"
#include "docrenderview.h"
#include "modelhelpertestsupport.h"

#include <keyvalues3/resourcename.h>
#include <mapdoclib/bake/mapnavlink.h>
#include <mapdoclib/document/editoroptions.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <testsupport/commalocale.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Exports the link into a fresh block and returns that block as text, so a test can compare keys,
// order and formatting in one string. A refused export shows up as a "(not written)" prefix
// instead of passing unnoticed.
std::string LinkExportText(CMapNavLink* link)
{
	KeyValues* block = new KeyValues("entity");
	const bool wrote = link->WriteKeyValues(block);
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	block->RecursiveSaveToFile(buffer, 0);
	// KeyValues objects are released through deleteThis, not with delete. The text is already in
	// the buffer by now, so the block is no longer needed.
	block->deleteThis();
	// The length comes from the buffer's write position, so the string does not rely on a
	// terminating zero.
	return (wrote ? "" : "(not written)") + std::string(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut());
}

// Compares axis by axis with a small tolerance, because corners computed through rotations carry
// rounding errors that an exact comparison would reject.
void ExpectNear(const Vector& actual, const Vector& expected, const char* what)
{
	for (int axis = 0; axis < 3; ++axis)
		EXPECT_NEAR(actual[axis], expected[axis], 1e-4f) << what << " axis " << axis;
}
} // namespace

class NavLinkTest : public GameDataNodeDocTest
{
protected:
	CMapNavLink* AddLink(const Vector& origin = Vector(0, 0, 0), const QAngle& angles = QAngle(0, 0, 0))
	{
		auto* link = static_cast<CMapNavLink*>(MakeNode("CMapNavLink", "link"));
		EXPECT_NE(link, nullptr);
		// The transform is set before the link enters the document, because entering the world is
		// when the locators are made, and they are placed from the transform the link has then.
		link->SetOrigin(origin);
		link->SetAngles(angles);
		m_pDoc->AddObject(link);
		return link;
	}
};

TEST_F(NavLinkTest, TheClassesAreKnownByTheirNamesAndTheirBases)
{
	const CMapClassInfo& link = CMapNavLink::GetClassInfo();
	EXPECT_STREQ(link.GetClassName(), "CMapNavLink");
	EXPECT_STREQ(link.GetBaseClassName(), "CMapEntity");
	EXPECT_STREQ(link.GetDisplayName(), "NavLink");
	// An ASSERT, since index 0 is read next.
	ASSERT_EQ(link.GetNodeKindCount(), 1);
	EXPECT_EQ(link.GetNodeKind(0), 13);
	// Game-data class type 13 (navlinkclass) is made as a link by the factory.
	EXPECT_EQ(CMapNodeFactory::GetClassForNodeKind(13), &link);
	const CMapClassInfo& locator = CMapNavLinkLocator::GetClassInfo();
	EXPECT_STREQ(locator.GetClassName(), "CMapNavLinkLocator");
	EXPECT_STREQ(locator.GetBaseClassName(), "CMapLocator");
	EXPECT_STREQ(locator.GetDisplayName(), "NavLink Locator");
	// The locator is registered for no game data kind: locators come from the link that owns them,
	// not from a game data class.
	EXPECT_EQ(locator.GetNodeKindCount(), 0);

	CMapNavLink* node = AddLink();
	for (const char* name : {"CMapNavLink", "CMapEntity", "CMapGameDataNode", "CMapEntityIONode"})
	{
		EXPECT_TRUE(node->IsKindOfMapClass(name)) << name;
		EXPECT_TRUE(node->IsKindOfMapClassByName(name)) << name;
	}
	// As with the navigation data node, CMapNode is not accepted by this query, although the
	// entity classes above it in the list are.
	EXPECT_FALSE(node->IsKindOfMapClass("CMapNode"));
	EXPECT_TRUE(node->IsKindOfMapClassByName("cmapnavlink"));
	EXPECT_TRUE(node->IsMapClass("CMapNavLink"));
	EXPECT_FALSE(node->IsMapClass("CMapEntity"));
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapEntity")), 1);
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 7);

	// AddLink has already put the link in the world, so its locators exist without further setup.
	CMapNavLinkLocator* start = node->FindStartLocator();
	ASSERT_NE(start, nullptr);
	for (const char* name : {"CMapNavLinkLocator", "CMapLocator", "CMapTransform"})
		EXPECT_TRUE(start->IsKindOfMapClass(name)) << name;
	EXPECT_FALSE(start->IsKindOfMapClass("CMapNode"));
	EXPECT_TRUE(start->IsKindOfMapClassByName("cmaplocator"));
	EXPECT_EQ(start->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 6);
}

TEST_F(NavLinkTest, ALinkEnteringAWorldGetsAStartAndAnEndLocator)
{
	// A nonzero origin and a yaw of 90 make it visible whether the end's default offset is turned
	// with the link or not.
	CMapNavLink* link = AddLink(Vector(10, 20, 30), QAngle(0, 90, 0));
	ASSERT_EQ(link->GetChildCount(), 2);
	CMapNavLinkLocator* start = link->FindStartLocator();
	CMapNavLinkLocator* end = link->FindEndLocator();
	ASSERT_NE(start, nullptr);
	ASSERT_NE(end, nullptr);
	EXPECT_EQ(start->GetOrigin(), Vector(10, 20, 30));
	EXPECT_EQ(start->GetAngles(), QAngle(0, 90, 0));
	// The offset is in world axes, not turned by the link's yaw.
	EXPECT_EQ(end->GetOrigin(), Vector(138, 20, 30));
	// Angles do add to the link's, unlike the offset's axes: yaw 90 plus the default 180 gives
	// 270.
	EXPECT_EQ(end->GetAngles(), QAngle(0, 270, 0));
	EXPECT_STREQ(start->GetCreationFile(), "public/mapdoclib/mapnodefactory");
	EXPECT_EQ(start->GetCreationLine(), 87);

	EXPECT_STREQ(start->GetDescription(), "Start Target");
	EXPECT_STREQ(end->GetDescription(), "End Target");
	Color color;
	start->GetDisplayColor(&color);
	EXPECT_EQ(color, Color(192, 255, 192, 255));
	end->GetDisplayColor(&color);
	EXPECT_EQ(color, Color(255, 192, 192, 255));
	// 5 is neither the start nor the end side. The colour then falls back to white, while the
	// description keeps the end's text.
	end->SetSide(5);
	end->GetDisplayColor(&color);
	EXPECT_EQ(color, Color(255, 255, 255, 255));
	EXPECT_STREQ(end->GetDescription(), "End Target");
	// The side has to be put back, because the link finds its locators by side. With 5 left in
	// place the second entry below would find no end locator and would make another.
	end->SetSide(NAVLINK_LOCATOR_END);
	CResourceNameTyped model;
	ASSERT_TRUE(start->GetHelperModel(&model));
	EXPECT_STREQ(model.GetName(), "models/props/navlink/nav_link_dravik_model.zmdl");

	// Entering a world again finds both locators by side and makes none.
	link->OnAddedToWorld(m_pDoc->GetWorld());
	EXPECT_EQ(link->GetChildCount(), 2);
}

TEST_F(NavLinkTest, MovingTheStartLocatorMovesTheLinkAndLeavesTheEndWhereItWas)
{
	// The end starts at (128, 0, 0) with yaw 10 + 180 = 190. Both values are kept to check that
	// the end does not move.
	CMapNavLink* link = AddLink(Vector(0, 0, 0), QAngle(0, 10, 0));
	CMapNavLinkLocator* start = link->FindStartLocator();
	CMapNavLinkLocator* end = link->FindEndLocator();
	const Vector endOrigin = end->GetOrigin();
	const QAngle endAngles = end->GetAngles();
	start->SetOrigin(Vector(-40, 16, 8));
	start->SetAngles(QAngle(0, 40, 0));
	// The test passes the notice on itself; the link reads the locator's new transform when it
	// arrives.
	link->OnChildUpdated(start, MAPNODE_NOTIFY_TRANSFORMED);

	EXPECT_EQ(link->GetOrigin(), Vector(-40, 16, 8));
	EXPECT_EQ(link->GetAngles(), QAngle(0, 40, 0));
	// The offset takes up the whole move so that the end stays put: 128 - (-40) = 168, 0 - 16 =
	// -16 and 0 - 8 = -8. The yaw does the same: 190 - 40 = 150.
	EXPECT_EQ(link->GetLocatorOffset(), Vector(168, -16, -8));
	EXPECT_EQ(link->GetLocatorAngles(), QAngle(0, 150, 0));
	EXPECT_EQ(link->GetEndOrigin(), endOrigin);
	EXPECT_EQ(link->GetEndAngles(), endAngles);
	EXPECT_EQ(end->GetOrigin(), endOrigin);
	EXPECT_EQ(end->GetAngles(), endAngles);

	// The end locator sets the offset and the angle change.
	end->SetOrigin(Vector(0, 100, 8));
	end->SetAngles(QAngle(10, 40, 0));
	// Here the start is the fixed side: (0, 100, 8) - (-40, 16, 8) = (40, 84, 0), and pitch 10,
	// yaw 40 less the link's yaw 40 leaves (10, 0, 0).
	link->OnChildUpdated(end, MAPNODE_NOTIFY_TRANSFORMED);
	EXPECT_EQ(link->GetLocatorOffset(), Vector(40, 84, 0));
	EXPECT_EQ(link->GetLocatorAngles(), QAngle(10, 0, 0));
	EXPECT_EQ(link->GetOrigin(), Vector(-40, 16, 8));

	// A child that is no locator of the link changes nothing.
	CMapNode* other = AddNode("other", link);
	// If this child were mistaken for the end locator, the offset would become (41, -14, -5).
	other->SetOrigin(Vector(1, 2, 3));
	link->OnChildUpdated(other, MAPNODE_NOTIFY_TRANSFORMED);
	EXPECT_EQ(link->GetLocatorOffset(), Vector(40, 84, 0));
}

TEST_F(NavLinkTest, OnlyChangedValuesAreStoredAndOnlyTheLocatorValuesAreAnnounced)
{
	CMapNavLink* link = AddLink();
	// Entering the world leaves bounds work and events behind. Both are cleared here, so that what
	// the checks see comes from the setters alone.
	link->UpdateBounds(0);
	m_Events.m_Lines.clear();
	ASSERT_EQ(link->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	// These three calls repeat the values a new link already has, so they must neither dirty the
	// bounds nor send a notice.
	link->SetWidth(CMapNavLink::kDefaultWidth);
	link->SetLocatorOffset(Vector(128, 0, 0));
	link->SetLocatorAngles(QAngle(0, 180, 0));
	EXPECT_EQ(link->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	EXPECT_TRUE(m_Events.m_Lines.empty());

	// A new width changes the quad and therefore the bounds, but it sends no value notice, unlike
	// the two locator setters below.
	link->SetWidth(64.0f);
	EXPECT_EQ(link->GetWidth(), 64.0f);
	EXPECT_EQ(link->GetBoundsState(), MAPNODE_BOUNDS_DIRTY);
	EXPECT_TRUE(m_Events.m_Lines.empty());

	link->SetLocatorOffset(Vector(0, 64, 0));
	EXPECT_EQ(link->GetLocatorOffset(), Vector(0, 64, 0));
	EXPECT_EQ(m_Events.m_Lines, std::vector<std::string>{"value"});
	link->SetLocatorAngles(QAngle(0, 90, 0));
	// The log was not cleared in between, so the two entries are one for the offset and one for
	// the angles.
	EXPECT_EQ(m_Events.m_Lines, (std::vector<std::string>{"value", "value"}));
}

TEST_F(NavLinkTest, ALinkKeepsItsScalesAtOne)
{
	CMapNavLink* link = AddLink();
	// The call is accepted without an error but has no effect; the scales read back as one.
	link->SetScales(Vector(2, 3, 4));
	EXPECT_EQ(link->GetScales(), Vector(1, 1, 1));
	EXPECT_TRUE(link->IsScaleLocked());
	EXPECT_TRUE(link->SupportsTransformMode(0));
	EXPECT_FALSE(link->SupportsTransformMode(1));
}

TEST_F(NavLinkTest, TheWidthQuadWalksAroundTheLinkAndGivesItsBounds)
{
	struct Case_t
	{
		QAngle m_LocatorAngles;
		const char* m_pWhat;
	};
	// Both end angles give the same quad: the end's left axis is turned against the start's when they agree.
	for (const Case_t& c : {Case_t{QAngle(0, 180, 0), "turned end"}, Case_t{QAngle(0, 0, 0), "unturned end"}})
	{
		CMapNavLink* link = AddLink();
		link->SetLocatorAngles(c.m_LocatorAngles);
		Vector corners[4];
		// Half of the width goes to each side of the line, so 128 gives y 64 and -64. The corners
		// run start left, start right, end right, end left, which keeps neighbours on a shared
		// edge and the outline from crossing itself.
		link->ComputeWidthQuad(128.0f, 0.0f, corners);
		ExpectNear(corners[0], Vector(0, 64, 0), c.m_pWhat);
		ExpectNear(corners[1], Vector(0, -64, 0), c.m_pWhat);
		ExpectNear(corners[2], Vector(128, -64, 0), c.m_pWhat);
		ExpectNear(corners[3], Vector(128, 64, 0), c.m_pWhat);
		// An inset moves both ends along the link.
		link->ComputeWidthQuad(8.0f, 4.0f, corners);
		ExpectNear(corners[0], Vector(4, 4, 0), c.m_pWhat);
		ExpectNear(corners[3], Vector(124, 4, 0), c.m_pWhat);
	}

	// Bounds: the corners as they are in the world box, in the link's own frame in the local one.
	CMapNavLink* link = AddLink(Vector(100, 0, 0), QAngle(0, 90, 0));
	link->SetWidth(32.0f);
	BoundingBox_t world, local;
	link->ComputeOwnBounds(world, local);
	// Yaw 90 turns the start's left axis to -x and the end's (yaw 270) to +x: the corners lie on the link's line.
	ExpectNear(world.m_vMinBounds, Vector(84, 0, 0), "world mins");
	// The start's corners are at x 100 - 16 = 84 and 116, the end's at 212 and 228 + 16 = 244, so
	// the box spans 84 to 244 and is flat in y and z.
	ExpectNear(world.m_vMaxBounds, Vector(244, 0, 0), "world maxs");
	// In the link's frame the world's +x is its local -y.
	ExpectNear(local.m_vMinBounds, Vector(0, -144, 0), "local mins");
	// World x 84 and 244 are -16 and 144 from the link's origin. With the sign turned, they become
	// local y 16 and -144.
	ExpectNear(local.m_vMaxBounds, Vector(0, 16, 0), "local maxs");
}

TEST_F(NavLinkTest, TheExportedKeysAreTheEntitysFollowedByTheLinksOwn)
{
	CMapNavLink* link = AddLink();
	link->SetKeyValue("classname", "info_nav_link");
	// Only the forward movement is set. The reverse key is expected all the same, so an empty
	// value is written, not left out.
	link->SetMovementForward("jump");
	// The text is compared exactly, tabs and six decimals included. The two preview attributes do
	// not appear in it.
	const char* expected = R"("entity"
{
	"classname"		"info_nav_link"
	"width"		"128.000000"
	"locatoroffset"		"128.000000 0.000000 0.000000"
	"locatorangles"		"0.000000 180.000000 0.000000"
	"nav_link_movement"		"jump"
	"nav_link_movement_reverse"		""
}
)";
	EXPECT_EQ(LinkExportText(link), expected);
}

TEST_F(NavLinkTest, ExportedNumbersDoNotDependOnTheProcessLocale)
{
	CMapNavLink* link = AddLink();
	// The fractions matter: a decimal comma from the locale would show in 0.5, -2.25 and 22.5.
	link->SetLocatorOffset(Vector(0.5f, -2.25f, 128.0f));
	link->SetLocatorAngles(QAngle(0, 22.5f, 0));
	KeyValues* block = new KeyValues("entity");
	std::string width, offset, angles;
	{
		// The locale lasts only for this block. The values are copied out inside it and compared
		// after it, so the checks themselves run under the usual locale.
		testsupport::CScopedCommaLocale locale;
		// If no comma locale can be made the test has to fail here, since the export would come
		// out right without proving anything.
		ASSERT_TRUE(locale.IsActive()) << "no comma locale could be made";
		ASSERT_TRUE(link->WriteKeyValues(block));
		width = block->GetString("width");
		offset = block->GetString("locatoroffset");
		angles = block->GetString("locatorangles");
	}
	EXPECT_EQ(width, "128.000000");
	EXPECT_EQ(offset, "0.500000 -2.250000 128.000000");
	EXPECT_EQ(angles, "0.000000 22.500000 0.000000");
	EXPECT_EQ(block->GetFloat("width"), 128.0f);
	block->deleteThis();
}

TEST_F(NavLinkTest, ThePreviewUnitsAreTheUnitsThatCanPerformTheMovement)
{
	CUtlVector<ToolAttrChoice_t<CUtlString>> choices;
	// Without units data the list still holds its first entry, "---" with an empty value, so there
	// is a way to choose no unit.
	CMapNavLink::CollectPreviewUnitChoices(nullptr, "jump", &choices);
	ASSERT_EQ(choices.Count(), 1);
	EXPECT_STREQ(choices[0].m_sLabel.Get(), "---");
	EXPECT_STREQ(choices[0].m_Value.Get(), "");

	// Units naming movements in an array, in a single string, in an empty array, or not at all.
	KeyValues3 units(KV3_TYPE_TABLE);
	// Gives a unit an array of movement names. The member is made an array before the loop, so a
	// unit with no names still has an empty array, which is a different case from having no member
	// at all.
	auto addNames = [&](const char* unit, std::initializer_list<const char*> names) {
		KeyValues3* list = units.SetMemberEmptyTable(unit)->FindOrCreateMember("m_vecNavLinkMovementNames");
		list->SetToEmptyArray();
		for (const char* name : names)
			list->ArrayAddToTail()->SetString(name);
	};
	addNames("soldier", {"walk", "jump"});
	units.SetMemberEmptyTable("hopper")->SetMemberString("m_vecNavLinkMovementNames", "jump");
	addNames("crawler", {"crawl"});
	addNames("ghost", {});
	units.SetMemberEmptyTable("rock");
	// The capital letter is deliberate: names are compared with case, so this unit must not be
	// offered for "jump".
	units.SetMemberEmptyTable("leaper")->SetMemberString("m_vecNavLinkMovementNames", "Jump");
	choices.RemoveAll();
	CMapNavLink::CollectPreviewUnitChoices(&units, "jump", &choices);
	// The "---" entry plus soldier and hopper, in the order they were added. A name inside an
	// array and a single string both count as a match.
	ASSERT_EQ(choices.Count(), 3);
	EXPECT_STREQ(choices[1].m_sLabel.Get(), "soldier");
	EXPECT_STREQ(choices[1].m_Value.Get(), "soldier");
	EXPECT_STREQ(choices[2].m_Value.Get(), "hopper");
	// An empty array reads as its string form, which no movement name equals but the empty one.
	choices.RemoveAll();
	CMapNavLink::CollectPreviewUnitChoices(&units, "", &choices);
	// The "---" entry plus ghost. The rock, which has no member at all, is not offered even for
	// the empty name.
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[1].m_Value.Get(), "ghost");
}

TEST_F(NavLinkTest, TheLinkHoldsTheUnitsDataFileAndItsPreviewAttributesOfferItsUnits)
{
	CTestToolResources resources;
	KeyValues3 units(KV3_TYPE_TABLE);
	units.SetMemberEmptyTable("hopper")->SetMemberString("m_vecNavLinkMovementNames", "jump");
	ToolResource_t* file = resources.Add("scripts/npc_units.zdata", &units, true);
	// The resource system has to be in place before the link is added, because the link fetches
	// the units file when it enters the world.
	SetToolResourceSystem(&resources);
	{
		CMapNavLink* link = AddLink();
		EXPECT_EQ(link->GetUnitsDataHandle(), file);
		// The reference count is the measure for the rest of this test: one while the link lives,
		// however often it enters a world, and none once it is gone.
		EXPECT_EQ(file->m_nRefs, 1);
		EXPECT_EQ(link->GetUnitsData(), &units);
		// A second entry into a world trades the reference held for a new one.
		link->OnAddedToWorld(m_pDoc->GetWorld());
		EXPECT_EQ(file->m_nRefs, 1);

		// The one unit can jump but not fall, so the two preview lists must differ if each reads
		// its own movement.
		link->SetMovementForward("jump");
		link->SetMovementReverse("fall");
		IBaseToolAttr* preview = link->FindToolAttribute("nav_link_preview");
		IBaseToolAttr* reverse = link->FindToolAttribute("nav_link_preview_reverse");
		ASSERT_NE(preview, nullptr);
		ASSERT_NE(reverse, nullptr);
		CUtlVector<ToolAttrGenericChoice_t> choices;
		ASSERT_NE(preview->AsValue(), nullptr);
		preview->AsValue()->GetGenericChoices(nullptr, link->GetToolAttrTableInstance(), &choices);
		ASSERT_EQ(choices.Count(), 2);
		EXPECT_STREQ(choices[1].m_sLabel.Get(), "hopper");
		choices.RemoveAll();
		reverse->AsValue()->GetGenericChoices(nullptr, link->GetToolAttrTableInstance(), &choices);
		// Only the "---" entry is left, because no unit names the movement "fall".
		EXPECT_EQ(choices.Count(), 1);

		// Taken before the removal, since the link may already be gone after it and the pointer
		// could then not be asked for its handle.
		const DmElementHandle_t handle = link->GetHandle();
		m_pDoc->RemoveObjectDefault(link);
		if (IsAlive(handle))
			g_pDataModel->DestroyElement(handle);
		EXPECT_EQ(file->m_nRefs, 0);
	}
	// The resources object is local to this test, so the global pointer to it has to be cleared
	// before it goes out of scope.
	SetToolResourceSystem(nullptr);
}

TEST_F(NavLinkTest, TheAttributesAreDescribedInTheirOrder)
{
	CMapNavLink* link = AddLink();
	CUtlVector<IBaseToolAttr*> attributes;
	// This call lists only the attributes the link class adds. The instance call at the end of the
	// test lists the inherited ones as well.
	CMapNavLink::GetAttributeTable_CMapNavLink(&attributes);
	const char* const names[] = {"width", "locatoroffset", "locatorangles", "nav_link_movement", "nav_link_preview",
		"nav_link_movement_reverse", "nav_link_preview_reverse"};
	ASSERT_EQ(attributes.Count(), 7);
	const HToolAttrTableInstance instance = link->GetToolAttrTableInstance();
	for (int i = 0; i < 7; ++i)
	{
		EXPECT_STREQ(attributes[i]->GetName(), names[i]);
		EXPECT_STREQ(attributes[i]->GetOwnerClassName(), "CMapNavLink") << names[i];
		EXPECT_STREQ(attributes[i]->GetHelpContextName(), "dravik_embedded_properties") << names[i];
	}
	CUtlString text;
	attributes[0]->GetDisplayName(instance, &text);
	EXPECT_STREQ(text.Get(), "Width");
	// Offset and angles are not shown by default; moving the locators sets them.
	EXPECT_TRUE(attributes[1]->IsHiddenByDefault(instance));
	EXPECT_TRUE(attributes[2]->IsHiddenByDefault(instance));
	EXPECT_STREQ(attributes[3]->GetEditorWidget(), "ZDataChoice( scripts/navlinks.zdata )");
	EXPECT_STREQ(attributes[5]->GetEditorWidget(), "ZDataChoice( scripts/navlinks.zdata )");
	attributes[5]->GetDescription(instance, &text);
	EXPECT_STREQ(text.Get(), "The Type of movement needed to traverse this navlink in a backwards direction.");
	// Indices 4 and 6 are the two preview units. They are marked as not serialized, which agrees
	// with their absence from the exported keys.
	for (int i : {4, 6})
	{
		KeyValues3* metadata = const_cast<KeyValues3*>(attributes[i]->GetMetadata());
		EXPECT_TRUE(metadata->GetMemberBool("serialization_disabled", false)) << names[i];
	}
	attributes[6]->GetDisplayName(instance, &text);
	EXPECT_STREQ(text.Get(), "Reverse Preview Unit");
	// The whole table starts with the node's own attributes.
	CUtlVector<IBaseToolAttr*> all;
	link->GetAttributeTable(&all);
	EXPECT_GT(all.Count(), 7);
	// The inherited attributes come first, so the last entry of the whole table is the last of the
	// link's own.
	EXPECT_STREQ(all.Tail()->GetName(), "nav_link_preview_reverse");
}

TEST_F(NavLinkTest, TheDrawingFollowsTheSelectionAndThePreview)
{
	CMapNavLink* link = AddLink();
	NavLinkDrawing_t drawing;
	link->ComputeDrawing(&drawing);
	EXPECT_EQ(drawing.m_LineColor, Color(64, 64, 255, 128));
	EXPECT_EQ(drawing.m_nLineLayer, 0);
	EXPECT_EQ(drawing.m_vStart, Vector(0, 0, 0));
	EXPECT_EQ(drawing.m_vEnd, Vector(128, 0, 0));
	// The arrow is 8 long and centred on the middle of the line: the midpoint is x 64, so the cone
	// runs from 60 to 68 and points at the end.
	EXPECT_EQ(drawing.m_vConeBase, Vector(60, 0, 0));
	EXPECT_EQ(drawing.m_vConeApex, Vector(68, 0, 0));
	EXPECT_EQ(drawing.m_bWidthQuad, GetEditorOptions().GetShowHelpers());
	EXPECT_EQ(drawing.m_FillColor, Color(44, 44, 255, 15));
	EXPECT_EQ(drawing.m_OutlineColor, Color(44, 44, 255, 60));

	// A selected locator counts as a selected link for the width quad, not for the line.
	link->FindEndLocator()->SetSelected(1);
	link->ComputeDrawing(&drawing);
	EXPECT_EQ(drawing.m_nLineLayer, 0);
	// Selection changes only the opacity of the quad, from 15 to 100 for the fill and from 60 to
	// 140 for the outline; the colour stays the same.
	EXPECT_EQ(drawing.m_FillColor, Color(44, 44, 255, 100));
	EXPECT_EQ(drawing.m_OutlineColor, Color(44, 44, 255, 140));
	// Deselected again, so that the next result comes from the link's own selection alone.
	link->FindEndLocator()->SetSelected(0);

	link->SetSelected(1);
	link->ComputeDrawing(&drawing);
	const Color& overlay = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION_OVERLAY];
	// Only red, green and blue come from the colour scheme; a selected line is always fully
	// opaque, whatever alpha the scheme holds.
	EXPECT_EQ(drawing.m_LineColor, Color(overlay.r(), overlay.g(), overlay.b(), 255));
	EXPECT_EQ(drawing.m_nLineLayer, 10);
}

TEST_F(NavLinkTest, TheLinkDrawsItsLineArrowPickQuadAndWidthQuad)
{
	rendertest::CScopedRenderServices services;
	CEditorOptions& options = GetEditorOptions();
	// The editor options are shared by the whole process, so both are saved here and put back at
	// the end.
	const bool showHelpers = options.m_bShowHelpers;
	const bool gameObjectsOnly = options.m_bShowGameObjectsOnly;
	options.m_bShowHelpers = true;
	options.m_bShowGameObjectsOnly = false;
	CMapNavLink* link = AddLink();
	NavLinkDrawing_t expected;
	// Computed under the same options as the drawing, so that its quad corners can serve as the
	// expected outline points.
	link->ComputeDrawing(&expected);

	rendertest::CTestDrawing drawing;
	link->Render(&drawing.Context());
	// The line 3 thick, then the width quad's outline; each in its colour.
	const std::vector<rendertest::DrawnLine_t> lines = rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), 1));
	// One line for the link and four for the sides of the quad. It is an ASSERT because the
	// entries are read by index below.
	ASSERT_EQ(lines.size(), 5u);
	EXPECT_EQ(lines[0].m_vStart, Vector(0, 0, 0));
	EXPECT_EQ(lines[0].m_vEnd, Vector(128, 0, 0));
	EXPECT_EQ(lines[0].m_nColor, Color(64, 64, 255, 128).GetRawColor());
	EXPECT_EQ(lines[0].m_pList->GetLineThickness(), 3.0f);
	for (size_t i = 1; i < 5; ++i)
	{
		EXPECT_EQ(lines[i].m_nColor, Color(44, 44, 255, 60).GetRawColor()) << i;
		EXPECT_EQ(lines[i].m_vStart, expected.m_WidthQuad[i - 1]) << i;
	}

	// Triangles: the 16-sided closed cone in the line colour and the white quad, both picking the link, then the
	// width quad's fill, which picks nothing.
	int cone = 0, pickQuad = 0, fill = 0;
	for (CVertexListSceneObject* list : rendertest::VertexListsOf(drawing.List(), 5))
	{
		bool picksLink = false;
		// Pick owners are recorded per segment, so a list counts as picking the link when at least
		// one of its segments names it.
		for (const CVertexListSceneObject::PickSegment_t& segment : list->GetPickSegments())
			picksLink |= segment.m_pOwner == static_cast<IHitTestable*>(link);
		for (const ColoredVertex_t& vertex : rendertest::VerticesOf(list))
		{
			const uint32 color = rendertest::ColorOf(vertex);
			if (color == Color(255, 255, 255, 255).GetRawColor())
			{
				++pickQuad;
				EXPECT_TRUE(picksLink);
				EXPECT_TRUE(list->IsSelectionProxy());
			}
			else if (color == Color(44, 44, 255, 15).GetRawColor())
				++fill;
			else
			{
				// The cone's sides in the line colour; its cap is shaded from it.
				++cone;
				EXPECT_TRUE(picksLink);
			}
		}
	}
	// Sixteen side triangles, plus a cap that needs 16 - 2 = 14 triangles to fill a 16-sided
	// polygon: 48 + 42 = 90 vertices.
	EXPECT_EQ(cone, 16 * 3 + 14 * 3);
	EXPECT_EQ(pickQuad, 12);
	// Twelve vertices make four triangles, the same number as for the pick quad above.
	EXPECT_EQ(fill, 12);

	// Without helpers the width quad is left out; with game objects only nothing is drawn.
	options.m_bShowHelpers = false;
	// Drops what the first render recorded; otherwise the old lines would be counted again.
	drawing.Reset();
	link->Render(&drawing.Context());
	// Only the link's own line is left once the four outline lines are gone.
	EXPECT_EQ(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), 1)).size(), 1u);
	options.m_bShowGameObjectsOnly = true;
	drawing.Reset();
	link->Render(&drawing.Context());
	EXPECT_EQ(drawing.List().Count(), 0);
	options.m_bShowHelpers = showHelpers;
	options.m_bShowGameObjectsOnly = gameObjectsOnly;
}

TEST_F(NavLinkTest, ChangesThatAlterTheDrawingMarkTheLinkForRedrawing)
{
	CDocumentRenderView view(m_pDoc.get());
	CMapNavLink* link = AddLink();
	// Adding the link leaves it marked. The update takes the mark away, and it is repeated after
	// each step so that a mark can only come from the change just made.
	view.Update();
	ASSERT_FALSE(view.IsDirty(link->GetToolRenderable()));

	// The width: only a different value redraws.
	link->SetWidth(link->GetWidth());
	EXPECT_FALSE(view.IsDirty(link->GetToolRenderable()));
	link->SetWidth(64.0f);
	EXPECT_TRUE(view.IsDirty(link->GetToolRenderable()));
	view.Update();

	// Selecting a locator changes the width quad's colours.
	link->FindEndLocator()->SetSelected(1);
	// The locator is selected, but the link is what has to be redrawn, because the link draws the
	// quad whose colours change.
	EXPECT_TRUE(view.IsDirty(link->GetToolRenderable()));
	view.Update();

	// A moved locator moves an end of the line.
	CMapNavLinkLocator* end = link->FindEndLocator();
	end->SetOrigin(Vector(0, 64, 0));
	link->OnChildUpdated(end, MAPNODE_NOTIFY_TRANSFORMED);
	EXPECT_TRUE(view.IsDirty(link->GetToolRenderable()));
}

TEST_F(NavLinkTest, ACopiedLinkPutsItsLocatorsAtTheSourcesEnds)
{
	CMapNavLink* source = AddLink(Vector(100, 50, 0), QAngle(0, 30, 0));
	source->SetLocatorOffset(Vector(0, 64, 16));
	source->SetLocatorAngles(QAngle(10, 90, 0));
	// The copy starts at another place with other angles, a roll included, so no expected value
	// below can be one it already had.
	CMapNavLink* copy = AddLink(Vector(-20, 0, 0), QAngle(0, -45, 5));
	ASSERT_NE(copy->FindStartLocator(), nullptr);
	ASSERT_NE(copy->FindEndLocator(), nullptr);

	copy->CopyFrom(source, 0);
	// The copy takes the source's transform and ends; its locators, moved to them, must not pull it back.
	EXPECT_EQ(copy->GetOrigin(), Vector(100, 50, 0));
	EXPECT_EQ(copy->GetAngles(), QAngle(0, 30, 0));
	EXPECT_EQ(copy->GetLocatorOffset(), Vector(0, 64, 16));
	EXPECT_EQ(copy->GetLocatorAngles(), QAngle(10, 90, 0));
	EXPECT_EQ(copy->FindStartLocator()->GetOrigin(), Vector(100, 50, 0));
	EXPECT_EQ(copy->FindStartLocator()->GetAngles(), QAngle(0, 30, 0));
	// The source's origin plus its offset: (100, 50, 0) + (0, 64, 16) = (100, 114, 16).
	EXPECT_EQ(copy->FindEndLocator()->GetOrigin(), Vector(100, 114, 16));
	// Angles add in the same way: yaw 30 + 90 = 120, with the pitch of 10 kept.
	EXPECT_EQ(copy->FindEndLocator()->GetAngles(), QAngle(10, 120, 0));
}
