// The value-change protocol: nesting per (object, attribute), notification order, change ids.
#include "testowners.h"

#include <gtest/gtest.h>

namespace
{
// An attribute that records its own hooks, for the protocol alone.
class CRecordingAttr final : public CBaseToolAttr
{
public:
	explicit CRecordingAttr(const char* name) { m_Name = name; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_INT; }
	void OnPreValueChange(const HToolAttrTableInstance&, uint32 flags) override
	{
		g_TestEvents.push_back(std::string("pre:") + GetName() + ":" + std::to_string(flags));
	}
	void OnPostValueChange(const HToolAttrTableInstance&, uint32 flags) override
	{
		g_TestEvents.push_back(std::string("post:") + GetName() + ":" + std::to_string(flags));
	}
};

TEST(ToolAttrValueChange, NestedScopesOfOneKeyNotifyOnceAtTheOuterLevel)
{
	CTestOwner owner;
	CRecordingAttr attribute("A");
	g_TestEvents.clear();
	const HToolAttrTableInstance instance = owner.Instance();
	instance.BeginValueChange(&attribute, 3);
	instance.BeginValueChange(&attribute, 5);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:3");
	instance.EndValueChange(&attribute, 5);
	EXPECT_EQ(TakeEvents(), "");
	instance.EndValueChange(&attribute, 3);
	EXPECT_EQ(TakeEvents(), "changed:A post:A:3");
	// The key is closed: a new scope notifies again.
	instance.BeginValueChange(&attribute, 0);
	instance.EndValueChange(&attribute, 0);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:0 changed:A post:A:0");
}

TEST(ToolAttrValueChange, KeysOfOtherObjectsAndOtherAttributesAreIndependent)
{
	CTestOwner first;
	CTestOwner second;
	CRecordingAttr a("A");
	CRecordingAttr b("B");
	g_TestEvents.clear();
	first.Instance().BeginValueChange(&a, 0);
	second.Instance().BeginValueChange(&a, 0);
	first.Instance().BeginValueChange(&b, 0);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:0 changing:A pre:A:0 changing:B pre:B:0");
	first.Instance().EndValueChange(&a, 0);
	second.Instance().EndValueChange(&a, 0);
	first.Instance().EndValueChange(&b, 0);
	EXPECT_EQ(TakeEvents(), "changed:A post:A:0 changed:A post:A:0 changed:B post:B:0");
}

TEST(ToolAttrValueChange, NullRootAndNullAttributeAreAllowed)
{
	CTestOwner owner;
	CRecordingAttr attribute("A");
	HToolAttrTableInstance withoutRoot = owner.Instance();
	withoutRoot.m_pNotifyRoot = nullptr;
	g_TestEvents.clear();
	withoutRoot.BeginValueChange(&attribute, 1);
	withoutRoot.EndValueChange(&attribute, 1);
	EXPECT_EQ(TakeEvents(), "pre:A:1 post:A:1");
	owner.Instance().BeginValueChange(nullptr, 0);
	owner.Instance().EndValueChange(nullptr, 0);
	EXPECT_EQ(TakeEvents(), "changing:null changed:null");
}

TEST(ToolAttrValueChange, EndWithoutAnOpenChangeDoesNothing)
{
	CTestOwner owner;
	CRecordingAttr attribute("A");
	g_TestEvents.clear();
	owner.Instance().EndValueChange(&attribute, 0);
	EXPECT_EQ(TakeEvents(), "");
	owner.Instance().BeginValueChange(&attribute, 0);
	owner.Instance().EndValueChange(&attribute, 0);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:0 changed:A post:A:0");
}

TEST(ToolAttrValueChange, ChangeIdsCountUpAndAPendingKeyKeepsItsFirstId)
{
	CTestOwner owner;
	CRecordingAttr attribute("A");
	const HToolAttrTableInstance instance = owner.Instance();
	uint32 first = 0;
	uint32 second = 0;
	instance.BeginValueChangeWithId(&first, &attribute, 0);
	EXPECT_GE(instance.FindPendingChange(&attribute), 0);
	instance.BeginValueChangeWithId(&second, &attribute, 0);
	EXPECT_EQ(second, first + 1);
	EXPECT_NE(first, 0u);
	// One registration: releasing it once frees it, a second release finds nothing.
	EXPECT_GE(instance.ReleasePendingChangeId(&attribute), 0);
	EXPECT_EQ(instance.FindPendingChange(&attribute), -1);
	EXPECT_EQ(instance.ReleasePendingChangeId(&attribute), -1);
	instance.EndValueChange(&attribute, 0);
	instance.EndValueChange(&attribute, 0);
	g_TestEvents.clear();
}

TEST(ToolAttrValueChange, GetSetWriteRunsHooksAroundTheSetterAndClearsItsId)
{
	CTestOwner owner;
	CConcreteToolAttrGetSet<int32, CTestOwner> attribute("Traced", [](CTestOwner* o) { return o->m_Int; },
		[](CTestOwner* o, int32 v) {
			g_TestEvents.push_back("set:" + std::to_string(v));
			o->m_Int = v;
		});
	attribute.m_pfnOnPreValueChange = &RecordPreChange;
	attribute.m_pfnOnPostValueChange = &RecordPostChange;
	g_TestEvents.clear();
	EXPECT_TRUE(attribute.SetValue(owner.Instance(), 12, 4));
	EXPECT_EQ(TakeEvents(), "changing:Traced pre:Traced:4 set:12 changed:Traced post:Traced:4");
	EXPECT_EQ(attribute.GetAccess()->m_nChangeId, 0xffffffffu);
	EXPECT_EQ(owner.Instance().FindPendingChange(&attribute), -1);
}

TEST(ToolAttrValueChange, GetForModifyWriteRunsItsAfterModifyHookBeforeTheEndNotifications)
{
	CTestOwner owner;
	CConcreteToolAttrGetForModify<Range_t, CTestOwner> attribute("InPlace",
		[](CTestOwner* o) -> const Range_t& { return o->m_Range; }, [](CTestOwner* o) -> Range_t& { return o->m_Range; },
		[](CTestOwner* o) { g_TestEvents.push_back("modified:" + std::to_string(o->m_Range.m_flMax)); });
	attribute.m_pfnOnPostValueChange = &RecordPostChange;
	g_TestEvents.clear();
	EXPECT_TRUE(attribute.SetValue(owner.Instance(), Range_t{1.0f, 2.0f}, 0));
	EXPECT_EQ(TakeEvents(), "changing:InPlace modified:2.000000 changed:InPlace post:InPlace:0");
}

TEST(ToolAttrValueChange, WriteFromThePostChangeHookIsNestedAndNotifiesOnce)
{
	CTestOwner owner;
	static CConcreteToolAttrGetSet<int32, CTestOwner>* s_pAttribute = nullptr;
	CConcreteToolAttrGetSet<int32, CTestOwner> attribute("Again", [](CTestOwner* o) { return o->m_Int; },
		[](CTestOwner* o, int32 v) { o->m_Int = v; });
	s_pAttribute = &attribute;
	attribute.m_pfnOnPostValueChange = [](CTestOwner* o, const IBaseToolAttr*, uint32) {
		g_TestEvents.push_back("post");
		if (o->m_Int < 10)
		{
			EXPECT_TRUE(s_pAttribute->SetValue(o->Instance(), o->m_Int * 10, 0));
		}
	};
	g_TestEvents.clear();
	EXPECT_TRUE(attribute.SetValue(owner.Instance(), 3, 0));
	EXPECT_EQ(owner.m_Int, 30);
	EXPECT_EQ(TakeEvents(), "changing:Again changed:Again post");
}

TEST(ToolAttrValueChange, WriteFromThePreChangeHookIsNestedAndTheOuterValueIsWrittenLast)
{
	// The pre-change hook runs before the outer write takes its cache: a write it makes of the same attribute is a
	// whole nested change (its setter runs, nothing is notified twice), and the outer value is set after it.
	CTestOwner owner;
	static CConcreteToolAttrGetSet<Vec3D<float>, CTestOwner>* s_pAttribute = nullptr;
	static bool s_bInnerAnswer = false;
	CConcreteToolAttrGetSet<Vec3D<float>, CTestOwner> attribute("Origin", [](CTestOwner* o) { return o->m_Vec3; },
		[](CTestOwner* o, const Vec3D<float>& v) {
			o->m_Vec3 = v;
			g_TestEvents.push_back("set:" + std::to_string(int(v.x)));
		});
	s_pAttribute = &attribute;
	attribute.m_pfnOnPreValueChange = [](CTestOwner* o, const IBaseToolAttr*, uint32) {
		g_TestEvents.push_back("pre");
		s_bInnerAnswer = s_pAttribute->SetValue(o->Instance(), Vec3D<float>{9.0f, 9.0f, 9.0f}, 0);
	};
	g_TestEvents.clear();
	EXPECT_TRUE(attribute.SetValue(owner.Instance(), Vec3D<float>{1.0f, 2.0f, 3.0f}, 0));
	EXPECT_TRUE(s_bInnerAnswer);
	EXPECT_EQ(owner.m_Vec3, (Vec3D<float>{1.0f, 2.0f, 3.0f}));
	EXPECT_EQ(TakeEvents(), "changing:Origin pre set:9 set:1 changed:Origin");
	attribute.m_pfnOnPreValueChange = nullptr;
	g_TestEvents.clear();
}

TEST(ToolAttrValueChange, SecondModificationWhileTheCacheIsHeldIsRefused)
{
	// One get/set attribute has one value cache: a write of the attribute from its setter (on this or another
	// object) must not take it over while the outer write holds it.
	CTestOwner owner;
	CTestOwner other;
	static CConcreteToolAttrGetSet<Vec3D<float>, CTestOwner>* s_pAttribute = nullptr;
	static CTestOwner* s_pOther = nullptr;
	static bool s_bInnerAnswer = true;
	CConcreteToolAttrGetSet<Vec3D<float>, CTestOwner> attribute("Origin", [](CTestOwner* o) { return o->m_Vec3; },
		[](CTestOwner* o, const Vec3D<float>& v) {
			o->m_Vec3 = v;
			g_TestEvents.push_back("set:" + std::to_string(int(v.x)));
			if (o != s_pOther)
				s_bInnerAnswer = s_pAttribute->SetValue(s_pOther->Instance(), Vec3D<float>{9.0f, 9.0f, 9.0f}, 0);
		});
	s_pAttribute = &attribute;
	s_pOther = &other;
	g_TestEvents.clear();
	EXPECT_TRUE(attribute.SetValue(owner.Instance(), Vec3D<float>{1.0f, 2.0f, 3.0f}, 0));
	EXPECT_FALSE(s_bInnerAnswer);
	EXPECT_EQ(owner.m_Vec3, (Vec3D<float>{1.0f, 2.0f, 3.0f}));
	EXPECT_EQ(other.m_Vec3, (Vec3D<float>{}));
	EXPECT_EQ(TakeEvents(), "changing:Origin set:1 changed:Origin");
	// The access is free again afterwards.
	EXPECT_TRUE(attribute.SetValue(other.Instance(), Vec3D<float>{4.0f, 5.0f, 6.0f}, 0));
	EXPECT_EQ(other.m_Vec3.x, 4.0f);
	g_TestEvents.clear();
}

TEST(ToolAttrValueChange, InstanceOfAnotherClassCallsNoOwnerFunctionAndNotifiesNothing)
{
	CTestOwner owner;
	HToolAttrTableInstance other = owner.Instance();
	other.m_nTypeToken = ToolAttrTypeToken("SomeOtherClass");
	owner.m_Int = 5;
	g_TestEvents.clear();
	EXPECT_FALSE(TestOwnerAttributes().m_Int.SetValue(other, 8, 0));
	EXPECT_EQ(owner.m_Int, 5);
	EXPECT_EQ(TakeEvents(), "");
	int32 read = -1;
	TestOwnerAttributes().m_Int.GetValue(other, &read);
	EXPECT_EQ(read, 0);
}

TEST(ToolAttrValueChange, CommandsAndOverridesOpenTheirOwnChange)
{
	CTestOwner owner;
	CConcreteToolAttrGetSet<int32, CTestOwner> attribute("Cmd", [](CTestOwner* o) { return o->m_Int; },
		[](CTestOwner* o, int32 v) { o->m_Int = v; });
	attribute.m_pfnSetOverride = [](CTestOwner* o, bool on) { o->m_Bool = on; };
	g_TestEvents.clear();
	attribute.SetOverride(owner.Instance(), true);
	EXPECT_TRUE(owner.m_Bool);
	EXPECT_EQ(TakeEvents(), "changing:Cmd changed:Cmd");
	// Another class's instance: still a change, no hook.
	HToolAttrTableInstance other = owner.Instance();
	other.m_nTypeToken = ToolAttrTypeToken("SomeOtherClass");
	attribute.SetOverride(other, false);
	EXPECT_TRUE(owner.m_Bool);
	EXPECT_EQ(TakeEvents(), "changing:Cmd changed:Cmd");
}
} // namespace

