// The proxy instance: validity as a proxy's preview, children that move with it, the source proxy across copies,
// saves and loads, and its fixed answers.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mathlib/vmatrix.h>

#include <gtest/gtest.h>

namespace
{
// Checks a proxy instance, an instance node that serves as the preview of a CMapProxy.
// AddProxyInstance places one at the top level or under a parent, and the tests then look at its
// validity, its children, its link to the source proxy and its constant answers. The source proxy
// is kept outside the element's attributes; it becomes the attribute sourceProxy between
// PreSaveToFile and PostSaveToFile, and PostLoadFromFile takes it back out.
class MapProxyInstanceTest : public MapInstanceTest
{
protected:
	// A null target makes an instance that shows nothing, and a null parent puts it at the top
	// level, where the stricter validity rule applies.
	CMapProxyInstance* AddProxyInstance(const char* name, CMapNode* target, CMapNode* parent = nullptr)
	{
		auto* instance = static_cast<CMapProxyInstance*>(MakeNode("CMapProxyInstance", name));
		instance->SetTarget(target);
		m_pDoc->AddObject(instance, parent);
		return instance;
	}
};
} // namespace

TEST_F(MapProxyInstanceTest, ATopLevelPreviewLivesOnlyWhileAProxyNamesIt)
{
	CMapNode* target = AddNode("target");
	CMapProxyInstance* preview = AddProxyInstance("preview", target);
	EXPECT_FALSE(preview->IsValid()) << "no proxy names it";

	auto* proxy = static_cast<CMapProxy*>(AddNode("proxy", nullptr, "CMapProxy"));
	// The reference from the proxy is all that changes here; the target was set from the start.
	// Taking the reference away below makes the preview invalid again.
	proxy->SetRootPreviewInstance(preview);
	EXPECT_TRUE(preview->IsValid());
	EXPECT_EQ(proxy->GetRootPreviewInstance(), preview);

	proxy->SetRootPreviewInstance(nullptr);
	EXPECT_FALSE(preview->IsValid());

	// Below another node the ordinary rules hold: a proxy instance needs no top-level target.
	CMapNode* holder = AddNode("holder");
	// The target sits below holder, so it is not a top-level node, and the instance is still
	// valid.
	CMapNode* nested = AddNode("nested", holder);
	CMapProxyInstance* inner = AddProxyInstance("inner", nested, holder);
	EXPECT_TRUE(inner->IsValid());
	CMapProxyInstance* empty = AddProxyInstance("empty", nullptr, holder);
	// A parent does not make up for a missing target.
	EXPECT_FALSE(empty->IsValid());
}

TEST_F(MapProxyInstanceTest, KeepsItsChildrenAndCarriesThemAlong)
{
	CMapNode* target = AddNode("target");
	CMapNode* holder = AddNode("holder");
	CMapProxyInstance* instance = AddProxyInstance("preview", target, holder);
	CMapNode* child = AddNode("child", instance);
	child->SetOrigin(Vector(4, 0, 0));
	EXPECT_EQ(child->GetParent(), instance) << "children stay under the proxy instance";
	// The child must not be handed on to the node that the instance shows.
	EXPECT_EQ(target->GetChildCount(), 0);

	VMatrix shift;
	SetIdentityVMatrix(shift);
	// The fourth column holds the translation, so this matrix moves by (10, 0, -2) and turns
	// nothing.
	shift[0][3] = 10.0f;
	shift[2][3] = -2.0f;
	// Only the instance is transformed by the test; the child has to be reached through it. Its x
	// goes from 4 to 4 + 10 = 14, which also shows that the matrix is applied once.
	instance->DoTransform(shift, 0);
	ExpectNear(instance->GetOrigin(), Vector(10, 0, -2), "the instance moves");
	ExpectNear(child->GetOrigin(), Vector(14, 0, -2), "and its child by the same matrix");
}