// A key's nesting level and its pending id are one registration: the key stays known while either is held, and
// each side is given up on its own.
TEST(ToolAttrValueChange, APendingIdOutlivesItsScopeAndAScopeOutlivesItsId)
{
	CTestOwner owner;
	CRecordingAttr attribute("A");
	const HToolAttrTableInstance instance = owner.Instance();
	g_TestEvents.clear();
	uint32 id = 0;
	instance.BeginValueChangeWithId(&id, &attribute, 0);
	instance.EndValueChange(&attribute, 0);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:0 changed:A post:A:0");
	// The scope is closed but the id is still pending, and a new scope of the key is an outermost one.
	EXPECT_GE(instance.FindPendingChange(&attribute), 0);
	instance.BeginValueChange(&attribute, 1);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:1");
	// Releasing the id leaves the open scope as it was: its end still notifies, once.
	EXPECT_GE(instance.ReleasePendingChangeId(&attribute), 0);
	EXPECT_EQ(instance.FindPendingChange(&attribute), -1);
	instance.EndValueChange(&attribute, 1);
	EXPECT_EQ(TakeEvents(), "changed:A post:A:1");
	// Nothing is left of the key: an end without a scope is ignored, and a plain scope takes no id.
	instance.BeginValueChange(&attribute, 0);
	EXPECT_EQ(instance.FindPendingChange(&attribute), -1);
	instance.EndValueChange(&attribute, 0);
	EXPECT_EQ(TakeEvents(), "changing:A pre:A:0 changed:A post:A:0");
}