TEST_F(MapProxyInstanceTest, TheSourceProxyTravelsThroughCopiesAndSavesButTheAttributeDoesNot)
{
	CMapNode* target = AddNode("target");
	auto* proxy = static_cast<CMapProxy*>(AddNode("proxy", nullptr, "CMapProxy"));
	CMapProxyInstance* instance = AddProxyInstance("preview", target, proxy);
	instance->SetSourceProxy(proxy);
	EXPECT_EQ(instance->GetSourceProxy(), proxy);
	// With the link set and no save running, the attribute must not be there.
	EXPECT_FALSE(instance->HasAttribute("sourceProxy"));

	instance->PreSaveToFile();
	// The CDmElement:: prefix calls the base class version, so the check looks at the element's
	// own attributes. It is an assertion because the next line reads the value.
	ASSERT_TRUE(instance->CDmElement::HasAttribute("sourceProxy"));
	EXPECT_EQ(instance->GetValue<DmElementHandle_t>("sourceProxy"), proxy->GetHandle());
	instance->PostSaveToFile();
	EXPECT_FALSE(instance->CDmElement::HasAttribute("sourceProxy"));

	CMapProxyInstance* loaded = AddProxyInstance("loaded", target, proxy);
	// Stands for what a file load leaves behind: the attribute is on the element and the link is
	// not yet set. PostLoadFromFile has to turn the one into the other.
	loaded->SetValue<DmElementHandle_t>("sourceProxy", proxy->GetHandle());
	loaded->PostLoadFromFile();
	EXPECT_EQ(loaded->GetSourceProxy(), proxy);
	EXPECT_FALSE(loaded->CDmElement::HasAttribute("sourceProxy"));

	CMapProxyInstance* wrong = AddProxyInstance("wrong", target, proxy);
	// The handle is valid but names a plain node. The link stays null, and the attribute is
	// removed all the same, so a bad reference is not written out again.
	wrong->SetValue<DmElementHandle_t>("sourceProxy", target->GetHandle());
	wrong->PostLoadFromFile();
	EXPECT_EQ(wrong->GetSourceProxy(), nullptr) << "only a proxy is taken";
	EXPECT_FALSE(wrong->CDmElement::HasAttribute("sourceProxy"));

	// The copy starts with a null target, so the target found after CopyFrom can only have come
	// from the original.
	CMapProxyInstance* copy = AddProxyInstance("copy", nullptr, proxy);
	copy->CopyFrom(instance, 0);
	EXPECT_EQ(copy->GetSourceProxy(), proxy);
	EXPECT_EQ(copy->GetTargetNode(0), target);

	// The copy's reference is its own: destroying it leaves the original's in place.
	g_pDataModel->DestroyElement(copy->GetHandle());
	EXPECT_EQ(instance->GetSourceProxy(), proxy);
}

TEST_F(MapProxyInstanceTest, FixedAnswers)
{
	CMapNode* target = AddNode("target");
	CMapNode* holder = AddNode("holder");
	// One instance has a target and one has none, so the loop shows that these answers do not
	// depend on it.
	CMapProxyInstance* withTarget = AddProxyInstance("with", target, holder);
	CMapProxyInstance* without = AddProxyInstance("without", nullptr, holder);
	for (CMapProxyInstance* instance : {withTarget, without})
	{
		EXPECT_STREQ(instance->GetDescription(), "Proxy Instance");
		EXPECT_EQ(instance->GetTransformCapabilities(false), 0);
		EXPECT_EQ(instance->GetInstanceKind(), MAPINSTANCE_KIND_PROXY);
		EXPECT_TRUE(instance->IsProxyLike());
		EXPECT_TRUE(instance->IsProxyInstance());
		EXPECT_FALSE(instance->IsSelectableInViewport()) << "no source proxy";
		EXPECT_TRUE(instance->IsKindOfMapClassByName("cmapinstance"));
		EXPECT_TRUE(instance->IsKindOfMapClass("CMapInstance"));
	}
	auto* proxy = static_cast<CMapProxy*>(AddNode("proxy", nullptr, "CMapProxy"));
	withTarget->SetSourceProxy(proxy);
	// It was not selectable without a source proxy either, so setting one changes nothing.
	EXPECT_FALSE(withTarget->IsSelectableInViewport()) << "the proxy's preview is not picked on its own";
	withTarget->SetSourceProxy(nullptr);
	EXPECT_EQ(withTarget->GetSourceProxy(), nullptr);

	// Selection goes to the nearest ancestor that is not a proxy instance.
	CMapProxyInstance* nestedPreview = AddProxyInstance("nested", target, withTarget);
	// The walk goes from nested to withTarget, which is a proxy instance and is passed over, and
	// on to holder. Comparing with holder's own answer keeps the check right whatever holder
	// resolves to.
	EXPECT_EQ(nestedPreview->GetSelectionOwner(0), holder->GetSelectionOwner(0));
}