// Many keys open at once, over many objects and two attributes, closed in another order than they were opened:
// every key notifies once when it opens and once when it closes, whatever the others do.
TEST(ToolAttrValueChange, ManyOpenKeysEachNotifyOnceInAnyClosingOrder)
{
	constexpr int kObjects = 300;
	std::vector<CTestOwner> owners(kObjects);
	CRecordingAttr first("A");
	CRecordingAttr second("B");
	g_TestEvents.clear();
	for (CTestOwner& owner : owners)
	{
		uint32 id = 0;
		owner.Instance().BeginValueChangeWithId(&id, &first, 0);
		owner.Instance().BeginValueChange(&second, 0);
		owner.Instance().BeginValueChange(&first, 0);
	}
	// The nested scope of the first attribute is not an outermost one.
	EXPECT_EQ(g_TestEvents.size(), size_t(kObjects) * 4);
	g_TestEvents.clear();
	for (int i = kObjects - 1; i >= 0; i -= 2)
		owners[size_t(i)].Instance().EndValueChange(&first, 0);
	EXPECT_TRUE(g_TestEvents.empty());
	for (int i = 0; i < kObjects; ++i)
	{
		const HToolAttrTableInstance instance = owners[size_t(i)].Instance();
		EXPECT_GE(instance.FindPendingChange(&first), 0) << i;
		EXPECT_EQ(instance.FindPendingChange(&second), -1) << i;
		EXPECT_GE(instance.ReleasePendingChangeId(&first), 0) << i;
		instance.EndValueChange(&second, 0);
		if (i % 2 == 0)
			instance.EndValueChange(&first, 0);
		instance.EndValueChange(&first, 0);
	}
	EXPECT_EQ(g_TestEvents.size(), size_t(kObjects) * 4);
	g_TestEvents.clear();
	for (CTestOwner& owner : owners)
	{
		owner.Instance().BeginValueChange(&first, 0);
		owner.Instance().EndValueChange(&first, 0);
	}
	// Every key was closed: each new scope is an outermost one again.
	EXPECT_EQ(TakeEvents().size(), std::string("changing:A pre:A:0 changed:A post:A:0 ").size() * kObjects - 1);
}
